// Sixteen threads call all nine exports in random order over a slow simulated stack, with the
// scan cache forced stale now and then, so that scans, cache hits and the other exports overlap
// in every combination. Meant for the ThreadSanitizer build; a watchdog turns a deadlock into a
// failure instead of a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console_texts.h"
#include "inventory/scan_coordinator.h"
#include "platform/sim/sim_control.h"
#include "schema_check.h"
#include "sim_session.h"
#include "vireo.h"
#include "watchdog.h"

namespace vireo {
namespace {

using test::SplitLines;

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 40;
constexpr auto kWatchdogLimit = std::chrono::seconds(60);

// Every call of the stack takes tens of milliseconds: a scan lasts about 70 ms, so the calls
// of the other threads run while it does.
const char* const kSlowStack = R"json({
  "radioSearchDelayMs": 5,
  "radios": [{
    "address": "00:1A:7D:DA:71:13", "name": "Radio",
    "known": {"delayMs": 20, "devices": [
      {"address": "00:1F:20:3C:4D:5E", "name": "Keyboard", "classOfDevice": "0x002540",
       "authenticated": true, "remembered": true, "connected": true},
      {"address": "00:1A:7D:0A:0B:0C", "name": "Buds", "classOfDevice": "0x240404",
       "remembered": true}]},
    "inquiry": {"delayMs": 30, "devices": [
      {"address": "00:03:93:12:34:56", "name": "张伟的 iPhone", "classOfDevice": "0x5A020C"}]},
    "signal": [{"device": "00:1F:20:3C:4D:5E", "byte": 190, "delayMs": 10}]
  }],
  "interfaces": {
    "bluetooth": [{"devicePath": "\\\\?\\bthenum#dev_1", "friendlyName": "Speaker",
                   "hardwareIds": ["BTHENUM\\Dev_332211562500"]}],
    "bluetoothLe": [{"devicePath": "\\\\?\\bthledevice#2", "friendlyName": "Polar H10",
                     "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]}]
  }
})json";

// The list every call must see, in address order.
const std::vector<std::string> kAddresses = {"00:03:93:12:34:56", "00:1A:7D:0A:0B:0C",
                                             "00:1F:20:3C:4D:5E", "00:25:56:11:22:33",
                                             "F5:E4:D3:C2:B1:A0"};
constexpr std::size_t kAdapters = 1;

using test::kListingStart;
const std::string kListingCount = test::ListingCountLine(kAddresses.size());

std::string Utf8Of(const vireo_char* text) {
    std::u16string wide;
    for (; *text != 0; ++text) {
        wide.push_back(static_cast<char16_t>(*text));
    }
    return test::Utf8(wide);
}

struct Tally {
    std::atomic<int> listings{0};
    std::atomic<int> connects{0};
    std::atomic<int> forgets{0};
    std::atomic<int> calls{0};
};

class Stress : public test::SimulatedPlatformTest {
  protected:
    void SetUp() override {
        test::SimulatedPlatformTest::SetUp();
        ForgetScanCache();
        // However long a busy machine keeps a task from running, no wait runs out: a cache
        // refreshed without one task's devices would make the list differ between calls.
        ScanSettings settings;
        settings.classicWait = std::chrono::hours(1);
        settings.interfaceWait = std::chrono::hours(1);
        SetScanSettings(settings);
        // Thousands of calls: counted, not logged.
        SimSetCallLog(0);
    }
    void TearDown() override {
        SimSetCallLog(1);
        ForgetScanCache();
        SetScanSettings({});
        test::SimulatedPlatformTest::TearDown();
    }

