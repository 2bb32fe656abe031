// The Windows setup API over BlueZ, for the one interface class whose devices BlueZ knows:
// GUID_BLUETOOTHLE_DEVICE_INTERFACE. Windows keeps a device node with that interface for every
// paired Bluetooth LE device, connected or not, and so does this: one interface per paired LE
// device of any adapter (LE only, or dual-mode), in object-path order, from one snapshot taken
// when the set is opened.
//
// What the library relies on, call by call:
// - SetupDiGetClassDevsW: a set, or INVALID_HANDLE_VALUE with the bus's error code. The
//   Bluetooth setup class passed as an interface class, like any other identifier, opens an
//   empty set, as on Windows.
// - SetupDiEnumDeviceInterfaces: the interface at a member index, or ERROR_NO_MORE_ITEMS.
// - SetupDiGetDeviceInterfaceDetailW: the required size, then the device path as Windows forms
//   it and the device element that names the device for property reads.
// - SetupDiGetDeviceRegistryPropertyW: SPDRP_FRIENDLYNAME is the alias (empty when BlueZ knows
//   only the address); SPDRP_HARDWAREID is "BTHLE\Dev_" and the six address bytes, least
//   significant first, the form whose groups the library reads back into the address text;
//   SPDRP_DEVICEDESC does not exist, as for a device whose driver gives none.
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/bluetooth_guids.h"
#include "platform/bluez/bluez_call.h"
#include "platform/bluez/bluez_handles.h"
#include "platform/bluez/bluez_objects.h"
#include "platform/bluez/bluez_text.h"
#include "platform/platform.h"
#include "platform/setup_api_arguments.h"

// The platform's functions are global; all that they are built from is the backend's.
using namespace vireo::bluez;

