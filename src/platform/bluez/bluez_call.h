// What every Windows call of the BlueZ backend shares: a failure sets the thread's last error,
// and no call lets an exception out, since the callers are C code that expects an error result.
#pragma once

#include "platform/platform.h"

namespace vireo::bluez {

template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// Running out of memory fails the call the way Windows fails it.
template <typename Result, typename Body>
Result Guarded(Result onFailure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return onFailure;
    }
}

}  // namespace vireo::bluez