    // One export, chosen by `choice`, with its answer checked.
    void CallOne(int choice, std::mt19937& random) {
        static const vireo_char kAddress[] = u"00:1F:20:3C:4D:5E";
        switch (choice) {
            case 0:
                SearchBluetoothDevices();
                ++tally_.listings;
                break;
            case 1:
                EXPECT_EQ(GetDeviceCount(), static_cast<int>(kAddresses.size()));
                break;
            case 2: {
                const auto index =
                    static_cast<std::int32_t>(random() % (kAddresses.size() + 2)) - 1;
                vireo_char name[64] = {u'x', 0};
                vireo_char address[32] = {u'x', 0};
                bool paired = false;
                GetDeviceInfo(index, name, 64, address, 32, &paired);
                if (index >= 0 && index < static_cast<std::int32_t>(kAddresses.size())) {
                    EXPECT_EQ(Utf8Of(address), kAddresses[static_cast<std::size_t>(index)]);
                } else {
                    EXPECT_EQ(Utf8Of(address), "x") << "written for index " << index;
                }
                break;
            }
            case 3:
                EXPECT_TRUE(ConnectDevice(kAddress));
                ++tally_.connects;
                break;
            case 4: {
                std::string document;
                {
                    // The text stays the library's only until the next call from any thread.
                    std::lock_guard lock(jsonLock_);
                    document = GetDevicesJSON();
                }
                test::KeepForSchemaCheck(document);
                const auto parsed = nlohmann::json::parse(document, nullptr, false);
                ASSERT_TRUE(parsed.is_array()) << document;
                EXPECT_EQ(parsed.size(), kAddresses.size() + kAdapters);
                break;
            }
            case 5: {
                vireo_char buffer[32] = {};
                EXPECT_TRUE(BLE_GetDeviceManufacturer(kAddress, buffer, 32));
                EXPECT_EQ(Utf8Of(buffer), "Logitech");
                break;
            }
            case 6:
                EXPECT_TRUE(BLE_ClearDeviceCache());
                break;
            case 7: {
                const int level = BLE_GetDeviceBatteryLevel(kAddress);
                EXPECT_GE(level, 1);
                EXPECT_LE(level, 100);
                break;
            }
            case 8:
                EXPECT_TRUE(BLE_CheckDeviceService(kAddress, u"1800"));
                EXPECT_FALSE(BLE_CheckDeviceService(kAddress, u"FFFF"));
                BLE_CheckDeviceService(kAddress, u"180F");
                break;
            default:
                ForgetScanCache();
                ++tally_.forgets;
                break;
        }
        ++tally_.calls;
    }

    void CallerThread(unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < kCallsPerThread; ++i) {
            // One call in 20 forces the cache stale, so that scans keep overlapping.
            const int choice =
                static_cast<int>(random() % 20) == 0 ? 9 : static_cast<int>(random() % 9);
            CallOne(choice, random);
        }
    }

    Tally tally_;
    std::mutex jsonLock_;
};

TEST_F(Stress, SixteenThreadsCallingEveryExportSeeOneConsistentList) {
    test::LoadScenario(kSlowStack);
    SimSetCallLog(0);
    // Standard error stays uncaptured, so that a sanitizer's report is seen; the scans' own
    // lines go there as well.
    testing::internal::CaptureStdout();
    {
        const vireo_host::Watchdog watchdog(kWatchdogLimit);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t] { CallerThread(1000u + static_cast<unsigned>(t)); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const std::vector<std::string> output = SplitLines(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(test::WaitForProbeWorkers());

    // Each listing wrote its start line, its count line with the whole list, and one line per
    // device; lines of different threads interleave, but each line is whole.
    int starts = 0;
    int counts = 0;
    int devices = 0;
    int connects = 0;
    for (const std::string& line : output) {
        if (line == kListingStart) {
            ++starts;
        } else if (line == kListingCount) {
            ++counts;
        } else if (line.rfind("名称: ", 0) == 0) {
            ++devices;
        } else if (line == "尝试连接到设备: 00:1F:20:3C:4D:5E") {
            ++connects;
        } else {
            ADD_FAILURE() << "unexpected or broken line: " << line;
        }
    }
    EXPECT_EQ(starts, tally_.listings.load());
    EXPECT_EQ(counts, tally_.listings.load());
    EXPECT_EQ(devices, tally_.listings.load() * static_cast<int>(kAddresses.size()));
    EXPECT_EQ(connects, tally_.connects.load());
    EXPECT_EQ(tally_.calls.load(), kThreads * kCallsPerThread);
    EXPECT_GT(tally_.forgets.load(), 0);
    std::printf("[ stress   ] %d calls on %d threads, %d listings, %d forced rescans\n",
                tally_.calls.load(), kThreads, tally_.listings.load(), tally_.forgets.load());
}

}  // namespace
}  // namespace vireo
