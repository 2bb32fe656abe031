// Whole lines through a C stream, the way both platforms write what needs no special path.
#pragma once

#include <cstdio>
#include <string_view>

namespace vireo {

// Writes `line` (its line end included) to `stream` in one call and flushes it.
void WriteThroughStream(std::FILE* stream, std::string_view line);

}  // namespace vireo
