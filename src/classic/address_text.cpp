#include "classic/address_text.h"

#include <cstdio>

namespace vireo {

std::u16string FormatAddressText(const std::uint8_t (&bytes)[6]) {
    // Formatting narrow and widening gives the same units as the platform's wide formatting,
    // with one code path where wchar_t is not 16-bit.
    char buffer[20] = {};
    const int written = std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X",
                                      bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
    if (written != 17) {
        return {};
    }
    return std::u16string(buffer, buffer + written);
}

bool IsAllZeroAddress(std::u16string_view addressText) {
    return addressText == u"00:00:00:00:00:00";
}

bool IsNoAddress(std::u16string_view addressText) {
    return addressText.empty() || IsAllZeroAddress(addressText);
}

}  // namespace vireo
