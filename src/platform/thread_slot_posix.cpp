#include "platform/thread_slot.h"

#include <cstddef>

namespace vireo {
namespace {

constexpr std::size_t kSlotCount = 2;
// Trivially destructible: a thread's end has nothing to run.
thread_local std::uintptr_t slots[kSlotCount] = {};

}  // namespace

std::uintptr_t ReadThreadSlot(ThreadSlot slot) noexcept {
    return slots[static_cast<std::size_t>(slot)];
}

void WriteThreadSlot(ThreadSlot slot, std::uintptr_t value) noexcept {
    slots[static_cast<std::size_t>(slot)] = value;
}

}  // namespace vireo
