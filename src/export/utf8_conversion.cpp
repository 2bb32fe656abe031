#include "export/utf8_conversion.h"

#include <limits>

#include "platform/platform.h"

namespace vireo {
namespace {

// The text as the platform takes it. Where its wide character is char16_t, the text itself: a
// document converts every text it holds, and a copy of each would be an allocation apiece.
[[maybe_unused]] const char16_t* PlatformText(std::u16string_view text, std::u16string&) {
    return text.data();
}

// Elsewhere (wchar_t on Windows) a unit-by-unit copy.
template <typename Wide>
const Wide* PlatformText(std::u16string_view text, std::basic_string<Wide>& copy) {
    copy.assign(text.begin(), text.end());
    return copy.data();
}

}  // namespace

std::string WideToUtf8(std::u16string_view text) {
    // The platform rejects a length of 0, and an empty text needs no conversion.
    if (text.empty()) {
        return {};
    }
    // The platform counts in int; a longer text cannot be passed without cutting it short.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    std::basic_string<WCHAR> copy;
    const WCHAR* wide = PlatformText(text, copy);
    const int wideLength = static_cast<int>(text.size());
    // Flags 0: an unpaired surrogate is replaced rather than failing the whole text.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, bytes.data(), size, nullptr, nullptr);
    if (written != size) {
        return {};
    }
    return bytes;
}

}  // namespace vireo
