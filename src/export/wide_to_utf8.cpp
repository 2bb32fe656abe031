#include "export/wide_to_utf8.h"

#include <limits>

#include "platform/platform.h"

namespace vireo {
namespace {

// The text as the platform takes it. Where its wide character is char16_t, the text itself: a
// document converts every text it holds, and a copy of each would be an allocation apiece.
[[maybe_unused]] const char16_t* PlatformText(std::u16string_view text, std::u16string&) {
    return text.data();
}

// Elsewhere (wchar_t on Windows) a unit-by-unit copy, made once for both calls.
template <typename Wide>
const Wide* PlatformText(std::u16string_view text, std::basic_string<Wide>& copy) {
    copy.assign(text.begin(), text.end());
    return copy.data();
}

}  // namespace

std::size_t WideToUtf8Into(std::u16string_view text, Utf8Destination destination, void* context) {
    // The platform rejects a length of 0, and an empty text needs no conversion.
    if (text.empty()) {
        return 0;
    }
    // The platform counts in int; a longer text cannot be passed without cutting it short.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return 0;
    }
    std::basic_string<WCHAR> copy;
    const WCHAR* wide = PlatformText(text, copy);
    const int wideLength = static_cast<int>(text.size());
    // Flags 0: an unpaired surrogate is replaced rather than failing the whole text.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return 0;
    }
    char* out = destination(static_cast<std::size_t>(size), context);
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, out, size, nullptr, nullptr);
    return written == size ? static_cast<std::size_t>(size) : 0;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string bytes;
    const auto resize = [](std::size_t size, void* context) {
        auto& out = *static_cast<std::string*>(context);
        out.assign(size, '\0');
        return out.data();
    };
    if (WideToUtf8Into(text, resize, &bytes) == 0) {
        return {};
    }
    return bytes;
}

}  // namespace vireo
