// The device-interface classes whose present interfaces interface discovery lists, one row per
// class, in the order in which they are listed. The discovery takes each class's identifier and
// the values of its records from here, and the simulated platform takes the same rows for its
// setup API, its scenario keys and its registry fixtures, so that a class is added in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace vireo {

struct InterfaceClass {
    GUID identifier;                 // passed to the setup API as the interface class
    std::u16string_view deviceType;  // the deviceType of the class's records
    std::uint32_t classOfDevice;     // the classOfDevice of the class's records
    std::string_view scenarioKey;    // its key under "interfaces" in a simulator scenario
};

// GUID_DEVCLASS_BLUETOOTH: the setup class in which every Bluetooth device is installed.
inline constexpr GUID kBluetoothSetupClass = {
    0xE0CBF06C, 0xCD8B, 0x4647, {0xBB, 0x8A, 0x26, 0x3B, 0x43, 0xF0, 0xF9, 0x74}};

// The setup class's identifier is passed where an interface class belongs: the devices of that
// class expose interfaces under the same identifier. An LE device says nothing about its class
// of device, so its records carry major class 0x1F, "uncategorised", without minor or service
// bits.
inline constexpr InterfaceClass kInterfaceClasses[] = {
    {kBluetoothSetupClass, u"Bluetooth", 0, "bluetooth"},
    // GUID_BLUETOOTHLE_DEVICE_INTERFACE
    {{0x781AEE18, 0x7733, 0x4CE4, {0xAD, 0xD0, 0x91, 0xF4, 0x1C, 0x67, 0xB5, 0x92}},
     u"Bluetooth LE",
     0x1F00,
     "bluetoothLe"},
};

inline constexpr std::size_t kInterfaceClassCount = std::size(kInterfaceClasses);

// Whether two identifiers are the same, byte for byte, as the setup API compares them.
inline bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace vireo
