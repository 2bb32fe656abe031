#include "allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sim/sim_control.h"

namespace {

thread_local vireo::bench::AllocationTally tally;
thread_local bool counting = false;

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
