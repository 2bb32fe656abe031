// BlueZ's colon-separated addresses and the Windows structures' forms of them.
#include "platform/bluez/bluez_text.h"

#include "platform/address_text_parse.h"

namespace vireo::bluez {

std::uint64_t AddressFromText(std::string_view text) {
    return ParseColonAddress(text).value_or(0);
}

std::string_view CutToNameLength(std::string_view text) {
    if (text.size() <= kMaxNameBytes) {
        return text;
    }
    std::size_t end = kMaxNameBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::size_t UnitsThatFit(std::u16string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    const char16_t last = limit > 0 ? text[limit - 1] : 0;
    return last >= 0xD800 && last <= 0xDBFF ? limit - 1 : limit;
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
