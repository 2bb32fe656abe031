// Replaces the global operator new of this test program with one that can be told to fail.
#include <cstdlib>
#include <new>

#include "allocation_failure.h"
#include "platform/sim/sim_control.h"

namespace {

thread_local int allocationsUntilFailure = -1;  // -1: never fail
thread_local bool failureHappened = false;

void* Allocate(std::size_t size) {
    // The simulated platform's own allocations are left alone: the real platform's memory is
    // not ours to exhaust, and its failures are simulated separately.
    if (allocationsUntilFailure >= 0 && SimCallInProgressOnThisThread()) {
        return std::malloc(size == 0 ? 1 : size);
    }
    if (allocationsUntilFailure == 0) {
        allocationsUntilFailure = -1;
        failureHappened = true;
        throw std::bad_alloc();
    }
    if (allocationsUntilFailure > 0) {
        --allocationsUntilFailure;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace vireo::test {

void FailAllocationAfter(int allocations) {
    failureHappened = false;
    allocationsUntilFailure = allocations;
}

bool StopFailingAllocations() {
    allocationsUntilFailure = -1;
    return failureHappened;
}

}  // namespace vireo::test

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
