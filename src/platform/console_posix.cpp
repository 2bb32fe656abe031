#include <cstdio>

#include "console.h"

namespace vireo {

void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void WriteWideLine(std::u16string_view text) {
    std::string line = Utf8FromUtf16(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace vireo
