#include "classic/address_text.h"

namespace vireo {

std::u16string FormatAddressText(const std::uint8_t (&bytes)[6]) {
    // Written digit by digit rather than through a formatting call: every document formats each
    // radio's address, and the formatting machinery cost more than the rest of the adapter.
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    std::u16string text(17, u':');
    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint8_t byte = bytes[5 - i];
        text[3 * i] = kHexDigits[byte >> 4];
        text[3 * i + 1] = kHexDigits[byte & 0x0F];
    }
    return text;
}

bool IsAllZeroAddress(std::u16string_view addressText) {
    return addressText == u"00:00:00:00:00:00";
}

bool IsNoAddress(std::u16string_view addressText) {
    return addressText.empty() || IsAllZeroAddress(addressText);
}

}  // namespace vireo
