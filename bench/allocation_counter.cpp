#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sim/sim_control.h"

namespace {

thread_local vireo::bench::AllocationTally tally;
thread_local bool counting = false;

std::atomic<bool> trackingPeak{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Each PeakTracking is a session of its own: a block counts only in the session that made it.
std::atomic<std::size_t> trackingSession{0};

void AddLive(std::int64_t bytes) {
    const std::int64_t now = liveBytes.fetch_add(bytes) + bytes;
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

// Only while the measuring thread asks for it: asking the simulator costs a call into another
// library for every block, which would slow the allocations of the timed benchmarks and of their
// baselines unevenly. The simulated platform's own work stands for the operating system's,
// which is not ours to count.
bool Counted() {
    return counting && SimCallInProgressOnThisThread() == 0;
}

// Every block carries the size that was asked for just before the caller's bytes, so a free
// is counted with the bytes of its allocation: the allocator's usable size depends on where a
// block lands, and would show differences that are no growth.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
static_assert(kHeaderSize >= 2 * sizeof(std::size_t), "the size and the tracking mark");

std::size_t HeaderSize(std::size_t alignment) {
    return alignment > kHeaderSize ? alignment : kHeaderSize;
}

void* Allocate(std::size_t size, std::size_t alignment = 0) {
    const std::size_t header = HeaderSize(alignment);
    void* block = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&block, alignment, header + size) != 0) {
            return nullptr;
        }
    } else {
        block = std::malloc(header + size);
        if (block == nullptr) {
            return nullptr;
        }
    }
    char* bytes = static_cast<char*>(block) + header;
    std::memcpy(bytes - sizeof size, &size, sizeof size);
    // The mark sits in the header's other word, so a block's free knows whether it was tracked.
    const std::size_t mark =
        trackingPeak.load(std::memory_order_relaxed) && SimCallInProgressOnThisThread() == 0
            ? trackingSession.load(std::memory_order_relaxed)
            : 0;
    std::memcpy(bytes - 2 * sizeof size, &mark, sizeof mark);
    if (mark != 0) {
        AddLive(static_cast<std::int64_t>(size));
    }
    if (Counted()) {
        ++tally.allocations;
        tally.bytesAllocated += static_cast<std::int64_t>(size);
    }
    return bytes;
}

void Free(void* block, std::size_t alignment = 0) {
    if (block == nullptr) {
        return;
    }
    char* bytes = static_cast<char*>(block);
    std::size_t mark = 0;
    std::memcpy(&mark, bytes - 2 * sizeof mark, sizeof mark);
    if (mark != 0 && trackingPeak.load(std::memory_order_relaxed) &&
        mark == trackingSession.load(std::memory_order_relaxed)) {
        std::size_t size = 0;
        std::memcpy(&size, bytes - sizeof size, sizeof size);
        AddLive(-static_cast<std::int64_t>(size));
    }
    if (Counted()) {
        std::size_t size = 0;
        std::memcpy(&size, bytes - sizeof size, sizeof size);
        ++tally.frees;
        tally.bytesFreed += static_cast<std::int64_t>(size);
    }
    std::free(bytes - HeaderSize(alignment));
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* block = Allocate(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace vireo::bench {

AllocationCounting::AllocationCounting() {
    counting = true;
}

AllocationCounting::~AllocationCounting() {
    counting = false;
}

AllocationTally AllocationsOnThisThread() {
    return tally;
}

PeakTracking::PeakTracking() {
    liveBytes = 0;
    peakBytes = 0;
    ++trackingSession;
    trackingPeak = true;
}

PeakTracking::~PeakTracking() {
    trackingPeak = false;
}

std::int64_t PeakTracking::LiveBytes() const {
    return liveBytes.load();
}

std::int64_t PeakTracking::PeakBytes() const {
    return peakBytes.load();
}

}  // namespace vireo::bench

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, std::align_val_t alignment) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Free(block, static_cast<std::size_t>(alignment));
}
