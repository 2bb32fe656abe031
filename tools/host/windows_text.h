// UTF-8 against the UTF-16 that the Windows API speaks, and the system's text for an error code.
#pragma once

#include <windows.h>

#include <string>

namespace vireo_host {

std::wstring Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::wstring& text);

// The system's message for an error code, in UTF-8, without its line end, and the code itself:
// "The specified module could not be found. (error 126)".
std::string SystemMessage(DWORD error);

}  // namespace vireo_host
