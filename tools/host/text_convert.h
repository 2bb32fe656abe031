// UTF-8 arguments and output against the library's UTF-16 texts.
#pragma once

#include <string>

#include "vireo.h"

namespace vireo_host {

using WideChar = vireo_char;
using WideText = std::basic_string<WideChar>;

// By the library's own encoder, as everywhere a name says Utf16: a Wide name converts through the
// system's converter (windows_text.h).
WideText Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const WideChar* text);

}  // namespace vireo_host
