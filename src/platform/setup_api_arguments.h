// Windows' checks of the structures a caller passes to the setup API's interface calls, for the
// backends that answer those calls off Windows (the simulator and BlueZ), so that a caller's
// mistake fails the same way on each. Each gives 0 when the structures pass, otherwise the
// call's error code.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace vireo {

inline DWORD EnumInterfacesArgumentsError(const GUID* interfaceClass,
                                          const SP_DEVICE_INTERFACE_DATA* data,
                                          const SP_DEVINFO_DATA* device) {
    if (data == nullptr || interfaceClass == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (device != nullptr && device->cbSize != sizeof(SP_DEVINFO_DATA))) {
        return ERROR_INVALID_USER_BUFFER;
    }
    return 0;
}

// Without a detail structure only the size query is allowed (a size of 0); with one, its size
// must hold at least the terminator of the path.
inline DWORD InterfaceDetailArgumentsError(const SP_DEVICE_INTERFACE_DATA* data,
                                           const SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
                                           DWORD detailSize, const SP_DEVINFO_DATA* device) {
    if (data == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (device != nullptr && device->cbSize != sizeof(SP_DEVINFO_DATA))) {
        return ERROR_INVALID_USER_BUFFER;
    }
    constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    if (detail == nullptr ? detailSize != 0
                          : detailSize < kPathOffset + sizeof(WCHAR) ||
                                detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return ERROR_INVALID_USER_BUFFER;
    }
    return 0;
}

inline DWORD RegistryPropertyArgumentsError(const SP_DEVINFO_DATA* device, const BYTE* buffer,
                                            DWORD bufferSize) {
    if (device == nullptr || (buffer == nullptr && bufferSize != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return ERROR_INVALID_USER_BUFFER;
    }
    return 0;
}

}  // namespace vireo
