// Bytes to a descriptor, all of them: a pipe or terminal may take a write in parts.
#pragma once

#include <string_view>

namespace vireo_host {

// Stops at the first failure other than an interruption: there is nowhere to report it.
void WriteAll(int descriptor, std::string_view bytes);

}  // namespace vireo_host
