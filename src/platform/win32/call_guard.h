// What every Windows call of a backend shares: a failure sets the thread's last error, no call
// lets an exception out (the callers are C code that expects an error result), and a call in
// progress on a thread can be told (an allocation that a test makes fail is one the platform
// made, not one of the library's own).
#pragma once

#include "platform/platform.h"

namespace vireo::win32 {

// How a failing call answers: the calling thread's last error set to `error`, and `result`.
template <typename Result>
Result Fail(DWORD error, Result result) noexcept {
    SetLastError(error);
    return result;
}

// Counts the platform calls in progress on the calling thread.
struct CallDepthGuard {
    CallDepthGuard() noexcept;
    ~CallDepthGuard();
    CallDepthGuard(const CallDepthGuard&) = delete;
    CallDepthGuard& operator=(const CallDepthGuard&) = delete;
};

int CallDepthOnThisThread() noexcept;

// Runs a call's body. Running out of memory, or anything else thrown, fails the call the way
// Windows fails it: ERROR_NOT_ENOUGH_MEMORY and `onFailure`.
template <typename Result, typename Body>
Result Guarded(Result onFailure, Body body) noexcept {
    const CallDepthGuard depth;
    try {
        return body();
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, onFailure);
    }
}

}  // namespace vireo::win32
