// Scans run through the scanning core, and the console lines each one wrote, for the tests over
// the simulator and over BlueZ alike. The library carries none of the core: each test program
// links the core over its own backend, and these scans run over that one.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vireo::test {

// The standard error lines of one GetDeviceCount.
std::vector<std::string> CountDevices();

// A scan with both discoveries held at a gate until both of its waits (1 ms each) have run out,
// then run as the exports run them; its standard error lines. The scan's list is kept for
// `cacheLifetime`, and the classic discovery waits up to `probeWait` for each connected device's
// signal.
std::vector<std::string> ScanWithBothWaitsRunningOut(std::chrono::nanoseconds cacheLifetime,
                                                     std::chrono::nanoseconds probeWait);

}  // namespace vireo::test
