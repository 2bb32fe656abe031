// Under Windows the draws are the C runtime's, as they always were.
#include <cstdlib>

#include "platform/random_draw.h"

extern "C" int VireoDrawRandom(const char16_t* /*subject*/, std::size_t /*length*/) {
    return std::rand();
}
