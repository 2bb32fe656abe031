// The simulated setup API: the device interfaces of the scenario's interface classes and
// the registry properties of the devices behind them.
//
// It checks what the platform checks (structure sizes, handles, buffer sizes) and fails with the
// platform's error codes, so code that runs here runs the same against the real setup API. Every
// call is logged with the arguments that matter for it.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/setup_api_arguments.h"
#include "platform/sim/sim_call.h"
#include "platform/sim/sim_interface_classes.h"
#include "platform/sim/sim_registry_fixtures.h"
#include "platform/sim/sim_state.h"

// The platform's functions are global; all that they are built from is the simulator's.
using namespace vireo::sim;

namespace {

// HandleRecord::interfaceClass of a set opened for a class the scenario has no interfaces of.
constexpr std::size_t kNoClass = kSimInterfaceClassCount;

std::string GuidText(const GUID* guid) {
    if (guid == nullptr) {
        return "null";
    }
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0],
                  guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
                  guid->Data4[6], guid->Data4[7]);
    return text;
}

const SimInterfaceClass* ClassOf(State& state, const HandleRecord& set) {
    return set.interfaceClass < kNoClass ? &state.scenario.interfaceClasses[set.interfaceClass]
                                         : nullptr;
}

// The row of the interface class table whose identifier is `guid`; kNoClass when none is.
std::size_t ClassNamed(const GUID& guid) {
    std::size_t row = 0;
    while (row < kNoClass && !vireo::SameGuid(guid, kSimInterfaceClasses[row].identifier)) {
        ++row;
    }
    return row;
}

// Whether `set` holds the interface at `position` of its class's list. A set opened without
// DIGCF_DEVICEINTERFACE holds device elements of a setup class, and no interfaces.
bool HoldsInterface(const SimInterfaceClass& cls, const HandleRecord& set, std::size_t position) {
    return (set.filter & DIGCF_DEVICEINTERFACE) != 0 && position < cls.interfaces.size() &&
           (cls.interfaces[position].present || (set.filter & DIGCF_PRESENT) == 0);
}

// Positions in the class's interface list that the set holds, in list order.
std::vector<std::size_t> MembersOf(State& state, const HandleRecord& set) {
    std::vector<std::size_t> members;
    if (const SimInterfaceClass* cls = ClassOf(state, set)) {
        for (std::size_t i = 0; i < cls->interfaces.size(); ++i) {
            if (HoldsInterface(*cls, set, i)) {
                members.push_back(i);
            }
        }
    }
    return members;
}

// The interface that an interface record or a device element record of `set` names: its
// Reserved field holds the interface's position in the class's list, plus one.
const SimInterface* InterfaceNamed(State& state, const HandleRecord& set, ULONG_PTR reserved) {
    const SimInterfaceClass* cls = ClassOf(state, set);
    if (cls == nullptr || reserved == 0 || !HoldsInterface(*cls, set, reserved - 1)) {
        return nullptr;
    }
    return &cls->interfaces[reserved - 1];
}

// Reads the first and the last byte that the caller says it owns, so that a size larger than
// the buffer shows up under AddressSanitizer even when the data is short.
void ProbeCallerBuffer(const void* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(buffer);
    (void)bytes[0];
    (void)bytes[size - 1];
}

// The property's data as the registry holds it: a NUL-terminated text, or a list of them ended
// by one more NUL. Nothing when the device has no such property.
bool PropertyData(const SimInterface& item, DWORD property, std::u16string& data, DWORD& type) {
    if (property == SPDRP_FRIENDLYNAME || property == SPDRP_DEVICEDESC) {
        const auto& text = property == SPDRP_FRIENDLYNAME ? item.friendlyName : item.description;
        if (!text) {
            return false;
        }
        data = *text;
        data.push_back(u'\0');
        type = REG_SZ;
        return true;
    }
    if (property == SPDRP_HARDWAREID) {
        if (!item.hardwareIds) {
            return false;
        }
        data.clear();
        for (const auto& id : *item.hardwareIds) {
            data += id;
            data.push_back(u'\0');
        }
        data.push_back(u'\0');
        type = REG_MULTI_SZ;
        return true;
    }
    return false;
}

