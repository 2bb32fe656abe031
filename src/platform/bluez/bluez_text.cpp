// BlueZ's colon-separated addresses and the Windows structures' forms of them.
#include "platform/bluez/bluez_text.h"

#include "platform/address_text_parse.h"

namespace vireo::bluez {

std::uint64_t AddressFromText(std::string_view text) {
    return ParseColonAddress(text).value_or(0);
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
