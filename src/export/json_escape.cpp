#include "export/json_escape.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vireo {

namespace {

// The bytes that have a two-character escape, and the letter after the backslash.
struct ShortEscape {
    unsigned char byte;
    char letter;
};
constexpr ShortEscape kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'},
                                         {'\n', 'n'}, {'\r', 'r'},  {'\t', 't'}};

// The bytes that escaping adds for each byte: 1 for the two-character escapes, 5 for "\u00XX",
// 0 for the bytes that stand for themselves (0x20 and up but the quotation mark and the
// backslash; unsigned, so the bytes of multi-byte characters, 0x80 and above, pass unchanged).
constexpr std::array<unsigned char, 256> kGrowth = [] {
    std::array<unsigned char, 256> growth{};
    for (int byte = 0; byte < 0x20; ++byte) {
        growth[byte] = 5;
    }
    for (const ShortEscape& shortForm : kShortEscapes) {
        growth[shortForm.byte] = 1;
    }
    return growth;
}();

// Eight bytes at a time: whether any of them is below 0x20, a quotation mark or a backslash.
// Names are mostly long runs that need nothing, and the test costs a few instructions a word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool HasZeroByte(std::uint64_t word) {
    return ((word - kEveryByte) & ~word & kHighBits) != 0;
}

bool AnyByteNeedsEscape(std::uint64_t word) {
    const bool control = ((word - 0x20 * kEveryByte) & ~word & kHighBits) != 0;
    return control || HasZeroByte(word ^ ('"' * kEveryByte)) ||
           HasZeroByte(word ^ ('\\' * kEveryByte));
}

// The escape of a byte whose growth is not 0; returns its length.
std::size_t EscapeOf(unsigned char byte, char (&escape)[6]) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    escape[0] = '\\';
    for (const ShortEscape& candidate : kShortEscapes) {
        if (candidate.byte == byte) {
            escape[1] = candidate.letter;
            return 2;
        }
    }
    escape[1] = 'u';
    escape[2] = '0';
    escape[3] = '0';
    escape[4] = kHexDigits[byte >> 4];
    escape[5] = kHexDigits[byte & 0x0F];
    return 6;
}

}  // namespace

std::string EscapeJsonString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendJsonEscaped(escaped, text);
    return escaped;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    const std::size_t growth = JsonEscapeGrowth(text);
    out.resize(start + text.size() + growth);
    text.copy(out.data() + start, text.size());
    EscapeJsonInPlace(out.data() + start, text.size(), growth);
}

std::size_t JsonEscapeGrowth(std::string_view text) {
    std::size_t growth = 0;
    const auto countBytes = [&growth, text](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            growth += kGrowth[static_cast<unsigned char>(text[k])];
        }
    };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (AnyByteNeedsEscape(word)) {
            countBytes(i, i + 8);
        }
    }
    if (i == text.size()) {
        return growth;
    }
    // The last few bytes in one word as well: the word that ends with the text when the text is
    // that long (its first bytes were looked at already, and a byte that needs nothing adds
    // nothing), else the bytes padded with a letter, which needs nothing either.
    std::uint64_t word = 0x6161616161616161ULL;  // "aaaaaaaa"
    if (text.size() >= 8) {
        std::memcpy(&word, text.data() + text.size() - 8, 8);
    } else {
        std::memcpy(&word, text.data(), text.size());
    }
    if (AnyByteNeedsEscape(word)) {
        countBytes(i, text.size());
    }
    return growth;
}

void EscapeJsonInPlace(char* text, std::size_t size, std::size_t growth) {
    // From the back, so that every byte is read before its place is written; once the added
    // bytes are used up, what is left stands where it is.
    std::size_t from = size;
    std::size_t to = size + growth;
    while (from != to) {
        const auto byte = static_cast<unsigned char>(text[--from]);
        if (kGrowth[byte] == 0) {
            text[--to] = static_cast<char>(byte);
            continue;
        }
        char escape[6];
        const std::size_t length = EscapeOf(byte, escape);
        to -= length;
        for (std::size_t i = 0; i < length; ++i) {
            text[to + i] = escape[i];
        }
    }
}

}  // namespace vireo
