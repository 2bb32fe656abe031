// A lock for the library's Windows code whose contended waits cost Wine no server request: a slim
// reader/writer lock taken exclusively. A std::mutex of the C++ runtime makes an event at its
// first contended wait and asks the server at every one after. Constant-initialised, so usable
// before any export runs; used with std::lock_guard.
#pragma once

#include "platform/platform.h"

namespace vireo {

class SlimLock {
  public:
    constexpr SlimLock() noexcept = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

  private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace vireo
