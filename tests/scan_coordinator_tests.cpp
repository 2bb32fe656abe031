#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "inventory/scan_coordinator.h"
#include "sim_session.h"

namespace vireo {
namespace {

using namespace std::chrono_literals;
using test::SplitLines;
using test::Utf8;

const std::string kClassicTimeout =
    "\xbe\xad\xb5\xe4\xc0\xb6\xd1\xc0\xcb\xd1\xcb\xf7\xb3\xac\xca\xb1";
const std::string kInterfaceTimeout = "\x42\x4c\x45\xcb\xd1\xcb\xf7\xb3\xac\xca\xb1";

BluetoothDeviceInfo Record(const std::u16string& address, const std::u16string& name,
                           bool paired = false) {
    BluetoothDeviceInfo record;
    record.address = address;
    record.name = name;
    record.paired = paired;
    record.connected = paired;
    record.remembered = paired;
    record.classOfDevice = paired ? 0x200 : 0;
    record.deviceType = name;
    record.rssi = paired ? -61 : -88;
    record.manufacturer = u"Unknown";
    return record;
}

// A discovery that takes `delay`, then reports the given devices, and counts its runs.
struct FakeDiscovery {
    std::chrono::milliseconds delay{0};
    std::vector<BluetoothDeviceInfo> devices;
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    Discovery AsDiscovery() const {
        return [delay = delay, devices = devices, runs = runs](DeviceMap& map) {
            ++*runs;
            std::this_thread::sleep_for(delay);
            for (const auto& device : devices) {
                map[device.address] = device;
            }
        };
    }
};

struct ScanOutcome {
    DeviceList devices;
    std::vector<std::string> errorLines;
    std::chrono::steady_clock::duration took;
};

ScanOutcome Scan(const FakeDiscovery& classic, const FakeDiscovery& interfaces,
                 const ScanLimits& limits = {}) {
    ScanOutcome outcome;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    outcome.devices =
        ScanBluetoothDevicesWith(classic.AsDiscovery(), interfaces.AsDiscovery(), limits);
    outcome.took = std::chrono::steady_clock::now() - start;
    outcome.errorLines = SplitLines(testing::internal::GetCapturedStderr());
    return outcome;
}

std::vector<std::string> Addresses(const DeviceList& devices) {
    std::vector<std::string> addresses;
    for (const auto& device : devices) {
        addresses.push_back(Utf8(device.address));
    }
    return addresses;
}

std::vector<std::string> Addresses(const DeviceMap& devices) {
    return Addresses(ToDeviceList(devices));
}

class ScanCoordinator : public ::testing::Test {
  protected:
    void SetUp() override { ForgetScanCache(); }
    void TearDown() override { ForgetScanCache(); }
};

TEST(ScanCacheFreshness, NeedsDevicesAndAnAgeBelowTheLifetime) {
    constexpr std::int64_t kScan = 5'000'000'000;
    constexpr std::int64_t kLifetime = 30'000'000'000;
    struct Case {
        std::size_t entries;
        std::int64_t now;
        bool fresh;
    };
    const Case cases[] = {
        {1, kScan, true},
        {1, kScan + kLifetime - 1, true},
        {1, kScan + kLifetime, false},
        {1, kScan + kLifetime + 1, false},
        {0, kScan, false},
        {0, kScan + 1, false},
        {3, kScan - 1000, true},  // a later refresh by an earlier-started call moves time back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsScanCacheFresh(c.entries, kScan, c.now), c.fresh)
            << c.entries << " entries, age " << c.now - kScan;
    }
}

TEST_F(ScanCoordinator, ReturnsBothDiscoveriesInAddressOrderAndFillsTheCache) {
    FakeDiscovery classic{0ms,
                          {Record(u"B0:00:00:00:00:00", u"b"), Record(u"0A:00:00:00:00:00", u"a")}};
    FakeDiscovery interfaces{0ms, {Record(u"00:1A:7D:00:00:01", u"c")}};
    const ScanOutcome outcome = Scan(classic, interfaces);
    const std::vector<std::string> expected = {"00:1A:7D:00:00:01", "0A:00:00:00:00:00",
                                               "B0:00:00:00:00:00"};
    EXPECT_EQ(Addresses(outcome.devices), expected);
    EXPECT_TRUE(outcome.errorLines.empty());
    EXPECT_EQ(Addresses(ScanCacheContents()), expected);
}

TEST_F(ScanCoordinator, CacheHitPrintsNothingAndRunsNoDiscovery) {
    FakeDiscovery classic{0ms, {Record(u"00:00:00:00:00:01", u"one")}};
    FakeDiscovery interfaces{0ms, {}};
    Scan(classic, interfaces);
    const ScanOutcome second = Scan(classic, interfaces);
    EXPECT_EQ(*classic.runs, 1);
    EXPECT_EQ(*interfaces.runs, 1);
    EXPECT_TRUE(second.errorLines.empty());
    EXPECT_EQ(Addresses(second.devices), std::vector<std::string>{"00:00:00:00:00:01"});
}

TEST_F(ScanCoordinator, EmptyResultIsNeverServedFromTheCache) {
    FakeDiscovery classic{0ms, {}};
    FakeDiscovery interfaces{0ms, {}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Scan(classic, interfaces).devices.empty());
    }
    EXPECT_EQ(*classic.runs, 3);
    EXPECT_EQ(*interfaces.runs, 3);
}

TEST_F(ScanCoordinator, FreshnessWindowStartsWhenTheRefreshingCallStarted) {
    ScanLimits limits;
    limits.cacheLifetime = 400ms;
    FakeDiscovery classic{250ms, {Record(u"00:00:00:00:00:01", u"one")}};
    FakeDiscovery interfaces{0ms, {}};
    const auto start = std::chrono::steady_clock::now();
    Scan(classic, interfaces, limits);
    Scan(classic, interfaces, limits);
    EXPECT_EQ(*classic.runs, 1) << "right after a 250 ms scan the cache is still fresh";
    std::this_thread::sleep_until(start + 420ms);
    Scan(classic, interfaces, limits);
    EXPECT_EQ(*classic.runs, 2) << "170 ms after the first call returned, 420 ms after it began";
}

TEST_F(ScanCoordinator, AddressReportedByBothKeepsTheLaterMergeWhole) {
    const BluetoothDeviceInfo classicRecord = Record(u"00:00:00:00:00:05", u"classic", true);
    const BluetoothDeviceInfo interfaceRecord = Record(u"00:00:00:00:00:05", u"interface", false);
    for (bool classicLater : {true, false}) {
        ForgetScanCache();
        FakeDiscovery classic{classicLater ? 60ms : 0ms, {classicRecord}};
        FakeDiscovery interfaces{classicLater ? 0ms : 60ms, {interfaceRecord}};
        const ScanOutcome outcome = Scan(classic, interfaces);
        ASSERT_EQ(outcome.devices.size(), 1u);
        const BluetoothDeviceInfo& kept = outcome.devices[0];
        const BluetoothDeviceInfo& expected = classicLater ? classicRecord : interfaceRecord;
        EXPECT_EQ(kept.name, expected.name);
        EXPECT_EQ(kept.paired, expected.paired);
        EXPECT_EQ(kept.connected, expected.connected);
        EXPECT_EQ(kept.remembered, expected.remembered);
        EXPECT_EQ(kept.classOfDevice, expected.classOfDevice);
        EXPECT_EQ(kept.deviceType, expected.deviceType);
        EXPECT_EQ(kept.rssi, expected.rssi);
    }
}

TEST_F(ScanCoordinator, SlowClassicTaskTimesOutOnceYetItsDevicesAreReturned) {
    ScanLimits limits;
    limits.classicWait = 60ms;
    limits.interfaceWait = 50ms;
    FakeDiscovery classic{250ms, {Record(u"00:00:00:00:00:0C", u"classic")}};
    FakeDiscovery interfaces{20ms, {Record(u"00:00:00:00:00:01", u"interface")}};
    const ScanOutcome outcome = Scan(classic, interfaces, limits);
    EXPECT_EQ(outcome.errorLines, std::vector<std::string>{kClassicTimeout});
    EXPECT_EQ(Addresses(outcome.devices),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0C"}));
    EXPECT_GE(outcome.took, 250ms) << "the call waits for the slow task to end";
    EXPECT_LT(outcome.took, 250ms + limits.interfaceWait)
        << "the interface wait ends at once when that task is done";
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:01"})
        << "the cache was refreshed before the late task merged";
}

TEST_F(ScanCoordinator, SlowInterfaceTaskTimesOutAfterTheClassicWait) {
    ScanLimits limits;
    limits.classicWait = 40ms;
    limits.interfaceWait = 40ms;
    FakeDiscovery classic{0ms, {Record(u"00:00:00:00:00:0C", u"classic")}};
    FakeDiscovery interfaces{200ms, {Record(u"00:00:00:00:00:01", u"interface")}};
    const ScanOutcome outcome = Scan(classic, interfaces, limits);
    EXPECT_EQ(outcome.errorLines, std::vector<std::string>{kInterfaceTimeout});
    EXPECT_EQ(outcome.devices.size(), 2u);
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:0C"});
}

TEST_F(ScanCoordinator, BothTasksLateGiveBothLinesAndAnEmptyCache) {
    ScanLimits limits;
    limits.classicWait = 20ms;
    limits.interfaceWait = 20ms;
    FakeDiscovery classic{150ms, {Record(u"00:00:00:00:00:0C", u"classic")}};
    FakeDiscovery interfaces{150ms, {Record(u"00:00:00:00:00:01", u"interface")}};
    const ScanOutcome outcome = Scan(classic, interfaces, limits);
    EXPECT_EQ(outcome.errorLines, (std::vector<std::string>{kClassicTimeout, kInterfaceTimeout}));
    EXPECT_EQ(outcome.devices.size(), 2u);
    EXPECT_TRUE(ScanCacheContents().empty());
    Scan(classic, interfaces, limits);
    EXPECT_EQ(*classic.runs, 2) << "an empty cache is never served";
}

TEST_F(ScanCoordinator, MergeUnderWayWhenTheCacheIsRefreshedIsWaitedFor) {
    // A large map takes long to merge; the classic wait ends while that merge runs, so the
    // refresh must wait for the scan lock and then see the whole merge, never a part of it.
    DeviceMap large;
    for (int i = 0; i < 40000; ++i) {
        char16_t text[18];
        for (int k = 0; k < 17; ++k) {
            text[k] = u'0';
        }
        text[17] = 0;
        int value = i;
        for (int k = 16; k >= 0 && value; --k) {
            if (k % 3 == 2) {
                continue;
            }
            text[k] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        }
        for (int k = 2; k < 17; k += 3) {
            text[k] = u':';
        }
        std::u16string address(text);
        large[address] = Record(address, u"bulk");
    }
    const std::size_t total = large.size();
    auto prepared = std::make_shared<DeviceMap>(std::move(large));
    Discovery classic = [prepared](DeviceMap& devices) {
        std::this_thread::sleep_for(20ms);
        devices.swap(*prepared);
    };
    ScanLimits limits;
    limits.classicWait = 60ms;
    limits.interfaceWait = 10ms;
    testing::internal::CaptureStderr();
    const DeviceList devices = ScanBluetoothDevicesWith(
        classic, [](DeviceMap&) {}, limits);
    const auto lines = SplitLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(devices.size(), total);
    EXPECT_EQ(lines, std::vector<std::string>{kClassicTimeout}) << "the wait ended mid-merge";
    const std::size_t cached = ScanCacheContents().size();
    EXPECT_TRUE(cached == total || cached == 0) << "a merge is never seen in part: " << cached;
    EXPECT_EQ(cached, total);
}

TEST_F(ScanCoordinator, ThrowingDiscoveryEndsItsTaskSilently) {
    FakeDiscovery interfaces{0ms, {Record(u"00:00:00:00:00:01", u"interface")}};
    Discovery throwing = [](DeviceMap& devices) {
        devices[u"00:00:00:00:00:0C"] = Record(u"00:00:00:00:00:0C", u"lost");
        throw std::runtime_error("radio gone");
    };
    testing::internal::CaptureStderr();
    const DeviceList devices =
        ScanBluetoothDevicesWith(throwing, interfaces.AsDiscovery(), ScanLimits{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Addresses(devices), std::vector<std::string>{"00:00:00:00:00:01"});
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:01"});
}

TEST_F(ScanCoordinator, TwoStaleCallsBothScanAndTheLaterStoreWins) {
    // The first classic run is slow and the second fast, so the call that started first
    // refreshes the cache last.
    std::atomic<int> classicRuns{0};
    Discovery classic = [&classicRuns](DeviceMap& devices) {
        const bool first = classicRuns++ == 0;
        std::this_thread::sleep_for(first ? 150ms : 10ms);
        const std::u16string address = first ? u"00:00:00:00:00:0A" : u"00:00:00:00:00:0B";
        devices[address] = Record(address, first ? u"slow" : u"fast");
    };
    Discovery interfaces = [](DeviceMap& devices) {
        devices[u"00:00:00:00:00:01"] = Record(u"00:00:00:00:00:01", u"shared");
    };
    DeviceList slowList;
    DeviceList fastList;
    std::thread slowCall([&] { slowList = ScanBluetoothDevicesWith(classic, interfaces, {}); });
    while (classicRuns.load() == 0) {
        std::this_thread::yield();
    }
    std::thread fastCall([&] { fastList = ScanBluetoothDevicesWith(classic, interfaces, {}); });
    slowCall.join();
    fastCall.join();
    EXPECT_EQ(classicRuns.load(), 2) << "both calls found the cache stale";
    EXPECT_EQ(Addresses(slowList),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0A"}));
    EXPECT_EQ(Addresses(fastList),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0B"}));
    EXPECT_EQ(Addresses(ScanCacheContents()),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0A"}));
}

}  // namespace
}  // namespace vireo
