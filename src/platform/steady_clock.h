// The library's clock, through the platform: the steady clock under Windows and over BlueZ. Over
// the simulator a scenario that names a "clock" fixes its readings, so that how old the cache is
// follows from the scenario rather than from the machine's speed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#ifndef _WIN32
// Off Windows every backend answers it (platform/win32/steady_clock_posix.cpp); the simulator is
// built with hidden symbols, so this is part of its public face.
#pragma GCC visibility push(default)
#endif
extern "C" std::int64_t VireoSteadyClockNs();
#ifndef _WIN32
// Set while the backend's readings are the steady clock's own, so that the library reads that
// clock itself rather than through the backend at every call; cleared while a scenario may fix
// them. Never null; it lives as long as the process.
extern "C" const std::atomic<bool>* VireoSteadyClockIsPlain();
#pragma GCC visibility pop
#endif

namespace vireo {

// Nanoseconds on a clock that never goes back; only differences between readings mean anything.
inline std::int64_t SteadyNowNs() {
#ifndef _WIN32
    static const std::atomic<bool>& plain = *VireoSteadyClockIsPlain();
    if (plain.load(std::memory_order_acquire)) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
#endif
    return VireoSteadyClockNs();
}

}  // namespace vireo
