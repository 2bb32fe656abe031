// Bytes made safe to stand between the quotation marks of a JSON string value.
#pragma once

#include <string>
#include <string_view>

namespace vireo {

// `text` with every quotation mark, backslash and byte below 0x20 escaped; every other byte,
// those of multi-byte UTF-8 characters included, is kept as it is. The quotation marks around
// the value are the caller's.
std::string EscapeJsonString(std::string_view text);

// The same escaped text, appended to `out`.
void AppendJsonEscaped(std::string& out, std::string_view text);

}  // namespace vireo
