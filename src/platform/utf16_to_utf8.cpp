/*
 * Turns UTF-16 into UTF-8 in two passes that walk the text alike: one only adds up the bytes, the
 * other writes them into a buffer of a given capacity. The string form runs the first to size its
 * result and the second to fill it, so both must count each character the same. Both try four
 * ASCII units at once, then a single one, and only then decode a full code point.
 */
#include "platform/utf16_to_utf8.h"

#include <cstdint>
#include <cstring>

namespace vireo {
namespace {

// Whether the four units from `units` on are all ASCII, in one test of a word: most texts are
// mostly ASCII, and addresses wholly.
bool FourAscii(const char16_t* units) {
    // Each 16-bit lane of the mask keeps the bits from 0x80 up, so one non-ASCII unit makes the
    // result nonzero. The copy through memcpy asks no alignment of `units`.
    std::uint64_t word;
    std::memcpy(&word, units, sizeof word);
    return (word & 0xFF80FF80FF80FF80ULL) == 0;
}

// The code point that starts at `i`, which is moved past it; an unpaired surrogate is U+FFFD.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
    char32_t cp = text[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the second unit is
        // consumed here too.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = 0xFFFD;
    }
    return cp;
}

std::size_t EncodedSize(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* Encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

std::size_t Utf16ToUtf8Size(std::u16string_view text) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 4 <= text.size() && FourAscii(text.data() + i)) {
            size += 4;
            i += 4;
            continue;
        }
        if (text[i] < 0x80) {
            ++size;
            ++i;
            continue;
        }
        size += EncodedSize(NextCodePoint(text, i));
    }
    return size;
}

std::size_t Utf16ToUtf8Into(std::u16string_view text, char* out, std::size_t capacity) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 4 <= text.size() && FourAscii(text.data() + i)) {
            // `size` never exceeds `capacity`, so this subtraction cannot wrap.
            if (capacity - size < 4) {
                return 0;
            }
            for (std::size_t k = 0; k < 4; ++k) {
                out[size + k] = static_cast<char>(text[i + k]);
            }
            size += 4;
            i += 4;
            continue;
        }
        if (text[i] < 0x80) {
            if (size == capacity) {
                return 0;
            }
            out[size++] = static_cast<char>(text[i++]);
            continue;
        }
        const char32_t cp = NextCodePoint(text, i);
        if (capacity - size < EncodedSize(cp)) {
            return 0;
        }
        size = static_cast<std::size_t>(Encode(cp, out + size) - out);
    }
    // An empty text also gives 0, so the result alone does not tell it from one that did not fit.
    return size;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out(Utf16ToUtf8Size(text), '\0');
    Utf16ToUtf8Into(text, out.data(), out.size());
    return out;
}

}  // namespace vireo
