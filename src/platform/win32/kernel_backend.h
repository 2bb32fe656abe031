// What the shared kernel layer (kernel_posix.cpp, random_draw_posix.cpp,
// steady_clock_posix.cpp) asks of the backend it is
// linked with. Each
// backend off Windows defines these functions once; the kernel layer owns the calls themselves
// (last error, the process heap, CloseHandle, the UTF-8 converter, the console code pages).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/platform.h"

namespace vireo::win32 {

// One argument of a call, by name, as a backend that logs its calls records it.
struct CallDetail {
    const char* name;
    std::variant<std::int64_t, bool> value;
};

// A kernel call begins. The backend may count or log it; an error code in the answer makes the
// call fail with that code (calls that cannot fail on Windows ignore it).
std::optional<DWORD> BeginKernelCall(const char* name, std::initializer_list<CallDetail> details);

// Whether the converter's calls need BeginKernelCall: it is called twice for every text of a
// JSON document, so while nothing watches it, it only converts.
bool ConverterCallsWatched() noexcept;

// Records a block that HeapAlloc hands out (may throw when memory runs out); forgets it when
// HeapFree gives it back, false when it is not an open block.
void RecordHeapBlock(void* block);
bool ForgetHeapBlock(void* block);

// Closes a radio handle, the only kernel handle a backend hands out; false when it is not one.
bool CloseRadioHandle(HANDLE object);

// A random draw the backend fixes (0 to RAND_MAX) for `subject` (random_draw.h); nothing when the
// C runtime's generator draws.
std::optional<int> FixedDraw(std::u16string_view subject) noexcept;

// A reading of the clock (steady_clock.h) the backend fixes, in nanoseconds, into `ns`; false
// when the steady clock is read. Every call reads the clock, a cache hit too: a flag and an out
// value cost it less than an optional returned through memory.
bool FixedClockNs(std::int64_t& ns) noexcept;

// Set while FixedClockNs would answer false: the library then reads the steady clock itself.
// It lives as long as the process.
const std::atomic<bool>& SteadyClockIsPlain() noexcept;

}  // namespace vireo::win32
