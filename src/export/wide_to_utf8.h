// UTF-16 texts as the UTF-8 bytes that the JSON document is written in, converted by the
// platform (WideCharToMultiByte): one call for the size, then one that converts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vireo {

// Where the converted bytes go: a buffer with room for exactly `size` bytes, made when the size
// is known, so that a text is converted straight into its place.
using Utf8Destination = char* (*)(std::size_t size, void* context);

// Both calls: the size, then the conversion into `destination(size)`. The number of bytes
// written there, which is that size; 0 for an empty text (no call is made) and when the
// platform cannot convert the text (the destination's bytes are then to be ignored). An unpaired
// surrogate becomes U+FFFD.
std::size_t WideToUtf8Into(std::u16string_view text, Utf8Destination destination, void* context);

// The UTF-8 form of `text`, converted by the platform the same way; empty when it cannot be.
std::string WideToUtf8(std::u16string_view text);

}  // namespace vireo
