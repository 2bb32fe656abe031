// GetScanReportJSON over BlueZ: in every failure scene a mocked bluetoothd can make, the report
// says what the console lines of the same scan say, with the reason a program acts on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bluez_test_fixture.h"
#include "inventory/scan_report_store.h"
#include "report_lines.h"
#include "scan_lines.h"
#include "vireo.h"

namespace vireo::test {
namespace {

using namespace std::chrono_literals;

// Paired and named, but every other field keeps the default of MockDevice. Name and alias are both
// set because AddDevice leaves an unset one out of the properties altogether.
MockDevice Keyboard() {
    MockDevice keyboard;
    keyboard.address = "00:1A:7D:0A:0B:0C";
    keyboard.name = keyboard.alias = "Keyboard";
    keyboard.classOfDevice = 0x002540;
    keyboard.paired = true;
    return keyboard;
}

// The states of the bus that Arrange can build. Scenes hold the value and not a running mock,
// since the parameters are made before any test's SetUp has run.
enum class Setting { kNoAdapter, kRefusingBus, kAdapterOff, kNoBluetoothd, kOneAdapter, kNoBus };

// One row of the table at the end of the file: Arrange builds `setting`, `run` scans and returns
// the console lines, and the remaining fields are what the report must then say.
struct Scene {
    const char* name;
    Setting setting;
    std::function<std::vector<std::string>()> run;
    const char* answer;
    const char* where;  // the outcome that names the reason, as a JSON pointer
    // Zero goes with the reason "ok": the outcome at `where` may be a success while `answer` still
    // tells of a scan that fell short, as in BothWaitsTimeOut.
    int code;
    const char* reason;
    // Lets gtest print the scene's name in a failure; without it gtest would dump the bytes of the
    // struct, pointers and std::function included.
    friend void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }
};

class BluezScanReport : public BluezTest, public ::testing::WithParamInterface<Scene> {
  protected:
    void SetUp() override {
        BluezTest::SetUp();
        ForgetListReports();
    }
    void TearDown() override {
        // The kNoBus setting leaves an address here that no mock will take away. In the other
        // settings the mock's destructor, run by BluezTest::TearDown, puts back the address it
        // found, so this line has to come before it.
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ForgetListReports();
        BluezTest::TearDown();
    }

    void Arrange(Setting setting) {
        switch (setting) {
            case Setting::kNoAdapter:
                StartMock();
                break;
            case Setting::kRefusingBus:
                StartMock(MockBluez::Bus::RefusingAccess);
                break;
            // The keyboard is known to the mock although its radio is off, so the scan has a
            // device to list beside the failed inquiry: the scene expects "partial", not
            // "no-adapter". The Powered property and the refusal of StartDiscovery are set
            // separately.
            case Setting::kAdapterOff: {
                StartMock();
                const std::string adapter = mock_->AddAdapter("hci0", "vireo-test");
                mock_->UpdateProperties(adapter, "org.bluez.Adapter1", {{"Powered", false}});
                mock_->FailAdapterMethod("hci0", "StartDiscovery", "org.bluez.Error.NotReady");
                mock_->AddDevice(Keyboard());
                break;
            }
            case Setting::kNoBluetoothd:
                StartMock(MockBluez::Bus::WithoutBluez);
                break;
            case Setting::kOneAdapter:
                StartMock();
                mock_->AddAdapter("hci0", "vireo-test");
                mock_->AddDevice(Keyboard());
                break;
            case Setting::kNoBus:
                StartMock(MockBluez::Bus::WithoutBluez);
                // The mock goes before the address is set, because its destructor restores or
                // unsets the same variable and would undo the setenv. What remains is an address
                // with nobody listening.
                mock_.reset();
                setenv("DBUS_SYSTEM_BUS_ADDRESS", AbsentBusAddress().c_str(), 1);
                break;
        }
    }
};

nlohmann::json Report() {
    return ParsedScanReport(GetScanReportJSON());
}

TEST_P(BluezScanReport, SaysWhatTheConsoleLinesSay) {
    const Scene& scene = GetParam();
    Arrange(scene.setting);
    const std::vector<std::string> lines = scene.run();
    const nlohmann::json report = Report();
    ExpectReportAgreesWithLines(report, lines);
    EXPECT_EQ(report["source"], "scan");
    EXPECT_EQ(report["answer"], scene.answer) << report.dump(1);
    // at() throws when the pointer leads nowhere, so a report that lacks the outcome fails here
    // instead of comparing against a null value.
    const nlohmann::json& outcome = report.at(nlohmann::json::json_pointer(scene.where));
    EXPECT_EQ(outcome["code"], scene.code) << outcome.dump();
    EXPECT_EQ(outcome["reason"], scene.reason) << outcome.dump();
    if (scene.code == 1062) {
        // Said as BlueZ has it, not as Windows would.
        EXPECT_NE(outcome["message"].get<std::string>().find(
                      "bluetoothd is not running on the system bus (1062)"),
                  std::string::npos)
            << outcome.dump();
    }
}

// A list served from the cache: no line, and the report of the scan that filled the cache.
TEST_F(BluezScanReport, CacheHitReportsTheScanThatFilledTheCache) {
    // A scene with a failure is used on purpose: the cached report has to keep the reason of the
    // failed inquiry, not just the list of devices.
    Arrange(Setting::kAdapterOff);
    const std::vector<std::string> lines = CountDevices();
    const nlohmann::json scanned = Report();
    // The fixture's cache lifetime of one hour makes this second count a hit however slowly the
    // test runs.
    EXPECT_TRUE(CountDevices().empty()) << "a cache hit writes no line";
    const nlohmann::json served = Report();
    EXPECT_EQ(served["source"], "cache");
    EXPECT_GE(served["cacheAgeMs"], 0);
    ExpectReportAgreesWithLines(served, lines);
    // The same start time shows that the cached answer carries the first scan's report and that no
    // new scan was made.
    EXPECT_EQ(served["scanStartedAt"], scanned["scanStartedAt"]);
    EXPECT_EQ(served["radios"][0]["inquiry"]["reason"], "adapter-off");
    EXPECT_EQ(served["radios"][0]["name"], "vireo-test");
}

// Each row gives name, setting, run, answer, where, code and reason, in the order of Scene's
// fields. NoBus and InterfaceClassFails both expect 1062, but look for it at different places in
// the report. The lambda at the end turns the scene's name into the test's name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Bluez, BluezScanReport,
    ::testing::Values(Scene{"NoRadio", Setting::kNoAdapter, CountDevices, "no-adapter",
                            "/radioSearch", 259, "no-adapter"},
                      Scene{"RadioSearchFails", Setting::kRefusingBus, CountDevices, "no-adapter",
                            "/radioSearch", 5, "access-denied"},
                      Scene{"InquiryFailsWith21", Setting::kAdapterOff, CountDevices, "partial",
                            "/radios/0/inquiry", 21, "adapter-off"},
                      Scene{"InterfaceClassFails", Setting::kNoBluetoothd, CountDevices,
                            "no-adapter", "/interfaceClasses/1/outcome", 1062, "stack-not-running"},
                      Scene{"BothWaitsTimeOut", Setting::kOneAdapter,
                            [] { return ScanWithBothWaitsRunningOut(1h, 1h); }, "timed-out",
                            "/radioSearch", 0, "ok"},
                      Scene{"NoBus", Setting::kNoBus, CountDevices, "no-adapter", "/radioSearch",
                            1062, "stack-not-running"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace vireo::test
