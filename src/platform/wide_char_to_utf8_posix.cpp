/*
 * Checks the arguments, settles the text's length and then either measures or converts with the
 * library's encoder. Errors come back in the result, and the thread's last error is not touched
 * here.
 */
#include "platform/wide_char_to_utf8.h"

#include <cstddef>
#include <string_view>

#include "platform/utf16_to_utf8.h"

namespace vireo {

Utf8Conversion WideCharToUtf8(UINT codePage, LPCWCH wideText, int wideLength, LPSTR narrowText,
                              int narrowSize, LPCCH defaultChar, LPBOOL usedDefaultChar) noexcept {
    if (codePage != CP_UTF8 || wideText == nullptr || wideLength == 0 || wideLength < -1 ||
        narrowSize < 0 || defaultChar != nullptr || usedDefaultChar != nullptr ||
        (narrowSize > 0 && narrowText == nullptr)) {
        return {0, ERROR_INVALID_PARAMETER};
    }
    std::size_t length = 0;
    if (wideLength == -1) {
        while (wideText[length] != 0) {
            ++length;
        }
        ++length;  // the terminator is converted too
    } else {
        length = static_cast<std::size_t>(wideLength);
    }
    const std::u16string_view text(wideText, length);
    if (narrowSize == 0) {
        return {static_cast<int>(Utf16ToUtf8Size(text)), 0};
    }
    const std::size_t written =
        Utf16ToUtf8Into(text, narrowText, static_cast<std::size_t>(narrowSize));
    // The text holds at least one unit here, and each character takes at least one byte, so 0 can
    // only mean that the buffer was too small.
    if (written == 0) {
        return {0, ERROR_INSUFFICIENT_BUFFER};
    }
    return {static_cast<int>(written), 0};
}

}  // namespace vireo
