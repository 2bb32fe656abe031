/*
 * Turns a fixed-form address text into an integer, one pair of hexadecimal digits at a time,
 * giving up at the first character that does not fit.
 */
#include "platform/address_text_parse.h"

#include <cstddef>

namespace vireo {
namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::uint64_t> ParseColonAddress(std::string_view text) {
    // Six digit pairs and five colons; every index below relies on this length.
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::uint64_t address = 0;
    for (std::size_t group = 0; group < 6; ++group) {
        const std::size_t at = group * 3;
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        // The last pair starts at 15, so reading a separator after it would be index 17, past the
        // end.
        if (high < 0 || low < 0 || (group < 5 && text[at + 2] != ':')) {
            return std::nullopt;
        }
        // Earlier pairs move up a byte: "01:02" gives 0x01, then 0x0102.
        address = (address << 8) | static_cast<std::uint64_t>(high * 16 + low);
    }
    return address;
}

}  // namespace vireo
