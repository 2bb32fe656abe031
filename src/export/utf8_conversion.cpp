#include "utf8_conversion.h"

#include <limits>

#include "platform.h"

namespace vireo {

std::string WideToUtf8(std::u16string_view text) {
    // The platform rejects a length of 0, and an empty text needs no conversion.
    if (text.empty()) {
        return {};
    }
    // The platform counts in int; a longer text cannot be passed without cutting it short.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const std::basic_string<WCHAR> wide(text.begin(), text.end());
    const int wideLength = static_cast<int>(wide.size());
    // Flags 0: an unpaired surrogate is replaced rather than failing the whole text.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, bytes.data(), size,
                                            nullptr, nullptr);
    if (written != size) {
        return {};
    }
    return bytes;
}

}  // namespace vireo
