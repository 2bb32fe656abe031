// UTF-16 from UTF-8 by the library's own decoder, without the platform's converter: for the
// simulator's scenario texts, BlueZ's names and the host program's arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vireo {

// UTF-16 form of a UTF-8 text; each byte that does not start a well-formed character (a stray
// continuation byte, a cut-off sequence, an overlong form, a surrogate, a value past U+10FFFF)
// becomes U+FFFD, so a broken text still gives a readable one of the same shape.
std::u16string Utf8ToUtf16(std::string_view text);

// The same for a text that must be well-formed; nothing when it is not.
std::optional<std::u16string> Utf8ToUtf16IfValid(std::string_view text);

}  // namespace vireo
