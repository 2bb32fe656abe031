// UTF-16 texts as the UTF-8 bytes that the JSON document is written in.
#pragma once

#include <string>
#include <string_view>

namespace vireo {

// The UTF-8 form of `text`, converted by the platform. An unpaired surrogate becomes U+FFFD.
// Empty when the platform cannot convert the text.
std::string WideToUtf8(std::u16string_view text);

}  // namespace vireo
