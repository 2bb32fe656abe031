#include "classic/classic_enumeration.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"

namespace vireo {

SharedDeviceList ScanSharedDevices() {
    return ScanSharedDevicesWith([](DeviceMap& devices) { ScanClassicDevices(devices); },
                                 [](DeviceMap& devices) { ScanBleInterfaces(devices); });
}

DeviceList ScanBluetoothDevices() {
    return *ScanSharedDevices();
}

void ReadScannedDevicesWith(DeviceListReader read, void* context) {
    ReadScannedDevicesFrom(
        read, context, [](DeviceMap& devices) { ScanClassicDevices(devices); },
        [](DeviceMap& devices) { ScanBleInterfaces(devices); });
}

}  // namespace vireo
