// Off Windows the draws are the C runtime's too, unless the backend fixes them.
#include <cstdlib>

#include "platform/random_draw.h"
#include "platform/win32/kernel_backend.h"

extern "C" int VireoDrawRandom(const char16_t* subject, std::size_t length) {
    if (const auto fixed = vireo::win32::FixedDraw(std::u16string_view(subject, length))) {
        return *fixed;
    }
    return std::rand();
}
