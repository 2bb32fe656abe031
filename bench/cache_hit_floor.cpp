/*
 * Keeps one device map and one locked list per size in function-local maps, and makes the two
 * floor calls on such a list. The references handed out stay valid as further sizes are added,
 * because std::map never moves its elements.
 */
#include "cache_hit_floor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "bench_devices.h"
#include "platform/wide_text.h"

namespace vireo::bench {

const DeviceMap& DevicesOfSize(std::size_t count) {
    static std::map<std::size_t, DeviceMap> made;
    auto it = made.find(count);
    if (it == made.end()) {
        it = made.emplace(count, MakeDeviceMap(count)).first;
    }
    return it->second;
}

FloorCache& FloorOfSize(std::size_t count) {
    static std::map<std::size_t, FloorCache> made;
    auto it = made.find(count);
    if (it == made.end()) {
        // Built in place, since the mutex in FloorCache can be neither copied nor moved.
        it = made.try_emplace(count).first;
        it->second.devices = ToDeviceList(DevicesOfSize(count));
    }
    return it->second;
}

std::size_t FloorCount(FloorCache& cache) {
    std::lock_guard guard(cache.lock);
    auto now = std::chrono::steady_clock::now();
    // Nothing else uses the time, so without this the clock read could be dropped from the floor.
    benchmark::DoNotOptimize(now);
    return cache.devices.size();
}

void FloorInfo(FloorCache& cache, std::size_t index, vireo_char* name, vireo_char* address,
               bool* paired) {
    std::lock_guard guard(cache.lock);
    auto now = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(now);
    // Not range-checked: the index must be below the list's size.
    const DeviceEntry& device = cache.devices[index];
    // The capacities are fixed here, so the caller's buffers must hold 256 and 32 units.
    CopyTruncatedToCaller(device.name, name, 256);
    CopyTruncatedToCaller(device.address, address, 32);
    *paired = device.paired;
}

}  // namespace vireo::bench
