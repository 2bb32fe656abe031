#include "platform/thread_slot.h"

#include <cstddef>

namespace vireo {
namespace {

constexpr std::size_t kSlotCount = 3;
// Trivially destructible: a thread's end has nothing to run. In the static TLS block (24 bytes,
// well within what the loader keeps for libraries opened later), so that a cache hit reaches it
// with one instruction rather than a call.
__attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t slots[kSlotCount] = {};

}  // namespace

std::uintptr_t ReadThreadSlot(ThreadSlot slot) noexcept {
    return slots[static_cast<std::size_t>(slot)];
}

void WriteThreadSlot(ThreadSlot slot, std::uintptr_t value) noexcept {
    slots[static_cast<std::size_t>(slot)] = value;
}

void WriteThreadSlots(ThreadSlot first, std::uintptr_t firstValue, ThreadSlot second,
                      std::uintptr_t secondValue) noexcept {
    slots[static_cast<std::size_t>(first)] = firstValue;
    slots[static_cast<std::size_t>(second)] = secondValue;
}

}  // namespace vireo