DWORD DetailSizeFor(const SimInterface& item) {
    return static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                              (item.devicePath.size() + 1) * sizeof(WCHAR));
}

}  // namespace

namespace vireo::sim {

// The interfaces are read from the scenario in force; nothing to write anywhere.
void InstallInterfaceFixtures(const Scenario& /*scenario*/) {}

bool SetupApiIsSimulated() {
    return true;
}

}  // namespace vireo::sim

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                     DWORD flags) {
    const auto details = [&]() -> nlohmann::json {
        return {{"classGuid", GuidText(classGuid)},
                {"enumerator", enumerator != nullptr},
                {"parent", parent != nullptr},
                {"flags", flags}};
    };
    return SimulatedCall<HDEVINFO>(
        "SetupDiGetClassDevsW", details, INVALID_HANDLE_VALUE, [&]() -> HDEVINFO {
            // Listing every class at once is not simulated.
            if (classGuid == nullptr) {
                return Fail<HDEVINFO>(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            }
            auto& state = GetState();
            std::lock_guard lock(state.mutex);
            HandleRecord set;
            set.kind = HandleKind::DeviceInfoSet;
            set.filter = flags;
            set.interfaceClass = ClassNamed(*classGuid);
            // An identifier that nothing is registered under gives an empty set, not a failure.
            if (const SimInterfaceClass* cls = ClassOf(state, set);
                cls != nullptr && cls->openError != 0) {
                return Fail<HDEVINFO>(cls->openError, INVALID_HANDLE_VALUE);
            }
            // The set is a snapshot, as the platform's is, and listing its members once keeps a
            // walk through M interfaces linear in M.
            set.members = MembersOf(state, set);
            return NewHandle(state, set);
        });
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                        const GUID* interfaceClass, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA interfaceData) {
    const auto details = [&] {
        nlohmann::json logged = {{"device", device != nullptr},
                                 {"interfaceClass", GuidText(interfaceClass)},
                                 {"memberIndex", memberIndex}};
        if (interfaceData != nullptr) {
            logged["cbSize"] = interfaceData->cbSize;
        }
        return logged;
    };
    return SimulatedCallOn<BOOL>(
        "SetupDiEnumDeviceInterfaces", details, FALSE, set, HandleKind::DeviceInfoSet,
        [&](State& state, HandleRecord& record) -> BOOL {
            if (const DWORD error =
                    vireo::EnumInterfacesArgumentsError(interfaceClass, interfaceData, device)) {
                return Fail(error, FALSE);
            }
            const SimInterfaceClass* cls = ClassOf(state, record);
            const bool sameClass =
                cls != nullptr && ClassNamed(*interfaceClass) == record.interfaceClass;
            std::size_t member = 0;
            if (device == nullptr) {
                if (!sameClass || memberIndex >= record.members.size()) {
                    return Fail(ERROR_NO_MORE_ITEMS, FALSE);
                }
                member = record.members[memberIndex];
            } else {
                // Each simulated device has exactly one interface; a device element narrows to it.
                member = device->Reserved - 1;
                if (!sameClass || memberIndex != 0 || device->Reserved == 0 ||
                    !HoldsInterface(*cls, record, member)) {
                    return Fail(ERROR_NO_MORE_ITEMS, FALSE);
                }
            }
            interfaceData->InterfaceClassGuid = *interfaceClass;
            interfaceData->Flags = cls->interfaces[member].present ? SPINT_ACTIVE : 0;
            interfaceData->Reserved = member + 1;
            return TRUE;
        });
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                             DWORD detailSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA device) {
    const auto details = [&] {
        nlohmann::json logged = {{"detail", detail != nullptr},
                                 {"detailSize", detailSize},
                                 {"requiredSize", requiredSize != nullptr},
                                 {"device", device != nullptr}};
        if (interfaceData != nullptr) {
            logged["interfaceCbSize"] = interfaceData->cbSize;
        }
        if (detail != nullptr && detailSize >= sizeof(detail->cbSize)) {
            logged["detailCbSize"] = detail->cbSize;
        }
        if (requiredSize != nullptr) {
            logged["requiredSizeBefore"] = *requiredSize;
        }
        if (device != nullptr) {
            logged["deviceCbSize"] = device->cbSize;
        }
        return logged;
    };
    ProbeCallerBuffer(detail, detailSize);
    return SimulatedCallOn<BOOL>(
        "SetupDiGetDeviceInterfaceDetailW", details, FALSE, set, HandleKind::DeviceInfoSet,
        [&](State& state, HandleRecord& record) -> BOOL {
            if (const DWORD error = vireo::InterfaceDetailArgumentsError(interfaceData, detail,
                                                                         detailSize, device)) {
                return Fail(error, FALSE);
            }
            const SimInterface* item = InterfaceNamed(state, record, interfaceData->Reserved);
            if (item == nullptr) {
                return Fail(ERROR_INVALID_PARAMETER, FALSE);
            }
            if (item->noRequiredSize) {
                return Fail(ERROR_NOT_FOUND, FALSE);
            }
            const DWORD needed = DetailSizeFor(*item);
            if (detail == nullptr) {
                if (requiredSize != nullptr) {
                    *requiredSize = item->reportedDetailSize.value_or(needed);
                }
                if (item->allocationFails) {
                    FailNextHeapAllocationOnThisThread();
                }
                return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            }
            if (requiredSize != nullptr) {
                *requiredSize = needed;
            }
            if (detailSize < needed) {
                return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            }
            if (item->detailError != 0) {
                return Fail(item->detailError, FALSE);
            }
            for (std::size_t i = 0; i < item->devicePath.size(); ++i) {
                detail->DevicePath[i] = static_cast<WCHAR>(item->devicePath[i]);
            }
            detail->DevicePath[item->devicePath.size()] = 0;
            if (device != nullptr) {
                // Devices of every interface class are installed in the Bluetooth setup class.
                device->ClassGuid = vireo::kBluetoothSetupClass;
                device->DevInst = static_cast<DWORD>(interfaceData->Reserved);
                device->Reserved = interfaceData->Reserved;
            }
            return TRUE;
        });
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                              PDWORD dataType, PBYTE buffer, DWORD bufferSize,
                                              PDWORD requiredSize) {
    const auto details = [&] {
        nlohmann::json logged = {
            {"device", device != nullptr},     {"property", property},
            {"dataType", dataType != nullptr}, {"buffer", buffer != nullptr},
            {"bufferSize", bufferSize},        {"requiredSize", requiredSize != nullptr}};
        if (device != nullptr) {
            logged["deviceCbSize"] = device->cbSize;
        }
        return logged;
    };
    ProbeCallerBuffer(buffer, bufferSize);
    return SimulatedCallOn<BOOL>(
        "SetupDiGetDeviceRegistryPropertyW", details, FALSE, set, HandleKind::DeviceInfoSet,
        [&](State& state, HandleRecord& record) -> BOOL {
            if (const DWORD error =
                    vireo::RegistryPropertyArgumentsError(device, buffer, bufferSize)) {
                return Fail(error, FALSE);
            }
            const SimInterface* item = InterfaceNamed(state, record, device->Reserved);
            if (item == nullptr) {
                return Fail(ERROR_INVALID_PARAMETER, FALSE);
            }
            std::u16string data;
            DWORD type = 0;
            if (!PropertyData(*item, property, data, type)) {
                return Fail(ERROR_INVALID_DATA, FALSE);
            }
            const DWORD size = static_cast<DWORD>(data.size() * sizeof(WCHAR));
            if (requiredSize != nullptr) {
                *requiredSize = size;
            }
            if (dataType != nullptr) {
                *dataType = type;
            }
            if (bufferSize < size) {
                return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
            }
            for (std::size_t i = 0; i < data.size(); ++i) {
                const auto unit = static_cast<WCHAR>(data[i]);
                std::memcpy(buffer + i * sizeof(WCHAR), &unit, sizeof(WCHAR));
            }
            return TRUE;
        });
}

// The set is gone even when a fault is reported, as with the platform's other closes.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    return SimulatedClose("SetupDiDestroyDeviceInfoList", set, HandleKind::DeviceInfoSet);
}

}  // extern "C"
