/*
 * Decodes UTF-8 one character at a time and appends each as one or two UTF-16 units. One loop
 * serves both public functions: the lenient one puts U+FFFD for a bad byte and goes on, the strict
 * one stops there and drops what was decoded so far.
 */
#include "platform/utf8_to_utf16.h"

#include <cstddef>

namespace vireo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t point = kReplacement;
    std::size_t length = 0;  // 0: the byte at the start is not the start of a character
};

Decoded DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
        return {};
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it is refused.
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return {};
    }
    return {point, length};
}

void AppendUtf16(std::u16string& out, char32_t point) {
    if (point >= 0x10000) {
        point -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(point));
    }
}

// Decodes all of `text`; false at the first ill-formed byte when `replace` is false.
bool Decode(std::string_view text, bool replace, std::u16string& out) {
    // Enough for any text: a character never yields more units than it has bytes, and a bad byte
    // yields one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded decoded = DecodeAt(text, i);
        if (decoded.length == 0 && !replace) {
            return false;
        }
        AppendUtf16(out, decoded.point);
        // After a failure only one byte is skipped, so E2 82 41 gives U+FFFD twice and then A.
        i += decoded.length == 0 ? 1 : decoded.length;
    }
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    Decode(text, true, out);
    return out;
}

std::optional<std::u16string> Utf8ToUtf16IfValid(std::string_view text) {
    std::u16string out;
    if (!Decode(text, false, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace vireo
