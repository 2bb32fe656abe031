// One number per thread for each slot, 0 on a thread that has not written it. Kept by the system
// (a TLS index on Windows), so that nothing of it needs destroying when a thread ends or the
// library is unloaded while threads that called it live on.
#pragma once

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

// Both at once, in one call: a cache hit writes two slots at every call.
void WriteThreadSlots(ThreadSlot first, std::uintptr_t firstValue, ThreadSlot second,
                      std::uintptr_t secondValue) noexcept;

}  // namespace vireo
