// WideCharToMultiByte for UTF-8 as Windows answers it, for the backends that stand in for the
// Windows kernel off Windows (the simulator and BlueZ). Each backend reports the error code
// through its own last error.
#pragma once

#include "platform/platform.h"

namespace vireo {

struct Utf8Conversion {
    int result = 0;   // the call's return value: bytes needed or written, 0 on failure
    DWORD error = 0;  // the last error the failure sets; 0 on success
};

// Windows' rules for UTF-8: no default character; a length of -1 converts the terminator too; a
// size of 0 asks for the size needed; a buffer too small is ERROR_INSUFFICIENT_BUFFER. An
// unpaired surrogate takes the three bytes of U+FFFD, in the size query as in the conversion.
// It allocates nothing, so a caller may run it without any guard.
Utf8Conversion WideCharToUtf8(UINT codePage, LPCWCH wideText, int wideLength, LPSTR narrowText,
                              int narrowSize, LPCCH defaultChar, LPBOOL usedDefaultChar) noexcept;

}  // namespace vireo
