// GetScanReportJSON over the simulator: in every failure scene the report says what the console
// lines of the same scan say, with the reason a program acts on; and each thread is told of the
// list it received itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classic/signal_probe.h"
#include "inventory/scan_report_store.h"
#include "platform/sim/sim_control.h"
#include "report_lines.h"
#include "scan_lines.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

using namespace std::chrono_literals;
using test::CountDevices;
using test::LoadScenario;
using test::ParsedScanReport;

nlohmann::json Report() {
    return ParsedScanReport(GetScanReportJSON());
}

const std::string kKnownDevice =
    R"({"address": "00:1A:7D:0A:0B:0C", "name": "Headset", "classOfDevice": "0x240404",
        "remembered": true})";
const std::string kOneRadio = R"({"address": "00:1A:7D:DA:71:13", "name": "Desk radio",
                                  "known": [)" +
                              kKnownDevice + R"(]})";
const std::string kLeInterface =
    R"({"devicePath": "\\\\?\\bthle#tag", "friendlyName": "Tag",
        "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]})";

struct Scene {
    const char* name;
    std::string scenario;
    std::function<std::vector<std::string>()> run;  // the lines of the scan behind the report
    const char* answer;
    const char* where;  // the outcome that names the reason, as a JSON pointer
    int code;
    const char* reason;
    friend void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }
};

std::vector<Scene> Scenes() {
    const std::string radioWithLe = R"("radios": [)" + kOneRadio +
                                    R"(], "interfaces": {"bluetoothLe": [)" + kLeInterface + "]}";
    return {
        {"FullAnswer", "{" + radioWithLe + "}", CountDevices, "full", "/radioSearch", 0, "ok"},
        {"NoRadio", "{}", CountDevices, "no-adapter", "/radioSearch", 259, "no-adapter"},
        {"RadioSearchFails", R"({"radioSearchError": 5})", CountDevices, "no-adapter",
         "/radioSearch", 5, "access-denied"},
        {"InquiryFailsWith21",
         R"({"radios": [{"address": "00:1A:7D:DA:71:13", "known": [)" + kKnownDevice +
             R"(], "inquiry": {"devices": [], "error": 21}}]})",
         CountDevices, "partial", "/radios/0/inquiry", 21, "adapter-off"},
        {"InterfaceClassFails",
         R"({"radios": [)" + kOneRadio +
             R"(], "interfaces": {"bluetoothLe": {"openError": 5, "interfaces": []}}})",
         CountDevices, "partial", "/interfaceClasses/1/outcome", 5, "access-denied"},
        {"BothWaitsTimeOut", "{" + radioWithLe + "}",
         [] { return test::ScanWithBothWaitsRunningOut(30s, kProbeWaitLimit); }, "timed-out",
         "/radioSearch", 0, "ok"},
        {"NoBus",
         R"({"radioSearchError": 1062, "interfaces": {"bluetooth": {"openError": 1062,
             "interfaces": []}, "bluetoothLe": {"openError": 1062, "interfaces": []}}})",
         CountDevices, "no-adapter", "/radioSearch", 1062, "stack-not-running"},
    };
}

class ScanReportScene : public test::ExportTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(ScanReportScene, SaysWhatTheConsoleLinesSay) {
    const Scene& scene = GetParam();
    if (std::string(scene.where).find("interfaceClasses") != std::string::npos &&
        !SimSetupApiIsSimulated()) {
        GTEST_SKIP() << "Wine's own setup API answers here: no class fails on the scenario's word";
    }
    LoadScenario(scene.scenario);
    const std::vector<std::string> lines = scene.run();
    const nlohmann::json report = Report();
    test::ExpectReportAgreesWithLines(report, lines);
    EXPECT_EQ(report["list"], "calling-thread");
    EXPECT_EQ(report["source"], "scan");
    EXPECT_EQ(report["answer"], scene.answer) << report.dump(1);
    const nlohmann::json& outcome = report.at(nlohmann::json::json_pointer(scene.where));
    EXPECT_EQ(outcome["code"], scene.code) << outcome.dump();
    EXPECT_EQ(outcome["reason"], scene.reason) << outcome.dump();
    if (scene.code != 0 && std::string(scene.answer) == "no-adapter") {
        // The answer's own sentence is the one that names the reason.
        EXPECT_EQ(report["message"], outcome["message"]);
    }
}

