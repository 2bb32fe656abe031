// Heap growth of each export over 100 000 calls served from the caches: every block a call
// allocates must be freed by the end of the call, or by the next call that replaces it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "bench_devices.h"
#include "console_silenced.h"
#include "inventory/scan_coordinator.h"
#include "platform/sim/sim_control.h"
#include "vireo.h"

namespace {

// Calls in one pass, and also the divisor of blocks_per_call.
constexpr int kCalls = 100000;
// These run before the first tally, so that blocks a first call allocates once and keeps do not
// count as growth.
constexpr int kWarmUpCalls = 100;
// Must stay above 1, because BM_HeapGrowth_GetDeviceInfo asks for index 1, and must differ from
// the scenario's zero devices, or the final check could not tell a refreshed cache from the filled
// one.
constexpr std::size_t kCachedDevices = 3;

template <typename Call>
void MeasureHeapGrowth(benchmark::State& state, Call call) {
    // The order matters: the cache is filled after the scenario is loaded, and all the setup is
    // done before the first tally, so that none of its allocations are counted.
    vireo::bench::LoadBenchScenario(vireo::bench::OneRadioScenario());
    vireo::bench::FillScanCache(vireo::bench::MakeDeviceMap(kCachedDevices));
    const vireo::bench::ConsoleSilenced silenced;
    const vireo::bench::AllocationCounting counting;
    for (int i = 0; i < kWarmUpCalls; ++i) {
        call();
    }
    const vireo::bench::AllocationTally before = vireo::bench::AllocationsOnThisThread();
    const int handlesBefore = SimOpenHandleCount(nullptr);
    // OnePassReportingTheWorst fixes this at one iteration. With more, the net figures would cover
    // several passes while blocks_per_call still divided by the calls of one.
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            call();
        }
    }
    const int handlesAfter = SimOpenHandleCount(nullptr);
    const vireo::bench::AllocationTally after = vireo::bench::AllocationsOnThisThread();
    // Allocations less frees between the two tallies. If each call allocates two blocks and frees
    // both, this is 200000 - 200000 = 0; one block kept per call would show as 100000.
    state.counters["net_blocks"] = static_cast<double>((after.allocations - before.allocations) -
                                                       (after.frees - before.frees));
    state.counters["net_bytes"] = static_cast<double>(
        (after.bytesAllocated - before.bytesAllocated) - (after.bytesFreed - before.bytesFreed));
    state.counters["net_handles"] = static_cast<double>(handlesAfter - handlesBefore);
    // Counts allocations alone, so it shows a call's heap traffic even when nothing is kept:
    // 200000 allocations over 100000 calls give 2.
    state.counters["blocks_per_call"] =
        static_cast<double>(after.allocations - before.allocations) / kCalls;
    // A stale cache would have been refreshed by a scan of the scenario, which has no device:
    // the calls would not have been cache hits.
    if (vireo::ScanCacheContents().size() != kCachedDevices) {
        state.SkipWithError("the cache went stale during the run");
    }
}

// The repetitions' largest magnitude: one run that grows is enough to miss the goal.
double Worst(const std::vector<double>& values) {
    // Also the result for an empty set.
    double worst = 0;
    for (const double value : values) {
        // The magnitude is compared, so a fall counts as much as a rise: 20 and -50 give 50, and
        // the sign is lost.
        worst = std::max(worst, std::fabs(value));
    }
    return worst;
}

const vireo_char kAddress[] = u"00:1A:7D:0A:0B:0C";
const vireo_char kService[] = u"180F";

// This and the benchmarks below differ only in the export they wrap. The lambdas capture nothing,
// so the wrapper itself adds no heap block to the tallies.
void BM_HeapGrowth_SearchBluetoothDevices(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { SearchBluetoothDevices(); });
}
void BM_HeapGrowth_GetDeviceCount(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { benchmark::DoNotOptimize(GetDeviceCount()); });
}
void BM_HeapGrowth_GetDeviceInfo(benchmark::State& state) {
    MeasureHeapGrowth(state, [] {
        // The buffers live on the stack and so stay out of the heap figures.
        vireo_char name[64];
        vireo_char address[32];
        bool paired = false;
        GetDeviceInfo(1, name, 64, address, 32, &paired);
        benchmark::DoNotOptimize(paired);
    });
}
void BM_HeapGrowth_ConnectDevice(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { benchmark::DoNotOptimize(ConnectDevice(kAddress)); });
}
void BM_HeapGrowth_GetDevicesJSON(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { benchmark::DoNotOptimize(GetDevicesJSON()); });
}
void BM_HeapGrowth_BLE_GetDeviceManufacturer(benchmark::State& state) {
    MeasureHeapGrowth(state, [] {
        vireo_char buffer[32];
        benchmark::DoNotOptimize(BLE_GetDeviceManufacturer(kAddress, buffer, 32));
    });
}
void BM_HeapGrowth_BLE_ClearDeviceCache(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { benchmark::DoNotOptimize(BLE_ClearDeviceCache()); });
}
void BM_HeapGrowth_BLE_GetDeviceBatteryLevel(benchmark::State& state) {
    MeasureHeapGrowth(state, [] { benchmark::DoNotOptimize(BLE_GetDeviceBatteryLevel(kAddress)); });
}
void BM_HeapGrowth_BLE_CheckDeviceService(benchmark::State& state) {
    MeasureHeapGrowth(state,
                      [] { benchmark::DoNotOptimize(BLE_CheckDeviceService(kAddress, kService)); });
}

// One pass of the calls per repetition, and the repetitions' worst figure beside their mean.
void OnePassReportingTheWorst(benchmark::internal::Benchmark* run) {
    // The single iteration keeps the library from choosing its own count. Statistics are computed
    // across repetitions, so "worst" appears only when the benchmark is run with at least two.
    run->Iterations(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("worst", Worst);
}

}  // namespace

// Apply passes each registration through the same settings, so that the figures of all the exports
// can be compared.
BENCHMARK(BM_HeapGrowth_SearchBluetoothDevices)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_GetDeviceCount)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_GetDeviceInfo)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_ConnectDevice)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_GetDevicesJSON)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_BLE_GetDeviceManufacturer)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_BLE_ClearDeviceCache)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_BLE_GetDeviceBatteryLevel)->Apply(OnePassReportingTheWorst);
BENCHMARK(BM_HeapGrowth_BLE_CheckDeviceService)->Apply(OnePassReportingTheWorst);
