// A GetDeviceCount that finds the cache empty and scans, over a simulated stack without delays,
// at 100, 1 000 and 10 000 devices: half of them the radio's known devices, half device
// interfaces of the LE class. The time per device should not grow with the count. A scan that
// finds no device (0) is the baseline: what every scan costs whatever it finds, its two task
// threads above all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_devices.h"
#include "console_silenced.h"
#include "inventory/scan_coordinator.h"
#include "vireo.h"

namespace {

std::string AddressText(std::size_t prefix, std::size_t index) {
    char text[24] = {};
    std::snprintf(text, sizeof text, "%02zX:%02zX:%02zX:%02zX:%02zX:%02zX", prefix,
                  (index >> 32) & 0xFF, (index >> 24) & 0xFF, (index >> 16) & 0xFF,
                  (index >> 8) & 0xFF, index & 0xFF);
    return text;
}

// A hardware identifier whose address is `index`, in the identifier's reversed byte order.
std::string HardwareId(std::size_t index) {
    char text[40] = {};
    std::snprintf(text, sizeof text, "BTHLE\\\\Dev_%02zX%02zX%02zX%02zX%02zXC0", index & 0xFF,
                  (index >> 8) & 0xFF, (index >> 16) & 0xFF, (index >> 24) & 0xFF,
                  (index >> 32) & 0xFF);
    return text;
}

std::string ScenarioOf(std::size_t devices) {
    const std::size_t classic = devices / 2;
    std::string known;
    for (std::size_t i = 0; i < classic; ++i) {
        known += (i ? "," : "") + std::string(R"({"address": ")") + AddressText(0x10, i) +
                 R"(", "name": "Headset )" + std::to_string(i) +
                 R"(", "classOfDevice": "0x240404", "remembered": true})";
    }
    std::string interfaces;
    for (std::size_t i = 0; i < devices - classic; ++i) {
        interfaces += (i ? "," : "") + std::string(R"({"friendlyName": "Tag )") +
                      std::to_string(i) + R"(", "hardwareIds": [")" + HardwareId(i) + R"("]})";
    }
    return R"({"radios": [{"address": "00:1A:7D:DA:71:13", "name": "Radio", "known": [)" + known +
           R"(], "inquiry": []}], "interfaces": {"bluetoothLe": [)" + interfaces + "]}}";
}

void BM_GetDeviceCountCacheMiss(benchmark::State& state) {
    const auto devices = static_cast<std::size_t>(state.range(0));
    vireo::bench::LoadBenchScenario(ScenarioOf(devices));
    const vireo::bench::ConsoleSilenced silenced;
    std::int32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vireo::ForgetScanCache();
        state.ResumeTiming();
        count = GetDeviceCount();
        benchmark::DoNotOptimize(count);
    }
    if (count != static_cast<std::int32_t>(devices)) {
        state.SkipWithError("the scan did not find every device");
    }
    vireo::ForgetScanCache();
}

}  // namespace

BENCHMARK(BM_GetDeviceCountCacheMiss)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
