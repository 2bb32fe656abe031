#include "platform/thread_slot.h"

namespace vireo {
namespace thread_slots {

// Trivially destructible: a thread's end has nothing to run. In the static TLS block (24 bytes,
// well within what the loader keeps for libraries opened later), so that a cache hit reaches it
// with one instruction rather than a call.
constinit
    __attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t values[kCount] = {};

}  // namespace thread_slots

std::uintptr_t ReadThreadSlot(ThreadSlot slot) noexcept {
    return thread_slots::values[static_cast<std::size_t>(slot)];
}

void WriteThreadSlot(ThreadSlot slot, std::uintptr_t value) noexcept {
    thread_slots::values[static_cast<std::size_t>(slot)] = value;
}

}  // namespace vireo
