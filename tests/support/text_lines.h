// Captured console output as lines, for the tests of both platforms' backends.
#pragma once

#include <string>
#include <vector>

namespace vireo::test {

// Lines of captured output, line ends removed (CR LF as well as LF).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vireo::test