// The list of a cache hit came from an earlier scan: the report says so, with that scan's
// outcomes, while the call itself writes no line. (A scan that found nothing, or whose tasks were
// both held past the refresh, leaves nothing in the cache to serve.)
class ScanReportCacheHit : public ScanReportScene {};

TEST_P(ScanReportCacheHit, ReportsTheScanThatFilledTheCache) {
    const Scene& scene = GetParam();
    LoadScenario(scene.scenario);
    const std::vector<std::string> lines = scene.run();
    const nlohmann::json scanned = Report();
    EXPECT_TRUE(CountDevices().empty()) << "a cache hit writes no line";
    nlohmann::json served = Report();
    EXPECT_EQ(served["source"], "cache");
    EXPECT_GE(served["cacheAgeMs"], 0);
    test::ExpectReportAgreesWithLines(served, lines);
    EXPECT_EQ(served["scanStartedAt"], scanned["scanStartedAt"]);
    EXPECT_EQ(served["answer"], scanned["answer"]);
}

std::vector<Scene> CacheableScenes() {
    std::vector<Scene> kept;
    for (const Scene& scene : Scenes()) {
        const std::string answer = scene.answer;
        if (answer != "no-adapter" && answer != "timed-out") {
            kept.push_back(scene);
        }
    }
    return kept;
}

INSTANTIATE_TEST_SUITE_P(Simulator, ScanReportScene, ::testing::ValuesIn(Scenes()),
                         [](const auto& instance) { return std::string(instance.param.name); });
INSTANTIATE_TEST_SUITE_P(Simulator, ScanReportCacheHit, ::testing::ValuesIn(CacheableScenes()),
                         [](const auto& instance) { return std::string(instance.param.name); });

class ScanReport : public test::ExportTest {};

TEST_F(ScanReport, BeforeAnyListThereIsNone) {
    const nlohmann::json report = Report();
    EXPECT_EQ(report["list"], "none");
    EXPECT_EQ(report["answer"], "none");
    EXPECT_EQ(report["source"], "none");
    EXPECT_TRUE(report["radioSearch"].is_null());
}

// Each thread is told of the list it received, whatever other threads received since; a thread
// that received none is told of the process's last list, and the report says whose it is.
TEST_F(ScanReport, EachThreadIsToldOfItsOwnList) {
    LoadScenario("{}");
    nlohmann::json first;
    std::thread([&first] {
        CountDevices();
        LoadScenario(R"({"radios": [)" + kOneRadio + "]}");
        std::thread([] { CountDevices(); }).join();
        first = Report();
    }).join();
    EXPECT_EQ(first["list"], "calling-thread");
    EXPECT_EQ(first["answer"], "no-adapter");

    const nlohmann::json bystander = Report();
    EXPECT_EQ(bystander["list"], "other-thread");
    EXPECT_EQ(bystander["deviceCount"], 1);
    EXPECT_EQ(bystander["radios"][0]["name"], "Desk radio");
    EXPECT_EQ(bystander["radios"][0]["address"], "00:1A:7D:DA:71:13");
}

// Every export that hands out the list makes its report the calling thread's.
TEST_F(ScanReport, EveryDeviceExportLeavesItsReport) {
    LoadScenario(R"({"radios": [)" + kOneRadio + "]}");
    const std::vector<std::function<void()>> exports = {
        [] { GetDeviceCount(); },
        [] {
            vireo_char name[8];
            GetDeviceInfo(0, name, 8, nullptr, 0, nullptr);
        },
        [] { SearchBluetoothDevices(); },
        [] { GetDevicesJSON(); },
    };
    for (std::size_t i = 0; i < exports.size(); ++i) {
        ForgetListReports();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        exports[i]();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const nlohmann::json report = Report();
        EXPECT_EQ(report["list"], "calling-thread") << "export " << i;
        EXPECT_EQ(report["deviceCount"], 1) << "export " << i;
        EXPECT_EQ(report["source"], i == 0 ? "scan" : "cache") << "export " << i;
    }
}

// The text stays where it is until the next call, from any thread, and is never null.
TEST_F(ScanReport, TextStaysValidUntilTheNextCall) {
    const char* first = GetScanReportJSON();
    const std::string copy = first;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), copy);
    EXPECT_EQ(std::string(GetScanReportJSON()), copy);
}

}  // namespace
}  // namespace vireo
