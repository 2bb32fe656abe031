// UTF-8 arguments and output against the library's UTF-16 texts.
#pragma once

#include <string>

#include "vireo.h"

namespace vireo_host {

using WideChar = vireo_char;
using WideText = std::basic_string<WideChar>;

WideText WideOf(const std::string& utf8);
std::string Utf8Of(const WideChar* text);

}  // namespace vireo_host
