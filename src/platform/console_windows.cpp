#include <cstdio>

#include "console.h"
#include "platform.h"

namespace vireo {

void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    // stderr is in text mode, so the line end becomes CR LF as with every other console line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void WriteWideLine(std::u16string_view text) {
    // Whatever the host or the runtime buffered for stdout goes first, so the order holds.
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        std::u16string line(text);
        line += u"\r\n";
        DWORD written = 0;
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    std::string line = Utf8FromUtf16(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace vireo
