// UTF-8 from UTF-16 by the library's own encoder, without the platform's converter: for console
// output, for the simulated converter and for programs that print the library's wide answers.
// The names say who converts: Utf16ToUtf8 and its kin the library's encoder, WideToUtf8
// (export/wide_to_utf8.h, the JSON document's texts) the platform's converter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vireo {

// UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The size of that form, in bytes.
std::size_t Utf16ToUtf8Size(std::u16string_view text);

// Writes that form into `out`, which has room for `capacity` bytes; the bytes written, or 0 when
// they do not fit (what was written is then to be ignored).
std::size_t Utf16ToUtf8Into(std::u16string_view text, char* out, std::size_t capacity);

}  // namespace vireo
