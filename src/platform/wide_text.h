// Conversions between the platform's and the callers' 16-bit wide characters and the core's
// char16_t texts.
//
// WCHAR and vireo_char are wchar_t on Windows and char16_t elsewhere; all hold UTF-16 code
// units, so each conversion is a unit-by-unit copy that never changes a value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "vireo.h"

namespace vireo {

// The text up to its first NUL, reading at most `capacity` units, so an unterminated
// fixed-size field never reads past its end.
inline std::u16string TextFromWideField(const WCHAR* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && field[length] != 0) {
        ++length;
    }
    return std::u16string(field, field + length);  // one block, made at its size
}

// A caller's NUL-terminated text; empty for a null pointer.
inline std::u16string TextFromCaller(const vireo_char* text) {
    std::u16string result;
    if (text != nullptr) {
        for (; *text != 0; ++text) {
            result.push_back(static_cast<char16_t>(*text));
        }
    }
    return result;
}

// Copies as much of `text` as fits into `capacity` characters with a NUL always written after
// it. Nothing is written for a null buffer or a capacity below 1.
inline void CopyTruncatedToCaller(std::u16string_view text, vireo_char* buffer,
                                  std::int32_t capacity) {
    if (buffer == nullptr || capacity < 1) {
        return;
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = static_cast<vireo_char>(text[i]);
    }
    buffer[count] = 0;
}

// The caller's view of a core text, for passing one back as NUL-terminated wide characters.
inline std::basic_string<vireo_char> ToCallerText(std::u16string_view text) {
    return std::basic_string<vireo_char>(text.begin(), text.end());
}

}  // namespace vireo
