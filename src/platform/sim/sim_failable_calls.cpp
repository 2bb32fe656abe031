#include "platform/sim/sim_failable_calls.h"

#include "platform/platform.h"

namespace vireo::sim {
namespace {

constexpr std::uint32_t kErrorGenFailure = 31;  // ERROR_GEN_FAILURE: a device failed the request

struct CallFailure {
    std::string_view call;
    std::uint32_t error;
};

// What each function reports when the system, not the caller, makes it fail: the searches and
// enumerations run out of items, the size query of a detail or a conversion finds the buffer too
// small, a property cannot be read, the driver request fails, memory runs out, and a close finds
// no such handle.
constexpr CallFailure kFailableCalls[] = {
    {"BluetoothFindFirstRadio", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindNextRadio", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindRadioClose", ERROR_INVALID_HANDLE},
    {"BluetoothGetRadioInfo", ERROR_INVALID_PARAMETER},
    {"BluetoothFindFirstDevice", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindNextDevice", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindDeviceClose", ERROR_INVALID_HANDLE},
    {"CloseHandle", ERROR_INVALID_HANDLE},
    {"DeviceIoControl", kErrorGenFailure},
    {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"WideCharToMultiByte", ERROR_INSUFFICIENT_BUFFER},
    {"SetupDiGetClassDevsW", ERROR_NOT_ENOUGH_MEMORY},
    {"SetupDiEnumDeviceInterfaces", ERROR_NO_MORE_ITEMS},
    {"SetupDiGetDeviceInterfaceDetailW", ERROR_INSUFFICIENT_BUFFER},
    {"SetupDiGetDeviceRegistryPropertyW", ERROR_INVALID_DATA},
    {"SetupDiDestroyDeviceInfoList", ERROR_INVALID_HANDLE},
};

}  // namespace

std::optional<std::uint32_t> FailureCodeOfFailableCall(std::string_view call) noexcept {
    for (const CallFailure& failure : kFailableCalls) {
        if (failure.call == call) {
            return failure.error;
        }
    }
    return std::nullopt;
}

std::string FailableCallNames() {
    std::string names;
    for (const CallFailure& failure : kFailableCalls) {
        names += names.empty() ? "" : ", ";
        names += failure.call;
    }
    return names;
}

std::uint32_t PlatformFailureCode(std::string_view call) noexcept {
    return FailureCodeOfFailableCall(call).value_or(kErrorGenFailure);
}

}  // namespace vireo::sim
