// Off Windows the clock is the steady clock too, unless the backend fixes its readings.
#include <chrono>

#include "platform/steady_clock.h"
#include "platform/win32/kernel_backend.h"

extern "C" std::int64_t VireoSteadyClockNs() {
    std::int64_t fixedNs = 0;
    if (vireo::win32::FixedClockNs(fixedNs)) {
        return fixedNs;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

extern "C" const std::atomic<bool>* VireoSteadyClockIsPlain() {
    return &vireo::win32::SteadyClockIsPlain();
}
