/*
 * Sets up and takes down the state that BlueZ tests share, with a wait function that replaces the
 * backend's timed inquiry. The wait records the inquiry in one process-wide gate and runs the
 * action a test left there, so a test can change the mock in mid-discovery. SetUp clears the gate,
 * the cache and the stuck-bus mark but starts no mock; a test calls StartMock itself. TearDown
 * lets probe workers finish before it counts open handles, and drops the mock last.
 */
#include "bluez_test_fixture.h"

#include "classic/classic_enumeration.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"
#include "platform/bluez/bluez_handles.h"
#include "platform/bluez/bluez_objects.h"
#include "probe_workers.h"
#include "schema_check.h"
#include "vireo.h"

namespace vireo::test {
namespace {

struct InquiryGate {
    std::mutex mutex;
    std::vector<Inquiry> run;
    std::function<void(const std::string&)> action;
};

InquiryGate& Gate() {
    static InquiryGate gate;
    return gate;
}

// The action is copied under the lock and called after it is released, so it may itself call
// InquiriesRun or WhileDiscovering, which take the same non-recursive mutex.
void GatedWait(std::chrono::nanoseconds wait, const std::string& adapterPath) {
    std::function<void(const std::string&)> action;
    {
        std::lock_guard lock(Gate().mutex);
        Gate().run.push_back({adapterPath, wait});
        action = Gate().action;
    }
    if (action) {
        // Calls on the mock throw when they fail. Caught here, such an error becomes a test
        // failure instead of unwinding through the backend's scan.
        try {
            action(adapterPath);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "while discovering: " << error.what();
        }
    }
}

}  // namespace

std::vector<Inquiry> InquiriesRun() {
    std::lock_guard lock(Gate().mutex);
    return Gate().run;
}

void WhileDiscovering(std::function<void(const std::string&)> action) {
    std::lock_guard lock(Gate().mutex);
    Gate().action = std::move(action);
}

void BluezTest::SetUp() {
    {
        std::lock_guard lock(Gate().mutex);
        Gate().run.clear();
        Gate().action = nullptr;
    }
    bluez::SetInquiryWait(&GatedWait);
    bluez::ForgetStuckBus();
    // The cache serves the whole test and holds every record a scan found: no outcome here
    // depends on how long the mock takes to answer.
    ScanSettings settings;
    settings.cacheLifetime = std::chrono::hours(1);
    settings.classicWait = std::chrono::hours(1);
    settings.interfaceWait = std::chrono::hours(1);
    SetScanSettings(settings);
    ForgetScanCache();
}

void BluezTest::StartMock(MockBluez::Bus bus) {
    // The old mock must be gone before the new one is built. Assigning alone would build the new
    // one first, and the old one's destructor would then overwrite the new bus address.
    mock_.reset();
    mock_ = std::make_unique<MockBluez>(bus);
}

void BluezTest::TearDown() {
    // A worker asks the mock once and ends; a minute is only the limit for a hung one.
    EXPECT_TRUE(WaitForProbeWorkers(std::chrono::minutes(1))) << "a probe worker did not end";
    ForgetScanCache();
    EXPECT_EQ(bluez::OpenHandleCount(bluez::HandleKind::RadioFind), 0u) << "radio search left open";
    EXPECT_EQ(bluez::OpenHandleCount(bluez::HandleKind::Radio), 0u) << "radio handle left open";
    EXPECT_EQ(bluez::OpenHandleCount(bluez::HandleKind::DeviceFind), 0u)
        << "device search left open";
    EXPECT_EQ(bluez::OpenHandleCount(bluez::HandleKind::DeviceInfoSet), 0u) << "set left open";
    EXPECT_EQ(bluez::OpenHandleCount(bluez::HandleKind::HeapBlock), 0u) << "heap block not freed";
    WhileDiscovering(nullptr);
    bluez::SetInquiryWait(nullptr);
    bluez::ForgetStuckBus();
    SetScanSettings(ScanSettings{});
    mock_.reset();
}

void ScanWithoutProbeDeadline() {
    // The classic half gets an hour, which no test reaches, in place of its deadline.
    ScanBluetoothDevicesWith(
        [](DeviceMap& devices) { ScanClassicDevices(devices, std::chrono::hours(1)); },
        [](DeviceMap& devices) { ScanBleInterfaces(devices); });
}

nlohmann::json DevicesDocument() {
    const char* text = GetDevicesJSON();
    EXPECT_NE(text, nullptr);
    if (text != nullptr) {
        KeepForSchemaCheck(text);
    }
    // A null answer is parsed as the text "null", so the caller gets a JSON null and recorded
    // failures rather than a crash on the pointer.
    nlohmann::json document = nlohmann::json::parse(text != nullptr ? text : "null");
    EXPECT_TRUE(document.is_array()) << text;
    return document;
}

}  // namespace vireo::test
