#include "classic/classic_enumeration.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"

namespace vireo {

DeviceList ScanBluetoothDevices() {
    return ScanBluetoothDevicesWith([](DeviceMap& devices) { ScanClassicDevices(devices); },
                                    [](DeviceMap& devices) { ScanBleInterfaces(devices); });
}

}  // namespace vireo
