#include <cstdio>

#include "platform/console.h"
#include "platform/platform.h"

namespace vireo {

void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    // stderr is in text mode, so the line end becomes CR LF as with every other console line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The line goes to the standard output handle itself, not through the runtime's stream: a host
// that shares this runtime may have put stdout into a wide translation mode (_O_U16TEXT), in which
// byte output is refused, or worse, as an invalid parameter.
void WriteWideLine(std::u16string_view text) {
    // Whatever the host or the runtime buffered for stdout goes first, so the order holds.
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        // No standard handle (a GUI host, say): the runtime's stream may still lead somewhere,
        // such as a file the host reopened it on.
        std::string line = Utf8FromUtf16(text);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        std::u16string line(text);
        line += u"\r\n";
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    std::string line = Utf8FromUtf16(text);
    line += "\r\n";
    for (std::size_t done = 0; done < line.size(); done += written) {
        written = 0;
        if (!WriteFile(out, line.data() + done, static_cast<DWORD>(line.size() - done), &written,
                       nullptr) ||
            written == 0) {
            break;
        }
    }
}

}  // namespace vireo
