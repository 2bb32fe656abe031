// Owners for the platform's handles and heap blocks: each releases its resource on every way out
// of the scope that acquired it, exceptions included.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/platform.h"

namespace vireo {

template <typename Handle, auto Release, std::uintptr_t Invalid = 0>
class ScopedHandle {
  public:
    ScopedHandle() = default;
    explicit ScopedHandle(Handle handle) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, Empty())) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, Empty()));
        }
        return *this;
    }
    ~ScopedHandle() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Empty(); }

    // Gives the handle up to whoever will close it.
    [[nodiscard]] Handle release() { return std::exchange(handle_, Empty()); }

    void reset(Handle handle = Empty()) {
        Handle old = std::exchange(handle_, handle);
        if (old != Empty()) {
            Release(old);
        }
    }

  private:
    static Handle Empty() { return reinterpret_cast<Handle>(Invalid); }
    Handle handle_ = Empty();
};

namespace detail {
inline void CloseKernelHandle(HANDLE handle) {
    CloseHandle(handle);
}
inline void CloseRadioFind(HBLUETOOTH_RADIO_FIND find) {
    BluetoothFindRadioClose(find);
}
inline void CloseDeviceFind(HBLUETOOTH_DEVICE_FIND find) {
    BluetoothFindDeviceClose(find);
}
inline void DestroyDeviceInfoSet(HDEVINFO set) {
    SetupDiDestroyDeviceInfoList(set);
}
inline void FreeHeapBlock(void* block) {
    HeapFree(GetProcessHeap(), 0, block);
}
}  // namespace detail

using ScopedRadioFind = ScopedHandle<HBLUETOOTH_RADIO_FIND, &detail::CloseRadioFind>;
using ScopedRadio = ScopedHandle<HANDLE, &detail::CloseKernelHandle>;
using ScopedDeviceFind = ScopedHandle<HBLUETOOTH_DEVICE_FIND, &detail::CloseDeviceFind>;
// A device-information set's "no handle" value is INVALID_HANDLE_VALUE, not null.
using ScopedDeviceInfoSet =
    ScopedHandle<HDEVINFO, &detail::DestroyDeviceInfoSet, ~static_cast<std::uintptr_t>(0)>;
using ScopedHeapBlock = ScopedHandle<void*, &detail::FreeHeapBlock>;

}  // namespace vireo
