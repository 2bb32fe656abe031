// Conversions between the platform's 16-bit WCHAR and the core's char16_t texts.
//
// WCHAR is wchar_t on Windows and char16_t elsewhere; both hold UTF-16 code units, so the
// conversion is a unit-by-unit copy that never changes a value.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

namespace vireo {

// The text up to its first NUL, reading at most `capacity` units, so an unterminated
// fixed-size field never reads past its end.
inline std::u16string TextFromWideField(const WCHAR* field, std::size_t capacity) {
    std::u16string text;
    for (std::size_t i = 0; i < capacity && field[i] != 0; ++i) {
        text.push_back(static_cast<char16_t>(field[i]));
    }
    return text;
}

}  // namespace vireo
