// Texts between BlueZ's UTF-8 and colon-separated addresses and the Windows structures' forms.
#include "platform/bluez/bluez_text.h"

namespace vireo::bluez {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

void AppendUtf16(std::u16string& out, char32_t point) {
    if (point >= 0x10000) {
        point -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(point));
    }
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || point < kSmallest[length] || point > 0x10FFFF ||
            (point >= 0xD800 && point <= 0xDFFF)) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, point);
        i += length;
    }
    return out;
}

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
