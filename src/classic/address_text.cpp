#include "classic/address_text.h"

namespace vireo {

void FormatAddressInto(const std::uint8_t (&bytes)[6], char16_t (&text)[17]) {
    // Written digit by digit rather than through a formatting call: every document formats each
    // radio's address, and the formatting machinery cost more than the rest of the adapter.
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint8_t byte = bytes[5 - i];
        text[3 * i] = kHexDigits[byte >> 4];
        text[3 * i + 1] = kHexDigits[byte & 0x0F];
        if (i < 5) {
            text[3 * i + 2] = u':';
        }
    }
}

std::u16string FormatAddressText(const std::uint8_t (&bytes)[6]) {
    char16_t text[17];
    FormatAddressInto(bytes, text);
    return std::u16string(text, 17);
}

bool IsAllZeroAddress(std::u16string_view addressText) {
    // Unit by unit, so that a real address, which differs early, is told apart at once: the
    // document asks this of every record.
    constexpr std::u16string_view kAllZero = u"00:00:00:00:00:00";
    if (addressText.size() != kAllZero.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kAllZero.size(); ++i) {
        if (addressText[i] != kAllZero[i]) {
            return false;
        }
    }
    return true;
}

bool IsNoAddress(std::u16string_view addressText) {
    return addressText.empty() || IsAllZeroAddress(addressText);
}

}  // namespace vireo
