// A call served from the scan cache, against the least such a call can cost (the floor) and
// against the bare copy of the same map into a vector.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <mutex>

#include "bench_devices.h"
#include "platform/wide_text.h"
#include "vireo.h"

namespace {

const vireo::DeviceMap& DevicesOfSize(std::size_t count) {
    static std::map<std::size_t, vireo::DeviceMap> made;
    auto it = made.find(count);
    if (it == made.end()) {
        it = made.emplace(count, vireo::bench::MakeDeviceMap(count)).first;
    }
    return it->second;
}

void BM_CopyDeviceMapToVector(benchmark::State& state) {
    const vireo::DeviceMap& devices = DevicesOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<vireo::BluetoothDeviceInfo> list;
        list.reserve(devices.size());
        for (const auto& entry : devices) {
            list.push_back(entry.second);
        }
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}

// The floor of a cache hit: take a lock, read the steady clock, and read the count or copy one
// record's name, address and paired flag out, over a list of the same size. Whatever an export
// does beyond this is its own overhead.
struct FloorCache {
    std::mutex lock;
    vireo::DeviceList devices;
};

FloorCache& FloorOfSize(std::size_t count) {
    static std::map<std::size_t, FloorCache> made;
    auto it = made.find(count);
    if (it == made.end()) {
        it = made.try_emplace(count).first;
        it->second.devices = vireo::ToDeviceList(DevicesOfSize(count));
    }
    return it->second;
}

void BM_CacheHitFloorCount(benchmark::State& state) {
    FloorCache& cache = FloorOfSize(static_cast<std::size_t>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) {
        std::lock_guard guard(cache.lock);
        auto now = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(now);
        count = cache.devices.size();
        benchmark::DoNotOptimize(count);
    }
}

void BM_CacheHitFloorInfo(benchmark::State& state) {
    FloorCache& cache = FloorOfSize(static_cast<std::size_t>(state.range(0)));
    const std::size_t index = cache.devices.size() / 2;
    vireo_char name[256] = {};
    vireo_char address[32] = {};
    bool paired = false;
    for (auto _ : state) {
        address[0] = 0;
        {
            std::lock_guard guard(cache.lock);
            auto now = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(now);
            const vireo::BluetoothDeviceInfo& device = cache.devices[index];
            vireo::CopyTruncatedToCaller(device.name, name, 256);
            vireo::CopyTruncatedToCaller(device.address, address, 32);
            paired = device.paired;
        }
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(paired);
        benchmark::ClobberMemory();
    }
}

void BM_GetDeviceCountCacheHit(benchmark::State& state) {
    const vireo::DeviceMap& devices = DevicesOfSize(static_cast<std::size_t>(state.range(0)));
    vireo::bench::FillScanCache(devices);
    std::int32_t count = 0;
    for (auto _ : state) {
        count = GetDeviceCount();
        benchmark::DoNotOptimize(count);
    }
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
