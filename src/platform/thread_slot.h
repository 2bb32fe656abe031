// One number per thread for each slot, 0 on a thread that has not written it. Kept by the system
// (a TLS index on Windows), so that nothing of it needs destroying when a thread ends or the
// library is unloaded while threads that called it live on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vireo {

enum class ThreadSlot {
    kScanJournal,     // the scan whose lines this thread writes now
    kLastScanReport,  // the report of the last device list this thread received
    kLastListTime,    // when it received it (steady clock, nanoseconds)
};

std::uintptr_t ReadThreadSlot(ThreadSlot slot) noexcept;

// Does nothing when the system has no slot to give.
void WriteThreadSlot(ThreadSlot slot, std::uintptr_t value) noexcept;

// Both at once: a cache hit writes two slots at every call.
#ifdef _WIN32
void WriteThreadSlots(ThreadSlot first, std::uintptr_t firstValue, ThreadSlot second,
                      std::uintptr_t secondValue) noexcept;
#else
// Off Windows the slots are the library's own thread-local block (thread_slot_posix.cpp), written
// in place.
namespace thread_slots {
inline constexpr std::size_t kCount = 3;
extern constinit
    __attribute__((tls_model("initial-exec"))) thread_local std::uintptr_t values[kCount];
}  // namespace thread_slots

inline void WriteThreadSlots(ThreadSlot first, std::uintptr_t firstValue, ThreadSlot second,
                             std::uintptr_t secondValue) noexcept {
    thread_slots::values[static_cast<std::size_t>(first)] = firstValue;
    thread_slots::values[static_cast<std::size_t>(second)] = secondValue;
}
#endif

}  // namespace vireo
