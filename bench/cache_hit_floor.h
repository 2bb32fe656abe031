// The floor of a cache hit: take a lock, read the steady clock, and read the count or copy one
// record's name, address and paired flag out, over a list of the same size. Whatever an export
// does beyond this is its own overhead.
#pragma once

#include <cstddef>
#include <mutex>

#include "records/device_list.h"
#include "vireo.h"

namespace vireo::bench {

// The bench's device map of `count` devices, made once.
const DeviceMap& DevicesOfSize(std::size_t count);

struct FloorCache {
    std::mutex lock;
    DeviceList devices;
};

// A list of `count` devices behind a lock, made once.
FloorCache& FloorOfSize(std::size_t count);

std::size_t FloorCount(FloorCache& cache);

void FloorInfo(FloorCache& cache, std::size_t index, vireo_char* name, vireo_char* address,
               bool* paired);

}  // namespace vireo::bench
