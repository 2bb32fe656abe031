#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/console.h"
#include "platform/console_stream.h"
#include "platform/platform.h"
#include "platform/translation_mode.h"

namespace vireo {
namespace {

void WriteToConsole(HANDLE console, std::u16string_view text) {
    std::u16string line(text);
    line += u"\r\n";
    DWORD written = 0;
    WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// A host that put stdout into a wide mode (_O_U16TEXT, _O_U8TEXT, _O_WTEXT) writes its own text
// in that mode's encoding; the runtime's wide stream encodes the line the same way, so a file
// holds one encoding throughout, and the runtime refuses byte output in these modes anyway.
void WriteThroughWideStream(std::u16string_view text) {
    std::wstring line(text.begin(), text.end());
    line.push_back(L'\n');
    std::fputws(line.c_str(), stdout);
    std::fflush(stdout);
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

}  // namespace

// On a console the line is UTF-16 whatever the code pages. Elsewhere it takes the host's
// translation mode: UTF-8 bytes for a byte mode, written to the standard output handle itself so
// that nothing depends on the runtime's locale, and the mode's own encoding for a wide mode.
void WriteWideLine(std::u16string_view text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool hasHandle = out != nullptr && out != INVALID_HANDLE_VALUE;
    DWORD consoleMode = 0;
    if (hasHandle && GetConsoleMode(out, &consoleMode)) {
        std::fflush(stdout);
        WriteToConsole(out, text);
        return;
    }
    // Held while the mode is read and the line written: the host's own writes through the stream
    // wait, so none is made in a mode changed for the reading, and the line stays whole.
    _lock_file(stdout);
    // Whatever the host or the runtime buffered for stdout goes first, so the order holds.
    std::fflush(stdout);
    if (IsWideTranslation(TranslationModeOf(_fileno(stdout)))) {
        WriteThroughWideStream(text);
    } else {
        std::string line = Utf16ToUtf8(text);
        if (!hasHandle) {
            // No standard handle (a GUI host, say): the runtime's stream may still lead
            // somewhere, such as a file the host reopened it on.
            line.push_back('\n');
            WriteThroughStream(stdout, line);
        } else {
            line += "\r\n";
            WriteToHandle(out, line);
        }
    }
    _unlock_file(stdout);
}

}  // namespace vireo
