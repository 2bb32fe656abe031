// A scenario's faults: each fires with the code it names, or else with the code that the
// platform itself reports for that call, the same code that the control call gives a test; and a
// fault that could never fire is refused when the scenario is loaded.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/sim/sim_control.h"
#include "sim_session.h"

namespace vireo {
namespace {

using test::LoadScenario;

// Two radios that know a device each, and a driver that answers every signal request: without a
// fault every probe below succeeds.
const std::string kRadio = R"({"known": [{"address": "00:1A:7D:0A:0B:0C", "remembered": true}],
                               "signalDefault": {"byte": 200}})";
const std::string kTwoRadios = R"("radios": [)" + kRadio + "," + kRadio + "]";

// Opens the radio search and the first radio, and closes both again on the way out.
struct FirstRadio {
    BLUETOOTH_FIND_RADIO_PARAMS params{sizeof(BLUETOOTH_FIND_RADIO_PARAMS)};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND find = BluetoothFindFirstRadio(&params, &radio);
    DWORD error = find == nullptr ? GetLastError() : 0;
    FirstRadio() = default;
    FirstRadio(const FirstRadio&) = delete;
    FirstRadio& operator=(const FirstRadio&) = delete;
    ~FirstRadio() {
        if (find != nullptr) {
            CloseHandle(radio);
            BluetoothFindRadioClose(find);
        }
    }
};

// The error code of the probed call's first occurrence, or 0 when it succeeds.
using Probe = std::function<DWORD()>;

DWORD RadioSearch() {
    return FirstRadio().error;
}

DWORD NextRadio() {
    FirstRadio first;
    HANDLE radio = nullptr;
    if (!BluetoothFindNextRadio(first.find, &radio)) {
        return GetLastError();
    }
    CloseHandle(radio);
    return 0;
}

DWORD RadioInfo() {
    FirstRadio first;
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof(info);
    return BluetoothGetRadioInfo(first.radio, &info);
}

DWORD DeviceSearch() {
    FirstRadio first;
    BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
    params.dwSize = sizeof(params);
    params.fReturnRemembered = TRUE;
    params.hRadio = first.radio;
    BLUETOOTH_DEVICE_INFO device{};
    device.dwSize = sizeof(device);
    const HBLUETOOTH_DEVICE_FIND find = BluetoothFindFirstDevice(&params, &device);
    if (find == nullptr) {
        return GetLastError();
    }
    BluetoothFindDeviceClose(find);
    return 0;
}

DWORD SignalRequest() {
    FirstRadio first;
    unsigned char address[8] = {0x0C, 0x0B, 0x0A, 0x7D, 0x1A, 0x00};
    unsigned char answer = 0;
    DWORD returned = 0;
    constexpr DWORD kSignalRequest = 0x0041109C;
    if (!DeviceIoControl(first.radio, kSignalRequest, address, sizeof address, &answer,
                         sizeof answer, &returned, nullptr)) {
        return GetLastError();
    }
    return 0;
}

