// WideToUtf8 and EscapeJsonString on any input.
//
// The input's bytes, two at a time, are a UTF-16 text: its UTF-8 form must be valid UTF-8 that
// decodes to the text with U+FFFD for every unpaired surrogate, and escaped and put in quotation
// marks it must be a JSON string that parses back to that UTF-8 form. The input's bytes as they
// are, valid UTF-8 or not, must escape to a text without a raw control byte, quotation mark or
// backslash that unescapes to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "export/json_escape.h"
#include "export/wide_to_utf8.h"
#include "platform/sim/sim_control.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text's code points, an unpaired surrogate read as U+FFFD, in UTF-8.
std::string ExpectedUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (high || low) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// Whether `bytes` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool IsValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;  // the escapes are written with lower-case digits only
}

// Undoes the escaping byte by byte; false when `escaped` holds anything the escaping never
// writes.
bool Unescape(const std::string& escaped, std::string& bytes) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        if (byte < 0x20 || byte == '"') {
            return false;
        }
        if (byte != '\\') {
            bytes += escaped[i];
            continue;
        }
        if (++i >= escaped.size()) {
            return false;
        }
        switch (escaped[i]) {
            case '"':
                bytes += '"';
                break;
            case '\\':
                bytes += '\\';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'u': {
                if (i + 4 >= escaped.size() || escaped[i + 1] != '0' || escaped[i + 2] != '0') {
                    return false;
                }
                const int high = HexValue(escaped[i + 3]);
                const int low = HexValue(escaped[i + 4]);
                // Only control bytes without a short escape are written this way.
                const int value = high * 16 + low;
                if (high < 0 || low < 0 || value >= 0x20 || value == '\b' || value == '\f' ||
                    value == '\n' || value == '\r' || value == '\t') {
                    return false;
                }
                bytes += static_cast<char>(value);
                i += 4;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every conversion is a simulated platform call; a log of millions of them is of no use.
    SimSetCallLog(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string unescaped;
    Require(Unescape(vireo::EscapeJsonString(raw), unescaped));
    Require(unescaped == raw);

    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::string utf8 = vireo::WideToUtf8(text);
    Require(IsValidUtf8(utf8));
    Require(utf8 == ExpectedUtf8(text));

    const std::string quoted = "\"" + vireo::EscapeJsonString(utf8) + "\"";
    const nlohmann::json parsed = nlohmann::json::parse(quoted, nullptr, false);
    Require(parsed.is_string());
    Require(parsed.get<std::string>() == utf8);
    return 0;
}
