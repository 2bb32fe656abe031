#include "interfaces/interface_enumeration.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "interfaces/hardware_id_address.h"
#include "interfaces/interface_classes.h"
#include "interfaces/interface_messages.h"
#include "platform/platform.h"
#include "platform/scoped_handle.h"
#include "platform/wide_text.h"
#include "records/scan_journal.h"
#include "records/simulated_signal.h"

namespace vireo {
namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;

// Fixed property buffers: a longer name or identifier list fails its read, it is never cut.
constexpr std::size_t kNameUnits = 256;         // 512 bytes
constexpr std::size_t kIdentifierUnits = 1024;  // 2048 bytes

// The smallest detail block that can hold its size field and an empty device path. A platform
// that reports less would have the size field written past the end of the block.
constexpr DWORD kSmallestDetailBlock =
    offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + sizeof(WCHAR);

constexpr char16_t kUnknownName[] = u"Unknown BT Device";

using NameBuffer = std::array<WCHAR, kNameUnits>;
using IdentifierBuffer = std::array<WCHAR, kIdentifierUnits>;

template <std::size_t Units>
bool ReadTextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property,
                      std::array<WCHAR, Units>& buffer) {
    return SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                             reinterpret_cast<PBYTE>(buffer.data()),
                                             static_cast<DWORD>(sizeof(buffer)), nullptr) != FALSE;
}

void CopyBounded(std::u16string_view text, NameBuffer& buffer) {
    const std::size_t count = std::min(text.size(), buffer.size() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = static_cast<WCHAR>(text[i]);
    }
    buffer[count] = 0;
}

BluetoothDeviceInfo RecordOf(std::u16string name, const std::u16string& address,
                             const InterfaceClass& interfaceClass) {
    BluetoothDeviceInfo record;
    record.name = std::move(name);
    record.address = address;
    // An interface is listed only for a device that the system has installed; this discovery
    // reports every such device as paired, connected and remembered.
    record.paired = true;
    record.connected = true;
    record.remembered = true;
    record.classOfDevice = interfaceClass.classOfDevice;
    record.deviceType = interfaceClass.deviceType;
    record.rssi = DrawSignal(kUnmeasuredSignal, address);
    record.manufacturer = u"Unknown";
    return record;
}

// Records the device behind one interface, unless its properties cannot be read, it has no
// address, or its address is already recorded. Any failure skips the interface silently.
void AddInterfaceDevice(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                        const InterfaceClass& interfaceClass, DeviceMap& devices) {
    DWORD requiredSize = 0;
    // Fails by design: it only asks for the size of the detail block.
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &requiredSize, nullptr);
    if (requiredSize < kSmallestDetailBlock) {
        return;
    }
    ScopedHeapBlock block(HeapAlloc(GetProcessHeap(), 0, requiredSize));
    if (!block) {
        return;
    }
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    // The device path is not needed; the call names the device element for the property reads.
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, requiredSize, nullptr,
                                          &device)) {
        return;
    }

    NameBuffer name{};
    IdentifierBuffer identifiers{};
    const bool hasFriendlyName = ReadTextProperty(set, device, SPDRP_FRIENDLYNAME, name);
    if (!hasFriendlyName && !ReadTextProperty(set, device, SPDRP_DEVICEDESC, name)) {
        return;
    }
    if (!ReadTextProperty(set, device, SPDRP_HARDWAREID, identifiers)) {
        return;
    }
    // Only the first identifier of the list: the most specific one carries the address.
    const std::u16string address =
        AddressFromHardwareId(TextFromWideField(identifiers.data(), identifiers.size()));
    if (address.empty()) {
        return;
    }
    // The first record for an address stands: a device often exposes interfaces of both classes.
    if (devices.contains(address)) {
        return;
    }
    if (hasFriendlyName && name[0] == 0 && !ReadTextProperty(set, device, SPDRP_DEVICEDESC, name)) {
        CopyBounded(kUnknownName, name);
    }
    devices[address] =
        RecordOf(TextFromWideField(name.data(), name.size()), address, interfaceClass);
}

void ScanInterfaceClass(const InterfaceClass& interfaceClass, std::size_t classIndex,
                        DeviceMap& devices) {
    const GUID* identifier = &interfaceClass.identifier;
    ScopedDeviceInfoSet set(SetupDiGetClassDevsW(identifier, nullptr, nullptr, kPresentInterfaces));
    if (!set) {
        const DWORD error = GetLastError();
        WriteScanLine(std::string(interface_messages::kClassOpenFailed) + std::to_string(error),
                      {ScanEvent::kClassOpenFailed, error, classIndex});
        return;
    }
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    DWORD memberIndex = 0;
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, identifier, memberIndex, &interfaceData)) {
        WriteScanLine(interface_messages::kNoInterface,
                      {ScanEvent::kNoInterface, GetLastError(), classIndex});
        return;
    }
    // Every failure ends the list alike; running out of interfaces is the usual one.
    DWORD interfaceCount = 0;
    do {
        ++interfaceCount;
        ++memberIndex;
        AddInterfaceDevice(set.get(), interfaceData, interfaceClass, devices);
    } while (
        SetupDiEnumDeviceInterfaces(set.get(), nullptr, identifier, memberIndex, &interfaceData));
    WriteScanLine(std::string(interface_messages::kInterfaceCountBefore) +
                      std::to_string(interfaceCount) + interface_messages::kInterfaceCountAfter,
                  {ScanEvent::kInterfaceCount, interfaceCount, classIndex});
}

}  // namespace

void ScanBleInterfaces(DeviceMap& devices) {
    for (std::size_t classIndex = 0; classIndex < kInterfaceClassCount; ++classIndex) {
        ScanInterfaceClass(kInterfaceClasses[classIndex], classIndex, devices);
    }
}

}  // namespace vireo
