/*
 * Checks the walk over the machine's Bluetooth radios, and three features built on it, by the
 * platform calls they cause. Each test loads a JSON scenario into a simulated platform, runs the
 * walk or one of its users, and compares the logged calls with an expected order. That order shows
 * that a radio is closed before the next is asked for and that the search is closed last. Failures
 * are placed in the search, inside a visit and between two radios to show which of them end the
 * walk.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "classic/classic_enumeration.h"
#include "classic/radio_walk.h"
#include "classic/signal_probe.h"
#include "export/local_adapters.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::CallLog;
using test::LoadScenario;

// The calls that open, use and close radios, in the order the platform saw them.
std::vector<std::string> RadioCalls() {
    // Calls outside this list are dropped, so the expected sequences need not change when a user
    // makes other platform calls. A new call that handles radios must be added here, or no test
    // will see it.
    static const std::set<std::string> kRadioCalls = {
        "BluetoothFindFirstRadio", "BluetoothFindNextRadio", "BluetoothFindRadioClose",
        "BluetoothGetRadioInfo",   "DeviceIoControl",        "CloseHandle",
        "BluetoothFindFirstDevice"};
    std::vector<std::string> calls;
    for (const auto& entry : CallLog()) {
        // A log entry without a "call" field reads as an empty name, which is not in the set and
        // is skipped.
        const std::string name = entry.value("call", "");
        if (kRadioCalls.contains(name)) {
            calls.push_back(name);
        }
    }
    return calls;
}

// Two radios, the first of which can neither describe itself nor answer a signal request, so that
// a failure inside one radio's turn shows not to end the walk.
constexpr const char* kTwoRadios = R"({"radios": [
    {"address": "00:00:00:00:00:01", "infoError": 5, "signal": [{"device": "00:1A:7D:0A:0B:0C",
     "error": 31}]},
    {"address": "00:00:00:00:00:02", "name": "Second", "signal": [{"device": "00:1A:7D:0A:0B:0C",
     "byte": 70}]}]})";

// The devices found are thrown away, since the calls are what is compared. Capturing stderr keeps
// whatever the scan prints there out of the test's output.
void ClassicDiscovery() {
    testing::internal::CaptureStderr();
    DeviceMap devices;
    ScanClassicDevices(devices);
    testing::internal::GetCapturedStderr();
}

void SignalProbe() {
    BLUETOOTH_ADDRESS address{};
    // The same address as "00:1A:7D:0A:0B:0C" in the scenario, first byte most significant. The
    // first radio answers it with error 31 and the second with 70, so 70 shows that the probe went
    // on after the failure.
    address.ullLong = 0x001A7D0A0B0CULL;
    EXPECT_EQ(ProbeSignalStrength(address), 70);
}

void AdapterList() {
    const std::vector<LocalAdapter> adapters = ReadLocalAdapters();
    // Two radios give one adapter, because the first cannot describe itself and is left out. This
    // must be an ASSERT, as the lines below read element 0.
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].name, u"Second");
    EXPECT_EQ(adapters[0].address, u"00:00:00:00:00:02");
}

using RadioWalk = test::SimulatedPlatformTest;

TEST_F(RadioWalk, EachUserKeepsItsSequenceOfPlatformCalls) {
    struct Case {
        const char* user;
        void (*run)();
        std::vector<std::string> expected;
    };
    // Each list ends with a BluetoothFindNextRadio that finds nothing, followed by the close of
    // the search. The signal probe makes that call too, so it does not stop at the radio that
    // answered.
    const std::vector<Case> cases = {
        {"classic discovery",
         &ClassicDiscovery,
         {"BluetoothFindFirstRadio", "BluetoothFindFirstDevice", "BluetoothFindFirstDevice",
          "CloseHandle", "BluetoothFindNextRadio", "BluetoothFindFirstDevice",
          "BluetoothFindFirstDevice", "CloseHandle", "BluetoothFindNextRadio",
          "BluetoothFindRadioClose"}},
        {"signal probe",
         &SignalProbe,
         {"BluetoothFindFirstRadio", "DeviceIoControl", "CloseHandle", "BluetoothFindNextRadio",
          "DeviceIoControl", "CloseHandle", "BluetoothFindNextRadio", "BluetoothFindRadioClose"}},
        {"adapter list",
         &AdapterList,
         {"BluetoothFindFirstRadio", "BluetoothGetRadioInfo", "CloseHandle",
          "BluetoothFindNextRadio", "BluetoothGetRadioInfo", "CloseHandle",
          "BluetoothFindNextRadio", "BluetoothFindRadioClose"}},
    };
    for (const Case& c : cases) {
        // Loaded again for each user, so that every list begins with that user's own first call.
        LoadScenario(kTwoRadios);
        c.run();
        EXPECT_EQ(RadioCalls(), c.expected) << c.user;
        // The sequence shows that closes were made but not which handles they were given; the
        // counts show that none stayed open.
        EXPECT_EQ(test::OpenHandles("radio"), 0) << c.user;
        EXPECT_EQ(test::OpenHandles("radioFind"), 0) << c.user;
    }
}

TEST_F(RadioWalk, WithoutARadioNothingIsVisitedOrClosedAndThePlatformsErrorIsStillThere) {
    LoadScenario(R"({"radioSearchError": 1167})");
    int visits = 0;
    auto count = [&visits](HANDLE) { ++visits; };
    EXPECT_FALSE(WalkRadios(count));
    // The walk must leave the thread's last error as the failed search set it, because the return
    // value says only that no radio was found.
    EXPECT_EQ(GetLastError(), 1167u) << "read by the caller after the walk";
    EXPECT_EQ(visits, 0);
    // A search that failed to start gave no handle, so there must be no BluetoothFindRadioClose.
    EXPECT_EQ(RadioCalls(), std::vector<std::string>{"BluetoothFindFirstRadio"});
}

TEST_F(RadioWalk, AVisitThatThrowsClosesItsRadioAndTheSearchAndStopsTheWalk) {
    LoadScenario(R"({"radios": [{}, {}, {}]})");
    int visits = 0;
    auto failOnSecond = [&visits](HANDLE) {
        if (++visits == 2) {
            throw std::runtime_error("visit failed");
        }
    };
    EXPECT_THROW(WalkRadios(failOnSecond), std::runtime_error);
    EXPECT_EQ(visits, 2);
    // The second CloseHandle happens while the exception is on its way out, before the search is
    // closed. A single BluetoothFindNextRadio shows that the third radio was never asked for.
    const std::vector<std::string> expected = {"BluetoothFindFirstRadio", "CloseHandle",
                                               "BluetoothFindNextRadio", "CloseHandle",
                                               "BluetoothFindRadioClose"};
    EXPECT_EQ(RadioCalls(), expected);
    // The fixture proves that no radio and no search is left open.
}

TEST_F(RadioWalk, AFailingNextRadioEndsTheWalkWithTheSearchClosed) {
    LoadScenario(R"({"radios": [{}, {}], "faults": [{"call": "BluetoothFindNextRadio",
                                                      "error": 5}]})");
    std::vector<HANDLE> visited;
    // The walk has closed these handles by the time it returns, so they may be counted but not
    // used.
    auto record = [&visited](HANDLE radio) { visited.push_back(radio); };
    // True, because one radio was visited before the search broke off: the result tells whether a
    // radio was found, not whether the walk reached the end of the list.
    EXPECT_TRUE(WalkRadios(record));
    EXPECT_EQ(visited.size(), 1u);
    const std::vector<std::string> expected = {"BluetoothFindFirstRadio", "CloseHandle",
                                               "BluetoothFindNextRadio", "BluetoothFindRadioClose"};
    EXPECT_EQ(RadioCalls(), expected);
}

}  // namespace
}  // namespace vireo
