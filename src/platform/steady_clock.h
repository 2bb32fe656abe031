// The library's clock, through the platform: the steady clock under Windows and over BlueZ. Over
// the simulator a scenario that names a "clock" fixes its readings, so that how old the cache is
// follows from the scenario rather than from the machine's speed.
#pragma once

#include <cstdint>

#ifndef _WIN32
// Off Windows every backend answers it (platform/win32/steady_clock_posix.cpp); the simulator is
// built with hidden symbols, so this is part of its public face.
#pragma GCC visibility push(default)
#endif
extern "C" std::int64_t VireoSteadyClockNs();
#ifndef _WIN32
#pragma GCC visibility pop
#endif

namespace vireo {

// Nanoseconds on a clock that never goes back; only differences between readings mean anything.
inline std::int64_t SteadyNowNs() {
    return VireoSteadyClockNs();
}

}  // namespace vireo