namespace {

// BlueZ knows the devices of one interface class: the Bluetooth LE device interface.
using vireo::kBluetoothLeDeviceInterface;

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

LeInterface InterfaceOf(const BluezDevice& device) {
    const std::string hex = LeastSignificantFirstHex(device.address);
    LeInterface item;
    item.friendlyName = device.name;
    item.hardwareIds = Wide("BTHLE\\Dev_" + hex);
    item.hardwareIds.push_back(u'\0');
    item.hardwareIds.push_back(u'\0');
    std::string lower = hex;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    item.devicePath =
        Wide("\\\\?\\BTHLE#Dev_" + lower + "#" + lower + "#{781aee18-7733-4ce4-add0-91f41c67b592}");
    return item;
}

// The interface that an interface record or device element of the set names: its Reserved
// field holds the member index plus one.
const LeInterface* Named(const HandleRecord& set, ULONG_PTR reserved) {
    if (reserved == 0 || reserved > set.interfaces.size()) {
        return nullptr;
    }
    return &set.interfaces[reserved - 1];
}

// A call's answer from `read(item)` on the interface `reserved` names in the open set `set`:
// TRUE, or FALSE with the error `read` returns, ERROR_INVALID_PARAMETER when the set holds no
// such interface and ERROR_INVALID_HANDLE when `set` is not an open set.
template <typename Read>
BOOL WithInterface(HDEVINFO set, ULONG_PTR reserved, Read read) {
    DWORD error = 0;
    const bool open = WithHandle(set, HandleKind::DeviceInfoSet, [&](HandleRecord& r) {
        const LeInterface* item = Named(r, reserved);
        error = item == nullptr ? ERROR_INVALID_PARAMETER : read(*item);
    });
    if (!open) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    return error == 0 ? TRUE : Fail<BOOL>(error, FALSE);
}

HDEVINFO GetClassDevs(const GUID* classGuid, DWORD flags) {
    if (classGuid == nullptr) {
        return Fail<HDEVINFO>(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    HandleRecord set;
    set.kind = HandleKind::DeviceInfoSet;
    set.flags = flags;
    if (vireo::SameGuid(*classGuid, kBluetoothLeDeviceInterface) &&
        (flags & DIGCF_DEVICEINTERFACE) != 0) {
        auto taken = TakeSnapshot();
        if (taken.error != 0) {
            return Fail<HDEVINFO>(taken.error, INVALID_HANDLE_VALUE);
        }
        for (const auto& device : taken.snapshot.devices) {
            if (IsPairedLeDevice(device) && device.address != 0) {
                set.interfaces.push_back(InterfaceOf(device));
            }
        }
    }
    return OpenHandle(std::move(set));
}

BOOL EnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                    DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA data) {
    if (const DWORD error = vireo::EnumInterfacesArgumentsError(interfaceClass, data, device)) {
        return Fail<BOOL>(error, FALSE);
    }
    DWORD error = ERROR_NO_MORE_ITEMS;
    const bool open = WithHandle(set, HandleKind::DeviceInfoSet, [&](HandleRecord& r) {
        if (!vireo::SameGuid(*interfaceClass, kBluetoothLeDeviceInterface)) {
            return;
        }
        // Each device has one interface; a device element narrows the set to it.
        std::size_t member = memberIndex;
        if (device != nullptr) {
            if (memberIndex != 0 || Named(r, device->Reserved) == nullptr) {
                return;
            }
            member = device->Reserved - 1;
        }
        if (member >= r.interfaces.size()) {
            return;
        }
        data->InterfaceClassGuid = *interfaceClass;
        data->Flags = SPINT_ACTIVE;
        data->Reserved = member + 1;
        error = 0;
    });
    if (!open) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    return error == 0 ? TRUE : Fail<BOOL>(error, FALSE);
}

BOOL InterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                     PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                     PDWORD requiredSize, PSP_DEVINFO_DATA device) {
    if (const DWORD error =
            vireo::InterfaceDetailArgumentsError(data, detail, detailSize, device)) {
        return Fail<BOOL>(error, FALSE);
    }
    constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    return WithInterface(set, data->Reserved, [&](const LeInterface& item) -> DWORD {
        const auto needed =
            static_cast<DWORD>(kPathOffset + (item.devicePath.size() + 1) * sizeof(WCHAR));
        if (requiredSize != nullptr) {
            *requiredSize = needed;
        }
        if (detail == nullptr || detailSize < needed) {
            return ERROR_INSUFFICIENT_BUFFER;
        }
        std::copy(item.devicePath.begin(), item.devicePath.end(), detail->DevicePath);
        detail->DevicePath[item.devicePath.size()] = 0;
        if (device != nullptr) {
            device->ClassGuid = vireo::kBluetoothSetupClass;
            device->DevInst = static_cast<DWORD>(data->Reserved);
            device->Reserved = data->Reserved;
        }
        return 0;
    });
}

BOOL RegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, PDWORD dataType,
                      PBYTE buffer, DWORD bufferSize, PDWORD requiredSize) {
    if (const DWORD error = vireo::RegistryPropertyArgumentsError(device, buffer, bufferSize)) {
        return Fail<BOOL>(error, FALSE);
    }
    return WithInterface(set, device->Reserved, [&](const LeInterface& item) -> DWORD {
        std::u16string data;
        DWORD type = REG_SZ;
        if (property == SPDRP_FRIENDLYNAME) {
            data = item.friendlyName;
            data.push_back(u'\0');
        } else if (property == SPDRP_HARDWAREID) {
            data = item.hardwareIds;
            type = REG_MULTI_SZ;
        } else {
            return ERROR_INVALID_DATA;
        }
        const auto size = static_cast<DWORD>(data.size() * sizeof(WCHAR));
        if (requiredSize != nullptr) {
            *requiredSize = size;
        }
        if (dataType != nullptr) {
            *dataType = type;
        }
        if (bufferSize < size) {
            return ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(buffer, data.data(), size);
        return 0;
    });
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR /*enumerator*/, HWND /*parent*/,
                                     DWORD flags) {
    return Guarded<HDEVINFO>(INVALID_HANDLE_VALUE, [&] { return GetClassDevs(classGuid, flags); });
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                        const GUID* interfaceClass, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA interfaceData) {
    return Guarded<BOOL>(FALSE, [&] {
        return EnumInterfaces(set, device, interfaceClass, memberIndex, interfaceData);
    });
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                             DWORD detailSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA device) {
    return Guarded<BOOL>(FALSE, [&] {
        return InterfaceDetail(set, interfaceData, detail, detailSize, requiredSize, device);
    });
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                              PDWORD dataType, PBYTE buffer, DWORD bufferSize,
                                              PDWORD requiredSize) {
    return Guarded<BOOL>(FALSE, [&] {
        return RegistryProperty(set, device, property, dataType, buffer, bufferSize, requiredSize);
    });
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    return CloseOpenHandle(set, HandleKind::DeviceInfoSet)
               ? TRUE
               : Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
}

}  // extern "C"
