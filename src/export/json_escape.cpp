#include "json_escape.h"

namespace vireo {

std::string EscapeJsonString(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so the bytes of multi-byte characters (0x80 and above) pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\b':
                escaped += "\\b";
                break;
            case '\f':
                escaped += "\\f";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    escaped += "\\u00";
                    escaped += kHexDigits[byte >> 4];
                    escaped += kHexDigits[byte & 0x0F];
                } else {
                    escaped += c;
                }
                break;
        }
    }
    return escaped;
}

}  // namespace vireo
