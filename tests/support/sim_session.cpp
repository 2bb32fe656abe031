/*
 * Connects tests to the simulated platform and looks for leftovers around each one. The base
 * fixture waits for the probe workers before it resets the simulator, and again before it counts
 * open handles, so that no count is taken while a worker may still hold one. ExportTest adds the
 * clearing of the scan cache, list reports and scan settings.
 */
#include "sim_session.h"

#include <thread>

#include "inventory/scan_coordinator.h"
#include "inventory/scan_report_store.h"
#include "platform/console.h"
#include "platform/sim/sim_control.h"

namespace vireo::test {

void LoadScenario(const std::string& json) {
    char error[512] = {};
    ASSERT_EQ(SimLoadScenarioJson(json.c_str(), error, sizeof error), 1) << error;
}

nlohmann::json CallLog() {
    // The call without a buffer gives the length, NUL not counted; the second call fills one byte
    // more, which the resize drops.
    const int length = SimCallLogJson(nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SimCallLogJson(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return nlohmann::json::parse(text);
}

std::vector<nlohmann::json> CallsOf(const std::string& name) {
    std::vector<nlohmann::json> calls;
    for (const auto& entry : CallLog()) {
        // An entry without "call" reads as an empty name here instead of throwing.
        if (entry.value("call", "") == name) {
            calls.push_back(entry);
        }
    }
    return calls;
}

int OpenHandles(const char* kind) {
    return SimOpenHandleCount(kind);
}

void SleepUntil(std::chrono::steady_clock::time_point time) {
    while (std::chrono::steady_clock::now() < time) {
        std::this_thread::sleep_until(time);
    }
}

std::string Utf8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

void SimulatedPlatformTest::SetUp() {
    ASSERT_TRUE(WaitForProbeWorkers());
    SimReset();
}

void SimulatedPlatformTest::TearDown() {
    // A test that failed while holding the driver's answers must not leave its workers stuck.
    SimHoldSignalAnswers(0);
    // EXPECT rather than ASSERT from here on, so that one leak does not hide the others.
    EXPECT_TRUE(WaitForProbeWorkers()) << "a probe worker did not end";
    EXPECT_EQ(SimOpenHandleCount("radioFind"), 0) << "radio search left open";
    EXPECT_EQ(SimOpenHandleCount("radio"), 0) << "radio handle left open";
    EXPECT_EQ(SimOpenHandleCount("deviceFind"), 0) << "device search left open";
    EXPECT_EQ(SimOpenHandleCount("deviceInfoSet"), 0) << "device-information set left open";
    EXPECT_EQ(SimOpenHandleCount("heapBlock"), 0) << "heap block not freed";
    EXPECT_EQ(SimBadCloseCount(), 0) << "a handle was closed twice or with the wrong function";
}

void ExportTest::SetUp() {
    SimulatedPlatformTest::SetUp();
    ForgetScanCache();
    ForgetListReports();
}

void ExportTest::TearDown() {
    ForgetScanCache();
    ForgetListReports();
    // Default settings replace what a test chose, such as the 1 ms waits of
    // ScanWithBothWaitsRunningOut.
    SetScanSettings({});
    SimulatedPlatformTest::TearDown();
}

}  // namespace vireo::test
