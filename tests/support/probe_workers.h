// The signal probe's detached workers, waited for at a test's end over either backend.
#pragma once

#include <chrono>
#include <thread>

#include "classic/signal_probe.h"

namespace vireo::test {

// Waits until every detached probe worker has ended; false after `timeout`.
inline bool WaitForProbeWorkers(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (RunningProbeWorkers() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vireo::test
