/*
 * Checks a scan that runs a classic and an interface discovery side by side, merges their devices
 * by address and keeps the result in a cache. Fake discoveries supply the devices, and a
 * checkpoint hook tells a test when a merge or a refresh has reached a given point. With promises
 * tied to those points the tests force the order of events, such as a task that ends only after
 * the cache was refreshed. The cache and the settings outlive a single call, so the fixture clears
 * the one and resets the other around its tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "console_texts.h"
#include "inventory/scan_coordinator.h"
#include "sim_session.h"

namespace vireo {
namespace {

using namespace std::chrono_literals;
using test::SplitLines;
using test::Utf8;

using test::kClassicTimeout;
using test::kInterfaceTimeout;

// The paired flag also sets the connection flags, the class and the signal strength, and the name
// is repeated as the device type. Two records with one address but different name and flag
// therefore differ in every field the merge test compares.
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

// A discovery that reports the given devices at once and counts its runs.
struct FakeDiscovery {
    std::vector<BluetoothDeviceInfo> devices;
    // Shared rather than held by value: every Discovery made from this object, and every copy of
    // one, adds to the same counter the test reads.
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    // The closure owns a copy of the devices and a share of the counter, so it does not depend on
    // this object staying alive. Devices added to the list later are not seen by a closure made
    // earlier.
    Discovery AsDiscovery() const {
        return [devices = devices, runs = runs](DeviceMap& map) {
            ++*runs;
            for (const auto& device : devices) {
                map[device.address] = device;
            }
        };
    }
};

struct ScanOutcome {
    DeviceList devices;
    std::vector<std::string> errorLines;
};

// Runs one scan with standard error captured, so a test can check the timeout lines or their
// absence. Captures cannot be nested, so a test that captures for itself calls
// ScanBluetoothDevicesWith directly.
ScanOutcome Scan(const FakeDiscovery& classic, const FakeDiscovery& interfaces) {
    ScanOutcome outcome;
    testing::internal::CaptureStderr();
    outcome.devices = ScanBluetoothDevicesWith(classic.AsDiscovery(), interfaces.AsDiscovery());
    outcome.errorLines = SplitLines(testing::internal::GetCapturedStderr());
    return outcome;
}

// Keeps the order of the list, so comparing the result with an expected vector checks the sorting
// as well as the contents.
std::vector<std::string> Addresses(const DeviceList& devices) {
    std::vector<std::string> addresses;
    for (const auto& device : devices) {
        addresses.push_back(Utf8(std::u16string(device.address)));
    }
    return addresses;
}

std::vector<std::string> Addresses(const DeviceMap& devices) {
    return Addresses(ToDeviceList(devices));
}

// The addresses an export that reads the list in place would see.
std::vector<std::string> ReadAddresses(const Discovery& classic, const Discovery& interfaces,
                                       const ScanCheckpointHook& checkpoint = {}) {
    // The callback captures nothing and gets its target through the context pointer, which must
    // therefore point to a vector of strings. It turns the addresses into strings during the call,
    // so nothing refers to the list afterwards.
    std::vector<std::string> read;
    ReadScannedDevicesFrom(
        [](const DeviceList& devices, void* context) {
            *static_cast<std::vector<std::string>*>(context) = Addresses(devices);
        },
        &read, classic, interfaces, checkpoint);
    return read;
}

class ScanCoordinator : public ::testing::Test {
  protected:
    // Devices cached by an earlier test would be served as a hit, and the discoveries under test
    // would not run.
    void SetUp() override { ForgetScanCache(); }
    // The default settings are restored here, so a wait of a few milliseconds or a lifetime of
    // zero cannot reach the next test.
    void TearDown() override {
        ForgetScanCache();
        SetScanSettings({});
    }
};

// Other tests lean on these values: a task on time has whole seconds to finish, and a second call
// made at once falls inside the cache lifetime.
TEST(ScanSettingsDefaults, AreThirtySecondsOfCacheAndTenAndEightSecondsOfWaiting) {
    const ScanSettings settings;
    EXPECT_EQ(settings.cacheLifetime, 30s);
    EXPECT_EQ(settings.classicWait, 10s);
    EXPECT_EQ(settings.interfaceWait, 8s);
}

TEST(ScanCacheFreshness, NeedsDevicesAndAnAgeBelowTheLifetime) {
    // Times are plain nanosecond counts, so no clock is involved and the boundary can be tested
    // exactly.
    constexpr std::int64_t kScan = 5'000'000'000;
    constexpr std::int64_t kLifetime = 30'000'000'000;
    struct Case {
        std::size_t entries;
        std::int64_t now;
        bool fresh;
    };
    // The lifetime itself is already too old: an age of 29,999,999,999 ns is fresh and one of
    // 30,000,000,000 ns is not. Without entries even age zero is stale, and a negative age, as in
    // the last row, counts as fresh.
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
        EXPECT_EQ(IsScanCacheFresh(c.entries, kScan, c.now, std::chrono::nanoseconds(kLifetime)),
                  c.fresh)
            << c.entries << " entries, age " << c.now - kScan;
    }
}

TEST_F(ScanCoordinator, ReturnsBothDiscoveriesInAddressOrderAndFillsTheCache) {
    // The addresses are given out of order and spread over both discoveries, so the expected order
    // can come only from sorting the merged result.
    FakeDiscovery classic{{Record(u"B0:00:00:00:00:00", u"b"), Record(u"0A:00:00:00:00:00", u"a")}};
    FakeDiscovery interfaces{{Record(u"00:1A:7D:00:00:01", u"c")}};
    const ScanOutcome outcome = Scan(classic, interfaces);
    const std::vector<std::string> expected = {"00:1A:7D:00:00:01", "0A:00:00:00:00:00",
                                               "B0:00:00:00:00:00"};
    EXPECT_EQ(Addresses(outcome.devices), expected);
    EXPECT_TRUE(outcome.errorLines.empty());
    EXPECT_EQ(Addresses(ScanCacheContents()), expected);
}

TEST_F(ScanCoordinator, CacheHitPrintsNothingAndRunsNoDiscovery) {
    FakeDiscovery classic{{Record(u"00:00:00:00:00:01", u"one")}};
    FakeDiscovery interfaces{{}};
    Scan(classic, interfaces);
    const ScanOutcome second = Scan(classic, interfaces);
    // The counters still stand at 1 after two calls, which shows that the second call started
    // neither discovery.
    EXPECT_EQ(*classic.runs, 1);
    EXPECT_EQ(*interfaces.runs, 1);
    EXPECT_TRUE(second.errorLines.empty());
    EXPECT_EQ(Addresses(second.devices), std::vector<std::string>{"00:00:00:00:00:01"});
}

// Two calls within the lifetime must yield the same list object. A later refresh must put a new
// list in its place and not alter the old one, since callers may still hold it.
TEST_F(ScanCoordinator, SharedListIsTheCachesOwnAndOutlivesItsReplacement) {
    ScanSettings settings;
    settings.cacheLifetime = std::chrono::hours(24);  // the second call certainly hits
    SetScanSettings(settings);
    FakeDiscovery classic{{Record(u"00:00:00:00:00:01", u"first")}};
    FakeDiscovery interfaces{{}};
    const SharedDeviceList scanned =
        ScanSharedDevicesWith(classic.AsDiscovery(), interfaces.AsDiscovery());
    const SharedDeviceList served =
        ScanSharedDevicesWith(classic.AsDiscovery(), interfaces.AsDiscovery());
    EXPECT_EQ(served.get(), scanned.get()) << "a hit hands out the cache's list, not a copy";
    EXPECT_EQ(*classic.runs, 1);

    // A refresh replaces the cache's list while a caller still reads the old one.
    settings.cacheLifetime = std::chrono::nanoseconds(0);
    // An entry is fresh only while its age is below the lifetime, so with a lifetime of zero even
    // an age of zero is stale and the next call has to scan.
    SetScanSettings(settings);
    FakeDiscovery later{{Record(u"00:00:00:00:00:02", u"second")}};
    const SharedDeviceList replacement =
        ScanSharedDevicesWith(later.AsDiscovery(), interfaces.AsDiscovery());
    EXPECT_EQ(Addresses(*replacement), std::vector<std::string>{"00:00:00:00:00:02"});
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:02"});
    // The test's shared pointer keeps the first list alive here, after the cache has moved on to
    // the list with the second device.
    ASSERT_EQ(scanned->size(), 1u);
    EXPECT_EQ((*scanned)[0].name, u"first") << "the old list stays whole while it is read";
}

// An empty result does not count as fresh, so each of the three calls runs both discoveries again,
// although all fall well within the default lifetime.
TEST_F(ScanCoordinator, EmptyResultIsNeverServedFromTheCache) {
    FakeDiscovery classic{{}};
    FakeDiscovery interfaces{{}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Scan(classic, interfaces).devices.empty());
    }
    EXPECT_EQ(*classic.runs, 3);
    EXPECT_EQ(*interfaces.runs, 3);
}

TEST_F(ScanCoordinator, FreshnessWindowStartsWhenTheRefreshingCallStarted) {
    // The first call reads the clock before its discovery starts, and the discovery takes
    // kScanTakes; the window is measured from that reading, not from the call's return.
    constexpr auto kLifetime = 1000ms;
    constexpr auto kScanTakes = 300ms;
    ScanSettings settings;
    settings.cacheLifetime = kLifetime;
    SetScanSettings(settings);
    // Written on the discovery's thread and read by the test, hence atomic. It holds the raw tick
    // count, which is turned back into a time point below.
    std::atomic<std::chrono::steady_clock::rep> discoveryStarted{0};
    FakeDiscovery interfaces{{}};
    std::atomic<int> runs{0};
    Discovery classic = [&](DeviceMap& devices) {
        // Only the first run records its start and sleeps. Later runs return at once.
        if (runs++ == 0) {
            discoveryStarted = std::chrono::steady_clock::now().time_since_epoch().count();
            std::this_thread::sleep_for(kScanTakes);
        }
        devices[u"00:00:00:00:00:01"] = Record(u"00:00:00:00:00:01", u"one");
    };
    // Read before the first call, so the span up to afterSecond covers every clock reading of both
    // calls. If that span is shorter than the lifetime, the second call must have been a hit.
    const auto beforeFirst = std::chrono::steady_clock::now();
    ScanBluetoothDevicesWith(classic, interfaces.AsDiscovery());
    ScanBluetoothDevicesWith(classic, interfaces.AsDiscovery());
    const auto afterSecond = std::chrono::steady_clock::now();
    // Only a call that certainly read the clock inside the window proves the hit.
    if (afterSecond - beforeFirst < kLifetime) {
        EXPECT_EQ(runs.load(), 1) << "the second call came inside the window";
    }
    // The discovery starts after the call has read the clock, so this time is a late bound for the
    // start of the window. Say the call reads at 0 ms and the discovery runs from 5 to 305 ms: the
    // test sleeps until 1005 ms, when the window has closed at 1000 ms. A window counted from the
    // return would last until about 1305 ms and wrongly give a hit.
    const std::chrono::steady_clock::time_point firstReadNoLaterThan{
        std::chrono::steady_clock::duration(discoveryStarted.load())};
    test::SleepUntil(firstReadNoLaterThan + kLifetime);
    const int runsBefore = runs.load();
    ScanBluetoothDevicesWith(classic, interfaces.AsDiscovery());
    EXPECT_EQ(runs.load(), runsBefore + 1)
        << "a lifetime after the first call began, though less than one after it returned";
}

TEST_F(ScanCoordinator, AddressReportedByBothKeepsTheLaterMergeWhole) {
    const BluetoothDeviceInfo classicRecord = Record(u"00:00:00:00:00:05", u"classic", true);
    const BluetoothDeviceInfo interfaceRecord = Record(u"00:00:00:00:00:05", u"interface", false);
    // Both orders are tried, so the result must depend on which merge comes second and not on
    // which kind of discovery it is.
    for (bool classicLater : {true, false}) {
        ForgetScanCache();
        // The later task's discovery ends only once the other task's merge holds the scan lock,
        // so its own merge certainly comes second.
        std::promise<void> firstMergeUnderWay;
        std::shared_future<void> firstMerged = firstMergeUnderWay.get_future().share();
        // A promise can be set only once, and a second set_value would throw. The exchange lets
        // just the first merge to reach the checkpoint signal, whichever thread it runs on.
        std::atomic<bool> signalled{false};
        auto discoveryOf = [&](const BluetoothDeviceInfo& record, bool later) -> Discovery {
            // The record and the flag are copied because they are parameters of the factory, which
            // has returned by the time a task runs this closure. The future is captured by
            // reference and outlives the call.
            return [&, record, later](DeviceMap& devices) {
                if (later) {
                    firstMerged.wait();
                }
                devices[record.address] = record;
            };
        };
        const ScanCheckpointHook checkpoint = [&](ScanCheckpoint point) {
            if (point == ScanCheckpoint::MergeUnderWay && !signalled.exchange(true)) {
                firstMergeUnderWay.set_value();
            }
        };
        const DeviceList devices =
            ScanBluetoothDevicesWith(discoveryOf(classicRecord, classicLater),
                                     discoveryOf(interfaceRecord, !classicLater), checkpoint);
        // One address must give one entry, and every field must come from the later record. With
        // the classic task later that means name "classic", paired and -61. A merge field by field
        // would mix the two records.
        ASSERT_EQ(devices.size(), 1u);
        const DeviceEntry& kept = devices[0];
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

// A late task is held until the cache has been refreshed, so its wait certainly runs out and the
// cache certainly misses its devices; a task on time has nothing to do and the full default
// wait (seconds) to do it in.
struct LateTaskCase {
    const char* name;
    bool classicLate;
    bool interfaceLate;
    // The lines expected on standard error, the classic one before the interface one when both
    // waits run out.
    std::vector<std::string> lines;
    // The addresses expected in the cache after the call, which lack those of a late task even
    // though the call itself returns them.
    std::vector<std::string> cached;
    // Failure messages and test lists name the case, not the record's bytes.
    friend void PrintTo(const LateTaskCase& c, std::ostream* out) { *out << c.name; }
};

class ScanCoordinatorLateTask : public ScanCoordinator,
                                public ::testing::WithParamInterface<LateTaskCase> {};

TEST_P(ScanCoordinatorLateTask, TimesOutOnceAndStillReturnsItsDevices) {
    const LateTaskCase& c = GetParam();
    std::promise<void> refreshed;
    std::shared_future<void> cacheRefreshed = refreshed.get_future().share();
    // Makes a discovery that reports one record, at once or only after the refresh. The future and
    // the record are copied into the closure, so it holds no reference to the temporary records
    // passed in below.
    auto discovery = [cacheRefreshed](const BluetoothDeviceInfo& record, bool late) -> Discovery {
        return [cacheRefreshed, record, late](DeviceMap& devices) {
            if (late) {
                cacheRefreshed.wait();
            }
            devices[record.address] = record;
        };
    };
    ScanSettings settings;
    constexpr auto kLateWait = 30ms;
    // Only the wait of a late task is cut to 30 ms. Shortening the other as well could make a task
    // that is on time miss its wait on a busy machine.
    if (c.classicLate) {
        settings.classicWait = kLateWait;
    }
    if (c.interfaceLate) {
        settings.interfaceWait = kLateWait;
    }
    SetScanSettings(settings);
    // This is what releases a late task. Without it the task would wait for ever, and so would the
    // call, which does not return before its tasks have ended.
    const ScanCheckpointHook checkpoint = [&refreshed](ScanCheckpoint point) {
        if (point == ScanCheckpoint::CacheRefreshed) {
            refreshed.set_value();
        }
    };
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const DeviceList devices = ScanBluetoothDevicesWith(
        discovery(Record(u"00:00:00:00:00:0C", u"classic"), c.classicLate),
        discovery(Record(u"00:00:00:00:00:01", u"interface"), c.interfaceLate), checkpoint);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(SplitLines(testing::internal::GetCapturedStderr()), c.lines);
    // The classic address ends in 0C and the interface one in 01, so address order puts the
    // interface device first, whichever task was late.
    EXPECT_EQ(Addresses(devices),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0C"}))
        << "the call waits for a late task to end and returns its devices";
    EXPECT_EQ(Addresses(ScanCacheContents()), c.cached)
        << "the cache was refreshed before a late task merged";
    // Only this case can show it: the classic wait ends after 30 ms while the interface wait keeps
    // its default of 8 s. A call that sat out the whole interface wait would take longer than
    // that.
    if (c.classicLate && !c.interfaceLate) {
        EXPECT_LT(took, settings.interfaceWait)
            << "the interface wait ends at once when that task is done";
    }
}

// Each late task is missing from the cached list: with the classic one late only 01 is cached,
// with the interface one late only 0C, and with both late nothing. The last argument names each
// test after its case, so names must be unique and use only characters allowed in test names.
INSTANTIATE_TEST_SUITE_P(
    , ScanCoordinatorLateTask,
    ::testing::Values(
        LateTaskCase{"ClassicLate", true, false, {kClassicTimeout}, {"00:00:00:00:00:01"}},
        LateTaskCase{"InterfaceLate", false, true, {kInterfaceTimeout}, {"00:00:00:00:00:0C"}},
        LateTaskCase{"BothLate", true, true, {kClassicTimeout, kInterfaceTimeout}, {}}),
    [](const ::testing::TestParamInfo<LateTaskCase>& param) { return param.param.name; });

// Here the cache is empty although the call returned a device: the classic task merged after the
// refresh. The next call must scan again and not take the empty cache for a recent result.
TEST_F(ScanCoordinator, EmptyCacheLeftByLateTasksIsNeverServed) {
    std::atomic<int> runs{0};
    std::promise<void> refreshed;
    std::shared_future<void> cacheRefreshed = refreshed.get_future().share();
    Discovery late = [&](DeviceMap& devices) {
        // Only the first run is held back until the refresh. The second call passes no checkpoint
        // and must find its device without delay.
        if (runs++ == 0) {
            cacheRefreshed.wait();
        }
        devices[u"00:00:00:00:00:0C"] = Record(u"00:00:00:00:00:0C", u"classic");
    };
    ScanSettings settings;
    settings.classicWait = 30ms;
    SetScanSettings(settings);
    const ScanCheckpointHook checkpoint = [&refreshed](ScanCheckpoint point) {
        if (point == ScanCheckpoint::CacheRefreshed) {
            refreshed.set_value();
        }
    };
    // The timeout line of the first call is expected but not checked here, and capturing it keeps
    // it out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScanBluetoothDevicesWith(
                  late, [](DeviceMap&) {}, checkpoint)
                  .size(),
              1u);
    EXPECT_TRUE(ScanCacheContents().empty());
    ScanBluetoothDevicesWith(late, [](DeviceMap&) {});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs.load(), 2) << "an empty cache is never served";
}

TEST_F(ScanCoordinator, MergeUnderWayWhenTheCacheIsRefreshedIsWaitedFor) {
    // The classic merge stops after its first record, holding the scan lock, until well after
    // the refresh has begun: both waits run out (the interface task cannot merge either), and
    // the refresh must wait for the scan lock and then see the whole merge, never a part of it.
    const std::vector<std::string> addresses = {"00:00:00:00:00:01", "00:00:00:00:00:02",
                                                "00:00:00:00:00:03"};
    Discovery classic = [&addresses](DeviceMap& devices) {
        for (const std::string& text : addresses) {
            const std::u16string address(text.begin(), text.end());
            devices[address] = Record(address, u"merged");
        }
    };
    std::promise<void> mergeHeld;
    std::shared_future<void> mergeIsHeld = mergeHeld.get_future().share();
    // This discovery ends only when the classic merge already holds the scan lock, so the classic
    // merge surely comes first and the interface task is kept from merging until it goes on.
    Discovery interfaces = [mergeIsHeld](DeviceMap&) { mergeIsHeld.wait(); };
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    std::thread releaser;
    const ScanCheckpointHook checkpoint = [&](ScanCheckpoint point) {
        // The hook runs in the middle of the merge, so blocking here keeps the scan lock held
        // until the releaser sets the promise.
        if (point == ScanCheckpoint::MergeUnderWay) {
            mergeHeld.set_value();
            resumed.wait();
        } else if (point == ScanCheckpoint::RefreshStarting) {
            // Long enough for the refresh to be waiting for the scan lock when the merge goes on.
            releaser = std::thread([&resume] {
                std::this_thread::sleep_for(50ms);
                resume.set_value();
            });
        }
    };
    ScanSettings settings;
    // Both waits are far shorter than the time the merge is held, so both run out and the refresh
    // begins while the merge is still stopped.
    settings.classicWait = 20ms;
    settings.interfaceWait = 20ms;
    SetScanSettings(settings);
    testing::internal::CaptureStderr();
    const DeviceList devices = ScanBluetoothDevicesWith(classic, interfaces, checkpoint);
    const auto lines = SplitLines(testing::internal::GetCapturedStderr());
    // The thread uses the local promise and must end before that goes out of scope. Destroying a
    // thread that was not joined would also terminate the program.
    releaser.join();
    // All three addresses must be in the returned list and in the cache. A refresh that ignored
    // the lock could have stored only the first.
    EXPECT_EQ(Addresses(devices), addresses);
    EXPECT_EQ(lines, (std::vector<std::string>{kClassicTimeout, kInterfaceTimeout}));
    EXPECT_EQ(Addresses(ScanCacheContents()), addresses) << "a merge is never seen in part";
}

// The exception must not reach the caller, print a line or spoil the other task's result.
TEST_F(ScanCoordinator, ThrowingDiscoveryEndsItsTaskSilently) {
    FakeDiscovery interfaces{{Record(u"00:00:00:00:00:01", u"interface")}};
    Discovery throwing = [](DeviceMap& devices) {
        // Added before the throw on purpose: a device already reported by a discovery that then
        // fails must appear neither in the result nor in the cache.
        devices[u"00:00:00:00:00:0C"] = Record(u"00:00:00:00:00:0C", u"lost");
        throw std::runtime_error("radio gone");
    };
    testing::internal::CaptureStderr();
    const DeviceList devices = ScanBluetoothDevicesWith(throwing, interfaces.AsDiscovery());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Addresses(devices), std::vector<std::string>{"00:00:00:00:00:01"});
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:01"});
}

TEST_F(ScanCoordinator, TwoStaleCallsBothScanAndTheLaterStoreWins) {
    // The first call's classic discovery ends only after the second call has refreshed the
    // cache, so the call that started first certainly stores last.
    std::atomic<int> classicRuns{0};
    std::promise<void> fastRefreshed;
    std::shared_future<void> fastHasRefreshed = fastRefreshed.get_future().share();
    Discovery classic = [&classicRuns, fastHasRefreshed](DeviceMap& devices) {
        // The counter decides the role of a run: the first one belongs to the slow call and waits,
        // the second to the fast call. Each reports its own address, so the lists show whose scan
        // they came from.
        const bool first = classicRuns++ == 0;
        if (first) {
            fastHasRefreshed.wait();
        }
        const std::u16string address = first ? u"00:00:00:00:00:0A" : u"00:00:00:00:00:0B";
        devices[address] = Record(address, first ? u"slow" : u"fast");
    };
    Discovery interfaces = [](DeviceMap& devices) {
        devices[u"00:00:00:00:00:01"] = Record(u"00:00:00:00:00:01", u"shared");
    };
    // Passed to the fast call only. The slow call refreshes the cache as well, and a second
    // set_value on the same promise would throw.
    const ScanCheckpointHook fastCheckpoint = [&fastRefreshed](ScanCheckpoint point) {
        if (point == ScanCheckpoint::CacheRefreshed) {
            fastRefreshed.set_value();
        }
    };
    DeviceList slowList;
    DeviceList fastList;
    std::thread slowCall([&] { slowList = ScanBluetoothDevicesWith(classic, interfaces); });
    // Once the first classic discovery runs, the first call has found the cache stale.
    while (classicRuns.load() == 0) {
        // Without this loop the call below could make the first classic run itself and then wait
        // for its own refresh.
        std::this_thread::yield();
    }
    fastList = ScanBluetoothDevicesWith(classic, interfaces, fastCheckpoint);
    slowCall.join();
    EXPECT_EQ(classicRuns.load(), 2) << "both calls found the cache stale";
    EXPECT_EQ(Addresses(slowList),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0A"}));
    EXPECT_EQ(Addresses(fastList),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0B"}));
    // The slow call stored last, so the cache holds 0A and not 0B: a refresh replaces the earlier
    // contents and does not add to them.
    EXPECT_EQ(Addresses(ScanCacheContents()),
              (std::vector<std::string>{"00:00:00:00:00:01", "00:00:00:00:00:0A"}));
}

TEST_F(ScanCoordinator, ReaderThatFoundTheCacheStaleScansEvenWhenAnotherCallRefreshedIt) {
    // Another call refreshes the cache after this reader found it stale and before its tasks
    // start: the reader still scans and reads what its own scan found.
    FakeDiscovery own{{Record(u"00:00:00:00:00:0A", u"own")}};
    FakeDiscovery other{{Record(u"00:00:00:00:00:0B", u"other")}};
    FakeDiscovery none;
    bool otherRefreshed = false;
    const ScanCheckpointHook checkpoint = [&](ScanCheckpoint point) {
        // The nested call gets no checkpoint, so it does not enter this hook again. It completes a
        // whole scan and refresh while the reader stands between its stale finding and the start
        // of its tasks.
        if (point == ScanCheckpoint::CacheFoundStale && !otherRefreshed) {
            otherRefreshed = true;
            ScanBluetoothDevicesWith(other.AsDiscovery(), none.AsDiscovery());
        }
    };
    const std::vector<std::string> read =
        ReadAddresses(own.AsDiscovery(), none.AsDiscovery(), checkpoint);
    ASSERT_TRUE(otherRefreshed);
    EXPECT_EQ(*own.runs, 1) << "the reader was served the other call's list";
    EXPECT_EQ(read, std::vector<std::string>{"00:00:00:00:00:0A"});
    // The reader's own refresh came after the nested one, so its device has replaced the other
    // call's in the cache.
    EXPECT_EQ(Addresses(ScanCacheContents()), std::vector<std::string>{"00:00:00:00:00:0A"});

    // Within the lifetime the next reader is served from the cache in place.
    EXPECT_EQ(ReadAddresses(other.AsDiscovery(), none.AsDiscovery()),
              std::vector<std::string>{"00:00:00:00:00:0A"});
    // The single run is the one from the nested call. The second reader was given the same
    // discovery but served from the cache, so the count did not move.
    EXPECT_EQ(*other.runs, 1);
}

}  // namespace
}  // namespace vireo
