// The library's progress and error lines in English, from the message table of docs/messages.md.
#pragma once

#include <string>
#include <string_view>

namespace vireo_host {

// The English of one UTF-8 line (without its line end) when the table knows it; else the line.
std::string EnglishLine(std::string_view line);

// Each line of UTF-8 `text` in English where the table knows it; line ends are kept.
std::string EnglishLines(std::string_view text);

}  // namespace vireo_host
