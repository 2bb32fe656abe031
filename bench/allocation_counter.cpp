#include "allocation_counter.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "sim_control.h"

namespace {

thread_local vireo::bench::AllocationTally tally;

// The simulated platform's own work stands for the operating system's, which is not ours to
// count.
bool Counted() {
    return SimCallInProgressOnThisThread() == 0;
}

void* Allocate(std::size_t size, std::size_t alignment = 0) {
    void* block = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) {
            block = nullptr;
        }
    } else {
        block = std::malloc(size == 0 ? 1 : size);
    }
    if (block != nullptr && Counted()) {
        ++tally.allocations;
        tally.bytesAllocated += static_cast<std::int64_t>(malloc_usable_size(block));
    }
    return block;
}

void Free(void* block) {
    if (block == nullptr) {
        return;
    }
    if (Counted()) {
        ++tally.frees;
        tally.bytesFreed += static_cast<std::int64_t>(malloc_usable_size(block));
    }
    std::free(block);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* block = Allocate(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace vireo::bench {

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
void operator delete(void* block, std::align_val_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
