// Under Windows the clock is the steady clock, as it always was.
#include <chrono>

#include "platform/steady_clock.h"

extern "C" std::int64_t VireoSteadyClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
