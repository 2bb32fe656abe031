// UTF-8 against the UTF-16 that the Windows API speaks, and the system's text for an error code.
#pragma once

#include <windows.h>

#include <string>

namespace vireo_host {

// Through the system's converter (MultiByteToWideChar, WideCharToMultiByte), as everywhere a name
// says Wide.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// The system's message for an error code, in UTF-8, without its line end, and the code itself:
// "The specified module could not be found. (error 126)".
std::string SystemMessage(DWORD error);

}  // namespace vireo_host
