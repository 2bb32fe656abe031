// Bytes made safe to stand between the quotation marks of a JSON string value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vireo {

// `text` with every quotation mark, backslash and byte below 0x20 escaped; every other byte,
// those of multi-byte UTF-8 characters included, is kept as it is. The quotation marks around
// the value are the caller's.
std::string EscapeJsonString(std::string_view text);

// The same escaped text, appended to `out`.
void AppendJsonEscaped(std::string& out, std::string_view text);

// How many bytes escaping `text` adds: 0 for the usual text, which then stays as it is.
std::size_t JsonEscapeGrowth(std::string_view text);

// Escapes the `size` bytes at `text` where they stand, into `size + growth` bytes; `growth` is
// what JsonEscapeGrowth gives for them and the buffer has room for it.
void EscapeJsonInPlace(char* text, std::size_t size, std::size_t growth);

}  // namespace vireo
