// Counts the heap blocks that the calling thread allocates and frees outside the simulated
// platform while it asks for it, through a replaced global operator new and delete.
#pragma once

#include <cstdint>

namespace vireo::bench {

struct AllocationTally {
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t bytesAllocated = 0;
    std::int64_t bytesFreed = 0;
};

// While one is alive, the blocks of the thread that made it are counted; elsewhere the
// replaced operators cost what the standard ones do.
class AllocationCounting {
  public:
    AllocationCounting();
    ~AllocationCounting();
    AllocationCounting(const AllocationCounting&) = delete;
    AllocationCounting& operator=(const AllocationCounting&) = delete;
};

// What this thread has allocated and freed while counting.
AllocationTally AllocationsOnThisThread();

// While one is alive, the bytes asked for by every thread (the simulated platform's own blocks
// left out) that are not yet freed, and the most there were at any moment: the heap peak of work
// that spreads over threads, such as a scan with its two tasks. Blocks made before it do not
// count, also when they are freed meanwhile.
class PeakTracking {
  public:
    PeakTracking();
    ~PeakTracking();
    PeakTracking(const PeakTracking&) = delete;
    PeakTracking& operator=(const PeakTracking&) = delete;

    std::int64_t LiveBytes() const;
    std::int64_t PeakBytes() const;
};

}  // namespace vireo::bench
