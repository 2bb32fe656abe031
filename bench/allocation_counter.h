// Counts the heap blocks that the calling thread allocates and frees outside the simulated
// platform, through a replaced global operator new and delete.
#pragma once

#include <cstdint>

namespace vireo::bench {

struct AllocationTally {
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t bytesAllocated = 0;
    std::int64_t bytesFreed = 0;
};

// What this thread has allocated and freed so far.
AllocationTally AllocationsOnThisThread();

}  // namespace vireo::bench
