// UTF-8 from UTF-16 without the platform's converter: for console output and for programs that
// print the library's wide answers.
#pragma once

#include <string>
#include <string_view>

namespace vireo {

// UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace vireo
