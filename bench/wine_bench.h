// What the benchmarks under Wine share: the exports looked up by name, the clock, and their
// scenario.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace vireo::bench {

using Clock = std::chrono::steady_clock;
using GetDeviceCountFunction = int (*)();
using LoadScenarioFunction = int (*)(const char*, char*, int);

template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One radio with a remembered device and a connected one whose driver answers at once, and an
// LE device interface, so that every step of both discoveries runs; the inquiry blocks for
// `inquiryMs`.
inline std::string ScenarioWithInquiry(int inquiryMs) {
    return R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Radio",
      "known": [{"address": "00:03:93:12:34:56", "name": "Phone", "classOfDevice": "0x5A020C",
                 "authenticated": true, "remembered": true},
                {"address": "00:1F:20:3C:4D:5E", "name": "Keyboard", "classOfDevice": "0x002540",
                 "connected": true}],
      "inquiry": {"delayMs": )" +
           std::to_string(inquiryMs) + R"(, "devices": []},
      "signal": [{"device": "00:1F:20:3C:4D:5E", "byte": 196}]}],
      "interfaces": {"bluetoothLe": [{"friendlyName": "Polar H10",
                                      "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]}]}})";
}

// The devices that scenario's scan finds.
constexpr int kScenarioDevices = 3;

// The same radio with nothing to find: a list that is empty is not kept, so every call of one
// loaded library scans, with both tasks and the inquiry's wait (but no signal probe).
inline std::string EmptyScenarioWithInquiry(int inquiryMs) {
    return R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Radio", "known": [],
      "inquiry": {"delayMs": )" +
           std::to_string(inquiryMs) + R"(, "devices": []}}]})";
}

}  // namespace vireo::bench
