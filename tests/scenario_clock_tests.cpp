// A scenario that names a clock fixes the library's clock readings, so that how old the cache is
// follows from the scenario and not from the machine's speed.
#include <gtest/gtest.h>

#include <string>

#include "inventory/scan_coordinator.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

// One radio with one device that is not connected: a scan searches the radios once. No clock
// when `clock` is empty.
std::string WithClock(const std::string& clock) {
    return R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "r",
                           "known": [{"address": "00:1A:7D:0A:0B:0C", "name": "a",
                                      "classOfDevice": "0x240404", "remembered": true}]}])" +
           (clock.empty() ? std::string() : R"(, "clock": )" + clock) + "}";
}

class ScenarioClock : public test::SimulatedPlatformTest {
  protected:
    void SetUp() override {
        test::SimulatedPlatformTest::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "the Windows library reads the system's steady clock, as under Windows: a "
                        "scenario's clock does not reach it";
#endif
    }
};

// The cache keeps a scan for 30 s: a clock that stands still keeps it for every call, and one
// that moves 31 s a reading makes every call scan again, however fast the calls come and however
// often a call reads the clock. A scenario without a clock, read first, leaves the machine's
// clock to the library; the scenarios after it fix the readings again.
TEST_F(ScenarioClock, DecidesHowLongTheCacheKeepsAScan) {
    struct Case {
        const char* clock;
        std::size_t scans;
    };
    const Case cases[] = {
        {"", 1},  // the machine's clock
        {R"({"stepMs": 31000})", 5},
        {R"({"startMs": 1000, "stepMs": 0})", 1},
        {"", 1},
        {R"({"stepMs": 31000})", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        test::LoadScenario(WithClock(c.clock));
        ForgetScanCache();  // a scan of the case before counts on its own clock
        for (int call = 0; call < 5; ++call) {
            EXPECT_EQ(GetDeviceCount(), 1);
        }
        EXPECT_EQ(test::CallsOf("BluetoothFindFirstRadio").size(), c.scans);
    }
}

}  // namespace
}  // namespace vireo
