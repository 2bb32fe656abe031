// The C boundary: no exception crosses an export.
//
// A host in C, C#, Python or Node cannot catch a C++ exception; one that left an export would end
// its process. So every one of the nine exports runs its body through AtCBoundary, and what a
// failure (memory that runs out, a thread that cannot be started, a lock that fails) turns into
// is written here, once, as the export's answer for an empty list or for bad input. No export
// writes a catch of its own.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "records/device_list.h"

namespace vireo {

// Runs `body` and returns what it returns; when anything is thrown, returns `answerOnFailure`.
template <typename Answer, typename Body>
Answer AtCBoundary(Answer answerOnFailure, Body&& body) noexcept {
    static_assert(std::is_nothrow_move_constructible_v<Answer>);
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return answerOnFailure;
    }
}

// For an export without a result: a failure ends the body, and what it had done (lines already
// written, buffers already filled) stays done.
template <typename Body>
void AtCBoundary(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// The answers on failure, export by export; the BLE_ exports give the same for a null pointer.
namespace answer_on_failure {

// A scan whose machinery failed counts as one that found nothing: GetDeviceCount 0,
// GetDeviceInfo writes nothing, SearchBluetoothDevices lists 0 devices, GetDevicesJSON reports
// the adapters alone.
inline DeviceList ScannedDevices() noexcept {
    return {};
}
// The same as a shared list; it owns nothing, so making it needs no heap.
inline SharedDeviceList SharedScannedDevices() noexcept {
    static const DeviceList none;
    return SharedDeviceList(SharedDeviceList(), &none);
}
inline constexpr std::int32_t kDeviceCount = 0;
// A text that never goes away, for when not even the adapters could be written.
inline constexpr const char* kDevicesJson = "[]";
inline constexpr bool kConnectDevice = true;  // always true, as for every input
inline constexpr bool kManufacturer = false;  // no answer written
inline constexpr bool kClearDeviceCache = true;
inline constexpr std::int32_t kBatteryLevel = -1;  // the answer for no address
inline constexpr bool kDeviceService = false;

}  // namespace answer_on_failure

}  // namespace vireo