DWORD ClassOpen() {
    const GUID bluetooth = {
        0xE0CBF06C, 0xCD8B, 0x4647, {0xBB, 0x8A, 0x26, 0x3B, 0x43, 0xF0, 0xF9, 0x74}};
    const HDEVINFO set =
        SetupDiGetClassDevsW(&bluetooth, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    SetupDiDestroyDeviceInfoList(set);
    return 0;
}

struct FailableCall {
    const char* call;
    DWORD platformCode;  // what the platform reports when it fails this call itself
    Probe probe;
    bool needsSimulatedSetupApi = false;
};

const FailableCall kCalls[] = {
    {"BluetoothFindFirstRadio", ERROR_NO_MORE_ITEMS, RadioSearch},
    {"BluetoothFindNextRadio", ERROR_NO_MORE_ITEMS, NextRadio},
    {"BluetoothGetRadioInfo", ERROR_INVALID_PARAMETER, RadioInfo},
    {"BluetoothFindFirstDevice", ERROR_NO_MORE_ITEMS, DeviceSearch},
    {"DeviceIoControl", 31, SignalRequest},  // ERROR_GEN_FAILURE
    {"SetupDiGetClassDevsW", ERROR_NOT_ENOUGH_MEMORY, ClassOpen, true},
};

std::string WithFault(const std::string& fault) {
    return "{" + kTwoRadios + R"(, "faults": [)" + fault + "]}";
}

using ScenarioFaults = test::SimulatedPlatformTest;

TEST_F(ScenarioFaults, WithoutACodeOrWithZeroAFaultGivesThePlatformsOwnCode) {
    for (const FailableCall& c : kCalls) {
        SCOPED_TRACE(c.call);
        if (c.needsSimulatedSetupApi && SimSetupApiIsSimulated() == 0) {
            continue;  // the platform's own setup API takes no faults
        }
        const std::string call = std::string(R"({"call": ")") + c.call + R"(")";
        LoadScenario("{" + kTwoRadios + "}");
        EXPECT_EQ(c.probe(), 0u) << "succeeds without a fault";
        EXPECT_EQ(SimPlatformFailureCode(c.call), c.platformCode);

        LoadScenario(WithFault(call + "}"));
        EXPECT_EQ(c.probe(), c.platformCode) << "no code named";
        LoadScenario(WithFault(call + R"(, "error": 0})"));
        EXPECT_EQ(c.probe(), c.platformCode) << "code 0";
        LoadScenario(WithFault(call + R"(, "occurrence": 1, "error": 5})"));
        EXPECT_EQ(c.probe(), 5u) << "a code named";

        LoadScenario("{" + kTwoRadios + "}");
        EXPECT_EQ(SimFailNthCallOf(c.call, 1, 0), 1);
        EXPECT_EQ(c.probe(), c.platformCode) << "the control call with 0";
    }
}

TEST_F(ScenarioFaults, FiresOnlyOnItsOccurrence) {
    LoadScenario(WithFault(R"({"call": "BluetoothFindFirstRadio", "occurrence": 2})"));
    EXPECT_EQ(RadioSearch(), 0u);
    EXPECT_EQ(RadioSearch(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RadioSearch(), 0u);
}

TEST_F(ScenarioFaults, AFaultThatCouldNeverFireIsRefusedAndTheScenarioInForceStays) {
    struct Case {
        std::string faults;
        std::string error;  // how the refusal begins
    };
    const Case cases[] = {
        {R"({"call": "BluetoothFindFirstRadioo"})",
         R"(faults[0].call: unknown call "BluetoothFindFirstRadioo"; a fault names one of )"
         "BluetoothFindFirstRadio, BluetoothFindNextRadio, "},
        {R"({"call": "bluetoothfindfirstradio"})",
         R"(faults[0].call: unknown call "bluetoothfindfirstradio")"},
        {R"({"call": "CloseHandle"}, {"call": "HeapFree"})",
         R"(faults[1].call: unknown call "HeapFree")"},
        {R"({"call": ""})", R"(faults[0].call: unknown call "")"},
        {R"({"error": 5})", R"(faults[0]: a fault names its "call")"},
        {R"({"call": "BluetoothFindFirstRadio", "occurrence": 0})",
         "faults[0].occurrence: occurrences count from 1"},
    };
    LoadScenario("{" + kTwoRadios + "}");
    // The control call refuses such a name too, and arms nothing.
    EXPECT_EQ(SimFailNthCallOf("BluetoothFindFirstRadioo", 1, 0), 0);
    EXPECT_EQ(SimFailNthCallOf("HeapFree", 1, 0), 0);
    EXPECT_EQ(RadioSearch(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        char error[1024] = {};
        EXPECT_EQ(SimLoadScenarioJson(WithFault(c.faults).c_str(), error, sizeof error), 0);
        EXPECT_EQ(std::string(error).substr(0, c.error.size()), c.error) << error;
        EXPECT_EQ(RadioSearch(), 0u) << "the scenario before the refused one is still in force";
    }
}

}  // namespace
}  // namespace vireo
