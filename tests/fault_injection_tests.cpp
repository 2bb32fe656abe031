// Every platform call that a full run of the exports makes is made to fail in turn, with the
// platform's own error code for that call. After each run nothing may be left open, the console
// may show only the lines of the failure path, and every answer must still be sound: the list
// may shrink, but never hold a record that the platform did not report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "console_texts.h"
#include "interfaces/interface_classes.h"
#include "inventory/scan_coordinator.h"
#include "platform/platform_contract.h"
#include "platform/sim/sim_control.h"
#include "schema_check.h"
#include "sim_session.h"
#include "vireo.h"

namespace vireo {
namespace {

using test::LoadScenario;
using test::SplitLines;

// Two radios (the second knows no device, so its known-devices search fails on its own), a
// connected device whose signal the driver measures, a device both searches find, and three
// device interfaces, one of them without a friendly name.
const char* const kScenario = R"json({
  "radios": [
    {"address": "00:1A:7D:DA:71:13", "name": "Intel(R) Wireless Bluetooth(R)",
     "known": [
       {"address": "00:1F:20:3C:4D:5E", "name": "Logitech MX Keys", "classOfDevice": "0x002540",
        "authenticated": true, "remembered": true, "connected": true},
       {"address": "00:1A:7D:0A:0B:0C", "name": "Galaxy Buds2 Pro", "classOfDevice": "0x240404",
        "remembered": true}],
     "inquiry": [
       {"address": "00:03:93:12:34:56", "name": "张伟的 iPhone", "classOfDevice": "0x5A020C"},
       {"address": "00:1F:20:3C:4D:5E", "name": "Logitech MX Keys", "classOfDevice": "0x002540",
        "connected": true}],
     "signal": [{"device": "00:1F:20:3C:4D:5E", "byte": 196}]},
    {"address": "00:25:56:AB:CD:EF", "name": "USB 蓝牙适配器",
     "known": [],
     "inquiry": [{"address": "00:25:56:11:22:33", "name": "SRS-XB13", "classOfDevice": "0x240414"}]}
  ],
  "interfaces": {
    "bluetooth": [
      {"devicePath": "\\\\?\\bthenum#dev_1", "friendlyName": "SRS-XB13 Stereo",
       "description": "SRS-XB13 Stereo", "hardwareIds": ["BTHENUM\\Dev_443311562500", "BTHENUM\\GENERIC"]}],
    "bluetoothLe": [
      {"devicePath": "\\\\?\\bthledevice#heart", "friendlyName": "Polar H10",
       "description": "Polar H10", "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]},
      {"devicePath": "\\\\?\\bthledevice#tag", "friendlyName": "", "description": "Tile Mate",
       "hardwareIds": ["BTHLEDevice\\{0000180f-0000-1000-8000-00805f9b34fb}&C4F1D2E3A4B5"]}]
  }
})json";

using test::kClassOpenFailed;
using test::kInquirySearchFailed;
using test::kInterfaceCountAfter;
using test::kInterfaceCountBefore;
using test::kKnownSearchFailed;
using test::kListingCountAfter;
using test::kListingCountBefore;
using test::kListingStart;
using test::kNoInterface;
using test::kNoRadio;
using test::kRadioCountAfter;
using test::kRadioCountBefore;
using test::kRadioFound;

// Calls whose failure the platform never reports to this library's code paths in a way it acts
// on: the heap's free and the console code pages.
const std::set<std::string> kNotFailed = {"HeapFree", "SetConsoleOutputCP", "SetConsoleCP"};

// Every kind of call that must be among those failed. The Bluetooth functions are always the
// simulator's; the others only where it stands for the whole platform (on Windows they are the
// system's own, under Wine Wine's), which the undisturbed run shows.
const std::set<std::string> kBluetoothCalls = {
    "BluetoothFindFirstRadio", "BluetoothFindNextRadio",   "BluetoothFindRadioClose",
    "BluetoothGetRadioInfo",   "BluetoothFindFirstDevice", "BluetoothFindNextDevice",
    "BluetoothFindDeviceClose"};
const std::set<std::string> kOtherPlatformCalls = {"CloseHandle",
                                                   "DeviceIoControl",
                                                   "SetupDiGetClassDevsW",
                                                   "SetupDiEnumDeviceInterfaces",
                                                   "SetupDiGetDeviceInterfaceDetailW",
                                                   "SetupDiGetDeviceRegistryPropertyW",
                                                   "SetupDiDestroyDeviceInfoList",
                                                   "HeapAlloc",
                                                   "WideCharToMultiByte"};

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// `prefix`, a decimal number, `suffix`.
bool IsCountLine(const std::string& line, const std::string& prefix, const std::string& suffix) {
    return line.starts_with(prefix) && line.ends_with(suffix) &&
           line.size() > prefix.size() + suffix.size() &&
           IsNumber(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
}

struct Listed {
    std::string name;
    std::string address;
    std::string paired;
};

struct RunResult {
    std::vector<std::string> errorLines;
    std::vector<std::string> outputLines;
    int count = 0;
    std::vector<Listed> infos;
    nlohmann::json document;
    std::map<std::string, int> calls;
};

std::string Utf8Of(const vireo_char* text) {
    std::u16string wide;
    for (; *text != 0; ++text) {
        wide.push_back(static_cast<char16_t>(*text));
    }
    return test::Utf8(wide);
}

// One full run of the exports that report devices, from an empty cache.
RunResult RunExports() {
    RunResult result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SearchBluetoothDevices();
    result.count = GetDeviceCount();
    for (std::int32_t i = 0; i < result.count; ++i) {
        vireo_char name[256] = {};
        vireo_char address[32] = {};
        bool paired = false;
        GetDeviceInfo(i, name, 256, address, 32, &paired);
        result.infos.push_back({Utf8Of(name), Utf8Of(address), paired ? "是" : "否"});
    }
    const std::string document = GetDevicesJSON();
    test::KeepForSchemaCheck(document);
    result.errorLines = SplitLines(testing::internal::GetCapturedStderr());
    result.outputLines = SplitLines(testing::internal::GetCapturedStdout());
    result.document = nlohmann::json::parse(document, nullptr, false);
    for (const auto& entry : test::CallLog()) {
        ++result.calls[entry.value("call", "")];
    }
    return result;
}

// "名称: N, 地址: A, 已配对: 是" split into its three values.
bool ParseListingLine(const std::string& line, Listed& listed) {
    const std::string nameLabel = "名称: ";
    const std::string addressLabel = ", 地址: ";
    const std::string pairedLabel = ", 已配对: ";
    const std::size_t addressAt = line.rfind(addressLabel);
    const std::size_t pairedAt = line.rfind(pairedLabel);
    if (!line.starts_with(nameLabel) || addressAt == std::string::npos ||
        pairedAt == std::string::npos || pairedAt < addressAt) {
        return false;
    }
    listed.name = line.substr(nameLabel.size(), addressAt - nameLabel.size());
    listed.address =
        line.substr(addressAt + addressLabel.size(), pairedAt - addressAt - addressLabel.size());
    listed.paired = line.substr(pairedAt + pairedLabel.size());
    return true;
}

class FaultInjection : public test::ExportTest {
  protected:
    RunResult Run(const std::string& failingCall, int occurrence) {
        ForgetScanCache();
        LoadScenario(kScenario);
        if (!failingCall.empty()) {
            EXPECT_EQ(SimFailNthCallOf(failingCall.c_str(), occurrence, 0), 1) << failingCall;
        }
        RunResult result = RunExports();
        EXPECT_TRUE(test::WaitForProbeWorkers());
        EXPECT_EQ(SimOpenHandleCount(nullptr), 0) << "a handle, set or heap block was left open";
        EXPECT_EQ(SimBadCloseCount(), 0) << "a handle was closed twice or with the wrong function";
        return result;
    }
};

// What a sound answer holds: records of the undisturbed run, some perhaps missing, with a text
// that could not be converted (or a name that could not be read) replaced as the library does.
void ExpectSoundAnswers(const RunResult& run, const RunResult& baseline,
                        const std::string& failingCall, unsigned code) {
    const std::string codeText = std::to_string(code);
    std::map<std::string, Listed> known;
    for (const Listed& listed : baseline.infos) {
        known[listed.address] = listed;
    }
    const std::set<std::string> baselineErrors(baseline.errorLines.begin(),
                                               baseline.errorLines.end());

    // The standard error stream: the lines of the undisturbed run, count lines with other
    // numbers, and failure lines with the injected code; never a time-out or an exception.
    int interfaceLines = 0;
    for (const std::string& line : run.errorLines) {
        const bool interfaceLine =
            IsCountLine(line, kInterfaceCountBefore, kInterfaceCountAfter) ||
            line == kNoInterface || line == kClassOpenFailed + codeText ||
            (baselineErrors.count(line) != 0 && line.starts_with(kClassOpenFailed));
        interfaceLines += interfaceLine ? 1 : 0;
        const bool allowed = baselineErrors.count(line) != 0 || interfaceLine ||
                             IsCountLine(line, kRadioCountBefore, kRadioCountAfter) ||
                             IsCountLine(line, kRadioFound, "") || line == kNoRadio + codeText ||
                             line == kKnownSearchFailed + codeText ||
                             line == kInquirySearchFailed + codeText;
        EXPECT_TRUE(allowed) << "unexpected line on standard error: " << line;
    }
    EXPECT_EQ(interfaceLines, static_cast<int>(kInterfaceClassCount))
        << "the interface discovery writes one line per class";

    const auto hasLine = [&](const std::string& expected) {
        return std::find(run.errorLines.begin(), run.errorLines.end(), expected) !=
               run.errorLines.end();
    };
    if (failingCall == "BluetoothFindFirstRadio" && hasLine(kNoRadio + codeText)) {
        for (const std::string& line : run.errorLines) {
            EXPECT_FALSE(line.starts_with(kRadioFound) || line.starts_with(kRadioCountBefore))
                << "the classic discovery went on without a radio: " << line;
        }
    }
    if (failingCall == "SetupDiGetClassDevsW") {
        EXPECT_TRUE(hasLine(kClassOpenFailed + codeText));
    }

    // The listing: its count line, then exactly that many records of the undisturbed run.
    ASSERT_GE(run.outputLines.size(), 2u);
    EXPECT_EQ(run.outputLines[0], kListingStart);
    ASSERT_TRUE(IsCountLine(run.outputLines[1], kListingCountBefore, kListingCountAfter))
        << run.outputLines[1];
    const std::string listedCount = run.outputLines[1].substr(
        kListingCountBefore.size(),
        run.outputLines[1].size() - kListingCountBefore.size() - kListingCountAfter.size());
    ASSERT_EQ(run.outputLines.size(), 2u + std::stoul(listedCount));
    EXPECT_EQ(run.count, static_cast<int>(std::stoul(listedCount)))
        << "the count served from the cache differs from the listing";
    EXPECT_LE(run.count, baseline.count);

    std::vector<Listed> listing;
    for (std::size_t i = 2; i < run.outputLines.size(); ++i) {
        Listed listed;
        ASSERT_TRUE(ParseListingLine(run.outputLines[i], listed)) << run.outputLines[i];
        listing.push_back(listed);
    }
    ASSERT_EQ(run.infos.size(), listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const Listed& listed = listing[i];
        const auto original = known.find(listed.address);
        ASSERT_NE(original, known.end())
            << "a device that the platform did not report: " << listed.address;
        EXPECT_TRUE(listed.name == original->second.name || listed.name == "Unknown BT Device")
            << listed.name;
        // The paired state may differ: a device that only a later search yields is recorded as
        // that search reports it.
        EXPECT_EQ(run.infos[i].name, listed.name);
        EXPECT_EQ(run.infos[i].address, listed.address);
        EXPECT_EQ(run.infos[i].paired, listed.paired);
    }

    // The document: well formed, the same devices in the same order, then adapters of the
    // undisturbed run; a text that could not be converted is empty, a device's name "unknown".
    ASSERT_TRUE(run.document.is_array()) << "the document does not parse";
    std::set<std::string> baselineAdapters;
    for (const auto& object : baseline.document) {
        if (object.contains("isLocalAdapter")) {
            baselineAdapters.insert(object["address"].get<std::string>());
        }
    }
    std::size_t device = 0;
    bool adapters = false;
    for (const auto& object : run.document) {
        ASSERT_TRUE(object.is_object());
        if (object.contains("isLocalAdapter")) {
            adapters = true;
            const std::string address = object["address"].get<std::string>();
            EXPECT_TRUE(address.empty() || baselineAdapters.count(address) != 0) << address;
            continue;
        }
        ASSERT_FALSE(adapters) << "a device after the adapters";
        ASSERT_LT(device, listing.size()) << "more devices in the document than in the list";
        const std::string address = object["address"].get<std::string>();
        const std::string name = object["name"].get<std::string>();
        EXPECT_TRUE(address.empty() || address == listing[device].address) << address;
        EXPECT_TRUE(name == "unknown" || name == listing[device].name) << name;
        ++device;
    }
    EXPECT_EQ(device, listing.size());
}

TEST_F(FaultInjection, EveryPlatformCallFailingInTurnLeavesASoundAnswerAndNothingOpen) {
    const RunResult baseline = Run("", 0);
    ASSERT_EQ(baseline.count, 7) << "the undisturbed run must find every device";
    ASSERT_TRUE(baseline.document.is_array());
    ASSERT_EQ(baseline.document.size(), 9u);

    std::set<std::string> failed;
    int runs = 0;
    for (const auto& [call, count] : baseline.calls) {
        if (kNotFailed.count(call) != 0) {
            continue;
        }
        const unsigned code = SimPlatformFailureCode(call.c_str());
        for (int occurrence = 1; occurrence <= count; ++occurrence) {
            SCOPED_TRACE(call + " #" + std::to_string(occurrence) + " fails with " +
                         std::to_string(code));
            const RunResult run = Run(call, occurrence);
            // The calls before it are those of the undisturbed run, so the armed call is made.
            EXPECT_GE(run.calls.count(call) != 0 ? run.calls.at(call) : 0, occurrence)
                << "the failing call was never made";
            ++runs;
            failed.insert(call);
            ExpectSoundAnswers(run, baseline, call, code);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    for (const std::string& call : kBluetoothCalls) {
        EXPECT_EQ(failed.count(call), 1u) << call << " was never made to fail";
    }
    const bool wholePlatformSimulated = baseline.calls.count("HeapAlloc") != 0;
    for (const std::string& call : kOtherPlatformCalls) {
        if (wholePlatformSimulated) {
            EXPECT_EQ(failed.count(call), 1u) << call << " was never made to fail";
        }
    }
    std::printf("[ fault    ] %d runs, each with one of %zu kinds of call failing\n", runs,
                failed.size());
}

// The contract names every call that a full run makes, and every call it says can fail is among
// those failed in turn above.
TEST_F(FaultInjection, TheContractNamesEveryCallAndEveryFailableCallIsFailed) {
    const RunResult baseline = Run("", 0);
    std::set<std::string> named;
    for (const PlatformCall& call : kPlatformCalls) {
        named.insert(std::string(call.name));
        if (call.systemFailure != 0) {
            const std::string name(call.name);
            EXPECT_TRUE(kBluetoothCalls.count(name) + kOtherPlatformCalls.count(name) == 1) << name;
        }
    }
    for (const auto& [call, count] : baseline.calls) {
        EXPECT_EQ(named.count(call), 1u) << call << " is made but not in the contract";
    }
}

// The injected code is the one the platform reports for that call, and it reaches the console
// where the library reports it.
TEST_F(FaultInjection, AFailedCallReportsThePlatformsOwnCode) {
    struct Case {
        const char* call;
        int occurrence;
        std::string expectedLine;
    };
    const std::vector<Case> cases = {
        {"BluetoothFindFirstRadio", 1, kNoRadio + "259"},
        {"BluetoothFindFirstDevice", 1, kKnownSearchFailed + "259"},
        {"BluetoothFindFirstDevice", 2, kInquirySearchFailed + "259"},
        {"SetupDiGetClassDevsW", 2, kClassOpenFailed + "8"},
        {"SetupDiEnumDeviceInterfaces", 1, kNoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
        const RunResult run = Run(c.call, c.occurrence);
        if (run.calls.count(c.call) == 0) {
            continue;  // the system's own function here, not the simulator's
        }
        EXPECT_NE(std::find(run.errorLines.begin(), run.errorLines.end(), c.expectedLine),
                  run.errorLines.end());
    }
}

}  // namespace
}  // namespace vireo
