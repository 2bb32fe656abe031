// UTF-8 arguments and output against the library's UTF-16 texts.
#pragma once

#include <string>

#if defined(_WIN32)
#define VIREO_HOST_CALL __cdecl
#else
#define VIREO_HOST_CALL
#endif

namespace vireo_host {

#if defined(_WIN32)
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif
using WideText = std::basic_string<WideChar>;

WideText WideOf(const std::string& utf8);
std::string Utf8Of(const WideChar* text);

}  // namespace vireo_host
