#include "export/json_escape.h"

namespace vireo {

namespace {

// Bytes that stand for themselves: everything from 0x20 up but the quotation mark and the
// backslash. Unsigned, so the bytes of multi-byte characters (0x80 and above) pass unchanged.
bool StandsForItself(unsigned char byte) {
    return byte >= 0x20 && byte != '"' && byte != '\\';
}

void AppendEscape(std::string& escaped, unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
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
            escaped += "\\u00";
            escaped += kHexDigits[byte >> 4];
            escaped += kHexDigits[byte & 0x0F];
            break;
    }
}

}  // namespace

std::string EscapeJsonString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendJsonEscaped(escaped, text);
    return escaped;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
    // Runs of bytes that need no escape are copied whole: names are mostly such runs, and the
    // document is made of little else.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!StandsForItself(byte)) {
            out.append(text.data() + runStart, i - runStart);
            AppendEscape(out, byte);
            runStart = i + 1;
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace vireo
