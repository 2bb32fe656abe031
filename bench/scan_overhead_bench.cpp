// What the coordinator adds to a full scan: the scan's wall time against the slower discovery
// running alone, over a simulated stack whose calls take a fixed time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench_devices.h"
#include "classic/classic_enumeration.h"
#include "classic/signal_probe.h"
#include "console_silenced.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"

namespace {

// The classic discovery takes about 200 ms: a 20 ms known-devices search that yields three
// connected devices, whose signal requests take 10 ms each, and a 150 ms inquiry.
constexpr char kSlowStack[] = R"({
  "radios": [{
    "address": "00:1A:7D:DA:71:13", "name": "Radio",
    "known": {"delayMs": 20, "devices": [
      {"address": "00:1F:20:00:00:01", "name": "Keyboard", "classOfDevice": "0x002540",
       "authenticated": true, "remembered": true, "connected": true},
      {"address": "00:1F:20:00:00:02", "name": "Mouse", "classOfDevice": "0x002580",
       "authenticated": true, "remembered": true, "connected": true},
      {"address": "00:1F:20:00:00:03", "name": "Headset", "classOfDevice": "0x240404",
       "authenticated": true, "remembered": true, "connected": true}]},
    "inquiry": {"delayMs": 150, "devices": [
      {"address": "00:03:93:00:00:04", "name": "张伟的 iPhone", "classOfDevice": "0x5A020C"}]},
    "signal": [{"device": "00:1F:20:00:00:01", "byte": 190, "delayMs": 10},
               {"device": "00:1F:20:00:00:02", "byte": 180, "delayMs": 10},
               {"device": "00:1F:20:00:00:03", "byte": 170, "delayMs": 10}]
  }],
  "interfaces": {
    "bluetooth": [{"devicePath": "\\\\?\\bthenum#dev_1", "friendlyName": "Speaker",
                   "hardwareIds": ["BTHENUM\\Dev_332211562500"]}],
    "bluetoothLe": [{"devicePath": "\\\\?\\bthledevice#2", "friendlyName": "Polar H10",
                     "hardwareIds": ["BTHLE\\Dev_A0B1C2D3E4F5"]}]
  }
})";

// The setup API answers at once in the simulator; the interface discovery is held back so that
// it takes about 150 ms, as on a real computer.
constexpr auto kInterfaceDelay = std::chrono::milliseconds(150);

void WaitForProbeWorkers() {
    while (vireo::RunningProbeWorkers() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_ClassicDiscoveryAlone(benchmark::State& state) {
    vireo::bench::LoadBenchScenario(kSlowStack);
    const vireo::bench::ConsoleSilenced silenced;
    for (auto _ : state) {
        vireo::DeviceMap devices;
        vireo::ScanClassicDevices(devices);
        benchmark::DoNotOptimize(devices.size());
    }
    WaitForProbeWorkers();
}

void BM_FullScan(benchmark::State& state) {
    vireo::bench::LoadBenchScenario(kSlowStack);
    const vireo::bench::ConsoleSilenced silenced;
    const vireo::Discovery classic = [](vireo::DeviceMap& devices) {
        vireo::ScanClassicDevices(devices);
    };
    const vireo::Discovery interfaces = [](vireo::DeviceMap& devices) {
        std::this_thread::sleep_for(kInterfaceDelay);
        vireo::ScanBleInterfaces(devices);
    };
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vireo::ForgetScanCache();
        state.ResumeTiming();
        found = vireo::ScanBluetoothDevicesWith(classic, interfaces).size();
        benchmark::DoNotOptimize(found);
    }
    WaitForProbeWorkers();
    if (found != 6) {
        state.SkipWithError("the scan did not find all six devices");
    }
}

}  // namespace

BENCHMARK(BM_ClassicDiscoveryAlone)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScan)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
