// The library's random draws, through the platform. Under Windows and over BlueZ they are the C
// runtime's rand(), which the library seeds with srand(); over the simulator, a scenario that
// names a "seed" fixes them, so that every scan of it gives the same document.
#pragma once

#include <cstddef>
#include <string_view>

#ifndef _WIN32
// Off Windows every backend answers it (platform/win32/random_draw_posix.cpp); the simulator is
// built with hidden symbols, so this is part of its public face.
#pragma GCC visibility push(default)
#endif
extern "C" int VireoDrawRandom(const char16_t* subject, std::size_t length);
#ifndef _WIN32
#pragma GCC visibility pop
#endif

namespace vireo {

// A draw from 0 to RAND_MAX for `subject`: the address of the device the value is for, or empty
// for a draw that belongs to no device. A fixed draw is the same for the same subject in every
// scan; draws without a subject follow the seed's own sequence.
inline int DrawRandom(std::u16string_view subject = {}) {
    return VireoDrawRandom(subject.data(), subject.size());
}

}  // namespace vireo
