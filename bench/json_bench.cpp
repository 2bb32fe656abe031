// GetDevicesJSON served from the cache, against building the same document with nlohmann::json.
#include <benchmark/benchmark.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_devices.h"
#include "inventory/scan_coordinator.h"
#include "platform/console.h"
#include "vireo.h"

namespace {

void PrepareDocument(std::size_t count) {
    vireo::bench::LoadBenchScenario(vireo::bench::OneRadioScenario());
    vireo::bench::FillScanCache(vireo::bench::MakeDeviceMap(count));
}

// The same document as the export's: devices in list order, then the one radio of the scenario.
std::string DocumentWithNlohmann(const vireo::DeviceList& devices) {
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const vireo::BluetoothDeviceInfo& device : devices) {
        std::string name = vireo::Utf8FromUtf16(device.name);
        document.push_back({{"name", name.empty() ? std::string("unknown") : name},
                            {"address", vireo::Utf8FromUtf16(device.address)},
                            {"paired", device.paired},
                            {"connected", device.connected},
                            {"remembered", device.remembered},
                            {"deviceType", vireo::Utf8FromUtf16(device.deviceType)},
                            {"rssi", device.rssi},
                            {"manufacturer", vireo::Utf8FromUtf16(device.manufacturer)}});
    }
    document.push_back({{"name", "Intel(R) Wireless Bluetooth(R)"},
                        {"address", "00:1A:7D:DA:71:13"},
                        {"paired", true},
                        {"connected", true},
                        {"remembered", true},
                        {"deviceType", "Local Adapter"},
                        {"rssi", 0},
                        {"manufacturer", "Local"},
                        {"isLocalAdapter", true}});
    return document.dump();
}

void BM_GetDevicesJson(benchmark::State& state) {
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const char* document = nullptr;
    for (auto _ : state) {
        document = GetDevicesJSON();
        benchmark::DoNotOptimize(document);
    }
    // Measured once: the export hands out no length, and counting it on every call would be
    // charged to the export alone.
    const std::size_t size = std::strlen(document);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
    // Compared after the timed loop, so that both builders were measured on the same document.
    const vireo::DeviceList devices = vireo::ToDeviceList(vireo::ScanCacheContents());
    if (devices.size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the cache went stale during the run");
    } else if (DocumentWithNlohmann(devices) != GetDevicesJSON()) {
        state.SkipWithError("the two documents differ");
    }
}

void BM_NlohmannJsonDocument(benchmark::State& state) {
    PrepareDocument(static_cast<std::size_t>(state.range(0)));
    const vireo::DeviceList devices = vireo::ToDeviceList(vireo::ScanCacheContents());
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string document = DocumentWithNlohmann(devices);
        size = document.size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["document_bytes"] = static_cast<double>(size);
}

}  // namespace

BENCHMARK(BM_NlohmannJsonDocument)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetDevicesJson)->Arg(10)->Arg(1000)->Arg(10000);
