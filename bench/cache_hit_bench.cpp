// A call served from the scan cache, against the least such a call can cost (the floor) and
// against the bare copy of the same map into a vector.
#include <benchmark/benchmark.h>

#include "bench_devices.h"
#include "cache_hit_floor.h"
#include "vireo.h"

namespace {

using vireo::bench::DevicesOfSize;
using vireo::bench::FloorOfSize;

// The peer of the cache hit: one reserved vector and a copy of each record. The map is looked up
// before the loop, so building it is not timed.
void BM_CopyDeviceMapToVector(benchmark::State& state) {
    const vireo::DeviceMap& devices = DevicesOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<vireo::BluetoothDeviceInfo> list;
        // Room for the whole list up front, so that no regrowth is charged to the copy.
        list.reserve(devices.size());
        for (const auto& entry : devices) {
            list.push_back(entry.second);
        }
        // Handing over the pointer and then clobbering memory makes the compiler treat the records
        // as read; otherwise it could drop the copy.
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}

void BM_CacheHitFloorCount(benchmark::State& state) {
    vireo::bench::FloorCache& cache = FloorOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vireo::bench::FloorCount(cache));
    }
}

void BM_CacheHitFloorInfo(benchmark::State& state) {
    vireo::bench::FloorCache& cache = FloorOfSize(static_cast<std::size_t>(state.range(0)));
    // The middle record: index 5000 of 10000, and index 0 of a single device, so the index is
    // valid for each registered size.
    const std::size_t index = cache.devices.size() / 2;
    vireo_char name[256] = {};
    vireo_char address[32] = {};
    bool paired = false;
    for (auto _ : state) {
        // Matches the reset in BM_GetDeviceInfoCacheHit, so that both loops carry the same extra
        // store.
        address[0] = 0;
        vireo::bench::FloorInfo(cache, index, name, address, &paired);
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(paired);
        benchmark::ClobberMemory();
    }
}

void BM_GetDeviceCountCacheHit(benchmark::State& state) {
    const vireo::DeviceMap& devices = DevicesOfSize(static_cast<std::size_t>(state.range(0)));
    vireo::bench::FillScanCache(devices);
    // Declared outside the loop, so that the last call's result can be checked once the timing has
    // ended.
    std::int32_t count = 0;
    for (auto _ : state) {
        count = GetDeviceCount();
        benchmark::DoNotOptimize(count);
    }
    // Only the last count is compared, which keeps the check out of the timed loop. A refresh
    // during the run would replace the filled devices by whatever a scan finds.
    if (count != static_cast<std::int32_t>(devices.size())) {
        state.SkipWithError("the cache went stale during the run");
    }
}

void BM_GetDeviceInfoCacheHit(benchmark::State& state) {
    const vireo::DeviceMap& devices = DevicesOfSize(static_cast<std::size_t>(state.range(0)));
    vireo::bench::FillScanCache(devices);
    const auto index = static_cast<std::int32_t>(devices.size() / 2);
    vireo_char name[256] = {};
    vireo_char address[32] = {};
    bool paired = false;
    for (auto _ : state) {
        // Cleared before each call, so that the check after the loop sees what the last call wrote
        // and not an address left by an earlier one.
        address[0] = 0;
        GetDeviceInfo(index, name, 256, address, 32, &paired);
        benchmark::DoNotOptimize(address);
        benchmark::ClobberMemory();
    }
    if (address[0] == 0) {
        state.SkipWithError("the cache went stale during the run");
    }
}

}  // namespace

BENCHMARK(BM_CopyDeviceMapToVector)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_CacheHitFloorCount)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_CacheHitFloorInfo)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_GetDeviceCountCacheHit)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_GetDeviceInfoCacheHit)->Arg(1)->Arg(100)->Arg(10000);
