// A host may unload vireo.dll while a signal-probe worker it started is still at the radio
// driver. The worker must keep the library's code loaded until it has ended, and then let it go.
// The library is loaded by path here, as hosts do, not linked.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "sim_control.h"

namespace {

using namespace std::chrono_literals;

using CountExport = std::int32_t (*)();

// One connected device whose driver answers long after the probe's wait is over.
constexpr const char* kLateDriver = R"({"radios": [{
    "known": [{"address": "00:1A:7D:0A:0B:0C", "connected": 1}],
    "signal": [{"device": "00:1A:7D:0A:0B:0C", "byte": 9, "delayMs": 800}]}]})";

bool LibraryStillLoaded() {
    return GetModuleHandleW(L"vireo.dll") != nullptr;
}

TEST(LibraryUnload, LateProbeWorkerKeepsTheLibraryUntilItEndsThenReleasesIt) {
    char error[256] = {};
    ASSERT_EQ(SimLoadScenarioJson(kLateDriver, error, sizeof(error)), 1) << error;

    HMODULE library = LoadLibraryW(L"vireo.dll");
    ASSERT_NE(library, nullptr) << "error " << GetLastError();
    auto count = reinterpret_cast<CountExport>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetDeviceCount")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(SimCallCount("DeviceIoControl"), 1) << "the worker is at the driver";

    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_TRUE(LibraryStillLoaded()) << "the running worker holds the library";

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (LibraryStillLoaded() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(LibraryStillLoaded()) << "the ended worker gave its reference back";
    EXPECT_EQ(SimOpenHandleCount("radio"), 0) << "the worker closed its radio handle";
}

}  // namespace
