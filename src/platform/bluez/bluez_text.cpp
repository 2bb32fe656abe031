// BlueZ's colon-separated addresses and the Windows structures' forms of them.
#include "platform/bluez/bluez_text.h"

namespace vireo::bluez {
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

std::uint64_t AddressFromText(std::string_view text) {
    if (text.size() != 17) {
        return 0;
    }
    std::uint64_t address = 0;
    for (std::size_t group = 0; group < 6; ++group) {
        const std::size_t at = group * 3;
        const int high = HexValue(text[at]);
        const int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0 || (group < 5 && text[at + 2] != ':')) {
            return 0;
        }
        address = (address << 8) | static_cast<std::uint64_t>(high * 16 + low);
    }
    return address;
}

std::string LeastSignificantFirstHex(std::uint64_t address) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (int byte = 0; byte < 6; ++byte) {
        const auto value = static_cast<unsigned>((address >> (8 * byte)) & 0xFF);
        hex.push_back(kDigits[value >> 4]);
        hex.push_back(kDigits[value & 0xF]);
    }
    return hex;
}

}  // namespace vireo::bluez
