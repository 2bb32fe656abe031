#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/host_runtime_windows.h"
#include "platform/platform.h"
#include "platform/slim_lock_windows.h"
#include "platform/standard_stream_identity_windows.h"
#include "platform/translation_mode.h"

namespace vireo {
namespace {

constexpr UINT kNarrowCodePage = 936;

void WriteToConsole(HANDLE console, std::u16string_view text) {
    std::u16string line(text);
    line += u"\r\n";
    DWORD written = 0;
    WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

bool IsConsole(HANDLE handle) {
    DWORD consoleMode = 0;
    return GetConsoleMode(handle, &consoleMode) != 0;
}

void WriteToHandle(HANDLE out, std::string_view line) {
    DWORD written = 0;
    for (std::size_t done = 0; done < line.size(); done += written) {
        written = 0;
        if (!WriteFile(out, line.data() + done, static_cast<DWORD>(line.size() - done), &written,
                       nullptr) ||
            written == 0) {
            break;
        }
    }
}

void WriteToDescriptor(const HostRuntime& runtime, int descriptor, std::string_view line) {
    for (std::size_t done = 0; done < line.size();) {
        const int written = runtime.write(descriptor, line.data() + done,
                                          static_cast<unsigned>(line.size() - done));
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
}

std::wstring WideFromNarrow(std::string_view bytes) {
    const int length = MultiByteToWideChar(kNarrowCodePage, 0, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(kNarrowCodePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                            wide.data(), length);
    }
    return wide;
}

// One line for a standard stream: its text as UTF-16 and as the bytes of a byte stream.
struct Line {
    std::u16string_view wide;  // shown on a console as it is (standard output only)
    std::string bytes;         // without its line end
};

// The line goes where the host's own printf would put it, through the host's runtime, under the
// lock of the runtime's stream so that it stays whole and in order with the host's writes. A
// wide mode (_O_U16TEXT, _O_U8TEXT, _O_WTEXT) takes the runtime's wide stream, which encodes the
// line as the mode says and refuses byte output anyway. A byte mode takes the bytes through the
// descriptor, which ends the line as the mode does: CR LF in text mode, LF in binary mode; the
// runtime's locale plays no part in either.
void WriteThroughHostRuntime(const HostRuntime& runtime, DWORD which, const Line& line) {
    const InvalidParametersRefused refused(runtime);
    FindDescriptorTable(runtime);
    std::FILE* const stream =
        which == STD_ERROR_HANDLE ? runtime.standardError : runtime.standardOutput;
    runtime.lockFile(stream);
    runtime.flush(stream);
    const int descriptor = runtime.fileNumber(stream);
    const DescriptorState state = DescriptorStateOf(runtime, descriptor);
    if (state.open &&
        StillStandardStream(which, state.handle, OtherDescriptorHolds(runtime, state.handle))) {
        if (which == STD_OUTPUT_HANDLE && IsConsole(state.handle)) {
            WriteToConsole(state.handle, line.wide);
        } else if (IsWideTranslation(state.mode)) {
            std::wstring wide = which == STD_OUTPUT_HANDLE
                                    ? std::wstring(line.wide.begin(), line.wide.end())
                                    : WideFromNarrow(line.bytes);
            wide.push_back(L'\n');
            runtime.putWide(wide.c_str(), stream);
            runtime.flush(stream);
        } else {
            WriteToDescriptor(runtime, descriptor, line.bytes + "\n");
        }
    }
    runtime.unlockFile(stream);
}

SlimLock standardHandleLock;

// A runtime out of reach leaves the standard handle, written as a text-mode stream would be.
void WriteToStandardHandle(DWORD which, const Line& line) {
    const std::lock_guard lock(standardHandleLock);
    const HANDLE out = GetStdHandle(which);
    if (!StillStandardStream(which, out, false)) {
        return;
    }
    if (which == STD_OUTPUT_HANDLE && IsConsole(out)) {
        WriteToConsole(out, line.wide);
        return;
    }
    WriteToHandle(out, line.bytes + "\r\n");
}

// A standard stream that is gone (closed through the runtime, or a handle closed and handed out
// again) gets nothing, as the host's own printf would get nothing.
void WriteStandardLine(DWORD which, const Line& line) {
    const HostRuntime& runtime = HostRuntimeOfProcess();
    if (runtime.kind == RuntimeKind::kUnreachable) {
        WriteToStandardHandle(which, line);
    } else {
        WriteThroughHostRuntime(runtime, which, line);
    }
}

}  // namespace

// On a console the line is UTF-16 whatever the code pages; elsewhere UTF-8 in a byte mode.
void WriteWideLine(std::u16string_view text) {
    WriteStandardLine(STD_OUTPUT_HANDLE, Line{text, Utf16ToUtf8(text)});
}

// Standard error stays a byte stream of code page 936 text, on a console too, with the line end
// of the stream's mode; only a host that made it wide gets the text in the mode's encoding.
void WriteNarrowLine(std::string_view bytes) {
    WriteStandardLine(STD_ERROR_HANDLE, Line{{}, std::string(bytes)});
}

}  // namespace vireo
