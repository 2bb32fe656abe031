#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "message_relay.h"
#include "relayed_lines.h"
#include "windows_text.h"

namespace vireo_host {
namespace {

constexpr UINT kChineseCodePage = 936;

// Where the program's own messages go: standard error, or what it was before the relay.
std::atomic<int> hostErrorDescriptor{2};

// UTF-16 on a console, whatever its code page; UTF-8 into a file or pipe.
void WriteUtf8(int descriptor, const std::string& text) {
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        const std::wstring wide = Utf8ToWide(text);
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // The handle itself: the lines carry their CR LF already, and the descriptor's text mode
    // would add a second CR.
    for (std::size_t done = 0; done < text.size(); done += written) {
        if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return;
        }
    }
}

}  // namespace

std::string Utf8FromCodePage936(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(kChineseCodePage, 0, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(kChineseCodePage, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return WideToUtf8(wide);
}

MessageRelay::MessageRelay(RelayMode mode) {
    if (mode == RelayMode::kRaw) {
        return;
    }
    int ends[2];
    std::fflush(stderr);
    const int saved = _dup(2);
    if (saved < 0 || _pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) {
        if (saved >= 0) {
            _close(saved);
        }
        return;  // the lines then arrive as they are written, unconverted
    }
    _dup2(ends[1], 2);  // the standard error handle follows, for code that writes to it directly
    _close(ends[1]);
    _setmode(2, _O_TEXT);  // line ends as the library's text-mode stream writes them
    hostErrorDescriptor = saved;
    pipe_.reset(new Pipe{ends[0], saved, {}});
    pipe_->reader = std::thread([mode, readEnd = ends[0], saved] {
        RelayLines(
            mode,
            [readEnd](char* buffer, std::size_t size) -> long {
                return _read(readEnd, buffer, static_cast<unsigned>(size));
            },
            [saved](const std::string& text) { WriteUtf8(saved, text); });
    });
}

MessageRelay::~MessageRelay() {
    if (pipe_ == nullptr) {
        return;
    }
    std::fflush(stderr);
    // Standard error leads back to where it did; with that the pipe's last writing end closes
    // and the reader sees its end once it has passed on everything.
    _dup2(pipe_->savedError, 2);
    pipe_->reader.join();
    hostErrorDescriptor = 2;
    _close(pipe_->readEnd);
    _close(pipe_->savedError);
}

void WriteHostMessage(const std::string& text) {
    std::fflush(stderr);
    if (hostErrorDescriptor != 2) {
        // Through the relay's pipe, in one write, so that it follows the library's lines; the
        // descriptor's text mode ends its lines as it ends the library's.
        const std::string marked = MarkedHostMessage(text);
        _write(2, marked.data(), static_cast<unsigned>(marked.size()));
        return;
    }
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back('\r');  // as the runtime's text mode ends lines
        }
        lines.push_back(c);
    }
    WriteUtf8(hostErrorDescriptor, lines);
}

}  // namespace vireo_host
