/*
 * Cuts text at line feeds; "a\r\n\nb" gives "a", an empty line and "b".
 */
#include "text_lines.h"

namespace vireo::test {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // Unfinished text still counts, but a final line feed adds no empty line.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace vireo::test
