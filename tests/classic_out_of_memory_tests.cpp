#include <gtest/gtest.h>

#include <new>

#include "allocation_failure.h"
#include "classic/classic_enumeration.h"
#include "sim_session.h"

namespace vireo {
namespace {

using namespace std::chrono_literals;

// Two radios, devices in both searches, connected devices with driver answers: every kind of
// handle is open at some point.
const char* const kBusyDesk = R"({"radios": [
    {"known": [{"address": "00:00:00:00:00:01", "name": "one", "remembered": 1, "connected": 1},
               {"address": "00:00:00:00:00:02", "name": "two", "authenticated": 1}],
     "inquiry": [{"address": "00:00:00:00:00:03", "name": "three"},
                 {"address": "00:00:00:00:00:01", "name": "again", "connected": 1}],
     "signal": [{"device": "00:00:00:00:00:01", "byte": 60}]},
    {"known": [{"address": "00:00:00:00:00:04", "name": "four", "connected": 1}],
     "inquiry": [{"address": "00:00:00:00:00:05", "name": "five"}]}]})";

using ClassicOutOfMemory = test::SimulatedPlatformTest;

// Fails the first, second, third... allocation of a whole discovery in turn. Wherever memory
// runs out (in our code, or inside a platform call, which then fails), the discovery either
// ends with std::bad_alloc or finishes, and no handle stays open.
TEST_F(ClassicOutOfMemory, EveryHandleIsClosedWhereverMemoryRunsOut) {
    test::LoadScenario(kBusyDesk);
    int exceptions = 0;
    int step = 0;
    for (;; ++step) {
        DeviceMap devices;
        bool threw = false;
        testing::internal::CaptureStderr();
        test::FailAllocationAfter(step);
        try {
            ScanClassicDevices(devices, 200ms);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failed = test::StopFailingAllocations();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(test::WaitForProbeWorkers());
        EXPECT_EQ(test::OpenHandles(), 0) << "after failing allocation " << step;
        exceptions += threw ? 1 : 0;
        if (!failed) {
            EXPECT_EQ(devices.size(), 5u) << "the run without a failure finds every device";
            break;
        }
        ASSERT_LT(step, 5000) << "the discovery never ran to its end";
    }
    EXPECT_GT(exceptions, 10) << "allocations of the discovery itself must have failed too";
}

}  // namespace
}  // namespace vireo
