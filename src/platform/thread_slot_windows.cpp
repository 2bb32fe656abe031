#include <windows.h>

#include <cstddef>

#include "platform/thread_slot.h"

namespace vireo {
namespace {

constexpr std::size_t kSlotCount = 3;

// The indexes are taken when the library is loaded and given back when it is unloaded; a value
// left in a slot of a thread that lives on is a number, not a block, so nothing leaks.
struct TlsIndexes {
    DWORD index[kSlotCount];
    TlsIndexes() noexcept {
        for (DWORD& each : index) {
            each = TlsAlloc();
        }
    }
    ~TlsIndexes() {
        for (DWORD each : index) {
            if (each != TLS_OUT_OF_INDEXES) {
                TlsFree(each);
            }
        }
    }
    TlsIndexes(const TlsIndexes&) = delete;
    TlsIndexes& operator=(const TlsIndexes&) = delete;
};

// Namespace-scope, not function-local: both tasks of a scan use it first at the same moment, and
// the runtime's guard of a function-local static costs Wine a dozen server requests for the one
// that waits.
TlsIndexes indexes;

DWORD IndexOf(ThreadSlot slot) noexcept {
    return indexes.index[static_cast<std::size_t>(slot)];
}

}  // namespace

std::uintptr_t ReadThreadSlot(ThreadSlot slot) noexcept {
    const DWORD index = IndexOf(slot);
    if (index == TLS_OUT_OF_INDEXES) {
        return 0;
    }
    // TlsGetValue sets the last error to 0 on success; the caller's code stays as it was.
    const DWORD lastError = GetLastError();
    const auto value = reinterpret_cast<std::uintptr_t>(TlsGetValue(index));
    SetLastError(lastError);
    return value;
}

void WriteThreadSlot(ThreadSlot slot, std::uintptr_t value) noexcept {
    const DWORD index = IndexOf(slot);
    if (index != TLS_OUT_OF_INDEXES) {
        TlsSetValue(index, reinterpret_cast<void*>(value));
    }
}

void WriteThreadSlots(ThreadSlot first, std::uintptr_t firstValue, ThreadSlot second,
                      std::uintptr_t secondValue) noexcept {
    WriteThreadSlot(first, firstValue);
    WriteThreadSlot(second, secondValue);
}

}  // namespace vireo
