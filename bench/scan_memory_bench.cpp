// The heap a scan of many devices needs at its peak and keeps afterwards, counted in copies of
// the list it returns: the records are made once by a discovery, and every further copy of them
// is the coordinator's.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "bench_devices.h"
#include "inventory/scan_coordinator.h"

namespace {

void BM_ScanHeapPeak(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const vireo::DeviceMap devices = vireo::bench::MakeDeviceMap(count);
    const vireo::Discovery report = [&devices](vireo::DeviceMap& found) { found = devices; };
    const vireo::Discovery nothing = [](vireo::DeviceMap&) {};

    // What one copy of the final list costs: the baseline.
    std::int64_t listBytes = 0;
    {
        const vireo::bench::PeakTracking tracking;
        const vireo::DeviceList copy = vireo::ToDeviceList(devices);
        listBytes = tracking.LiveBytes();
        benchmark::DoNotOptimize(copy.begin());
    }

    std::int64_t peak = 0;
    std::int64_t kept = 0;
    for (auto _ : state) {
        vireo::ForgetScanCache();
        const vireo::bench::PeakTracking tracking;
        {
            // As the exports scan: the list they read is the one the cache keeps.
            const vireo::SharedDeviceList list = vireo::ScanSharedDevicesWith(report, nothing);
            benchmark::DoNotOptimize(list->begin());
            if (list->size() != count) {
                state.SkipWithError("the scan lost devices");
            }
        }
        peak = tracking.PeakBytes();
        kept = tracking.LiveBytes();  // the cache's list, once the caller's is gone
    }
    vireo::ForgetScanCache();
    const auto perRecord = [count](std::int64_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(count);
    };
    state.counters["list_B_per_record"] = perRecord(listBytes);
    state.counters["peak_B_per_record"] = perRecord(peak);
    state.counters["kept_B_per_record"] = perRecord(kept);
    state.counters["peak_copies"] = static_cast<double>(peak) / static_cast<double>(listBytes);
}

}  // namespace

BENCHMARK(BM_ScanHeapPeak)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
