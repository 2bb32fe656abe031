#include "text_convert.h"

#include "platform/utf16_to_utf8.h"

namespace vireo_host {

WideText Utf8ToUtf16(const std::string& utf8) {
    WideText out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<WideChar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<WideChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<WideChar>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const WideChar* text) {
    std::u16string units;
    for (; *text != 0; ++text) {
        units.push_back(static_cast<char16_t>(*text));
    }
    return vireo::Utf16ToUtf8(units);
}

}  // namespace vireo_host
