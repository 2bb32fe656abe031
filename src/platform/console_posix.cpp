#include <unistd.h>
#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/console_stream.h"

namespace vireo {
namespace {

// A host that replaced std::wcout's buffer (with a std::wstringbuf, say) reads its output from
// there, not from descriptor 1. The buffers the runtime itself gives std::wcout lead to stdout.
bool WideStreamLeadsToStdout() {
    std::wstreambuf* buffer = std::wcout.rdbuf();
    if (dynamic_cast<__gnu_cxx::stdio_sync_filebuf<wchar_t>*>(buffer) != nullptr) {
        return true;
    }
    // After sync_with_stdio(false) the stream has a buffer of its own on stdout's descriptor.
    auto* own = dynamic_cast<__gnu_cxx::stdio_filebuf<wchar_t>*>(buffer);
    return own != nullptr && own->fd() == fileno(stdout);
}

std::wstring WideOf(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out.push_back(L'\uFFFD');
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

std::mutex replacedStreamLock;

// The host's stream state is its own: a line it cannot take (a locale without the characters,
// exceptions switched on) neither fails the host's later output nor escapes as an exception.
void WriteIntoReplacedStream(std::u16string_view text) {
    std::wstring line = WideOf(text);
    line.push_back(L'\n');
    const std::lock_guard lock(replacedStreamLock);
    const std::ios_base::iostate hostState = std::wcout.rdstate();
    try {
        std::wcout.clear();
        std::wcout.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::wcout.flush();
    } catch (const std::exception&) {
    }
    std::wcout.clear(hostState);
}

void WriteToDescriptor(int descriptor, std::string_view line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(descriptor, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

// Standard error stays a byte stream.
void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    WriteThroughStream(stderr, line);
}

// The bytes go to the stream's descriptor, not through the stream: a host that has printed wide
// text (std::wcout, wprintf) has made stdout wide-oriented, and byte output to such a stream is
// dropped without an error. Holding the stream's lock and flushing it first keeps the line in
// order with the host's own output and whole against other threads' lines.
void WriteWideLine(std::u16string_view text) {
    if (!WideStreamLeadsToStdout()) {
        WriteIntoReplacedStream(text);
        return;
    }
    std::string line = Utf16ToUtf8(text);
    line.push_back('\n');
    std::wcout.flush();
    flockfile(stdout);
    std::fflush(stdout);
    const int descriptor = fileno(stdout);
    if (descriptor < 0) {
        // A stream without a descriptor (a memory stream, say) can only be written through.
        WriteThroughStream(stdout, line);
    } else {
        WriteToDescriptor(descriptor, line);
    }
    funlockfile(stdout);
}

}  // namespace vireo
