// The interface classes that a scenario can fill, each under its key in "interfaces". The
// simulator answers the setup API for these identifiers and for no other: a set opened for any
// other class lists nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/bluetooth_guids.h"

namespace vireo::sim {

struct SimClassKey {
    GUID identifier;
    std::string_view scenarioKey;
};

inline constexpr SimClassKey kSimInterfaceClasses[] = {
    {kBluetoothSetupClass, "bluetooth"},
    {kBluetoothLeDeviceInterface, "bluetoothLe"},
};

inline constexpr std::size_t kSimInterfaceClassCount = std::size(kSimInterfaceClasses);

}  // namespace vireo::sim
