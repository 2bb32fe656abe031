// The device-interface classes whose present interfaces interface discovery lists, one row per
// class, in the order in which they are listed. The discovery takes each class's identifier and
// the values of its records from here, so that a class is added in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bluetooth_guids.h"
#include "platform/platform.h"

namespace vireo {

struct InterfaceClass {
    GUID identifier;                 // passed to the setup API as the interface class
    std::u16string_view deviceType;  // the deviceType of the class's records
    std::uint32_t classOfDevice;     // the classOfDevice of the class's records
};

// The setup class's identifier is passed where an interface class belongs: the devices of that
// class expose interfaces under the same identifier. An LE device says nothing about its class
// of device, so its records carry major class 0x1F, "uncategorised", without minor or service
// bits.
inline constexpr InterfaceClass kInterfaceClasses[] = {
    {kBluetoothSetupClass, u"Bluetooth", 0},
    {kBluetoothLeDeviceInterface, u"Bluetooth LE", 0x1F00},
};

inline constexpr std::size_t kInterfaceClassCount = std::size(kInterfaceClasses);

}  // namespace vireo
