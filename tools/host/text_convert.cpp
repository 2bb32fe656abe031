/*
 * Copies code units between the library's character type and char16_t, leaving the encoding itself
 * to the platform converters.
 */
#include "text_convert.h"

#include "platform/utf16_to_utf8.h"
#include "platform/utf8_to_utf16.h"

namespace vireo_host {

WideText Utf8ToUtf16(const std::string& utf8) {
    const std::u16string units = vireo::Utf8ToUtf16(utf8);
    return WideText(units.begin(), units.end());
}

std::string Utf16ToUtf8(const WideChar* text) {
    std::u16string units;
    // The text must be non-null and end in a zero unit.
    for (; *text != 0; ++text) {
        units.push_back(static_cast<char16_t>(*text));
    }
    return vireo::Utf16ToUtf8(units);
}

}  // namespace vireo_host
