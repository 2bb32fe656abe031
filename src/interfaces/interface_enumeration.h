// Device-interface discovery: Bluetooth devices through the setup API's present device
// interfaces of the Bluetooth device class and the Bluetooth LE device interface class (the
// table in interfaces/interface_classes.h).
#pragma once

#include "records/device_record.h"

namespace vireo {

// Stores one record per new device address in `devices`; entries already there stay untouched.
// Writes one line per interface class to standard error.
void ScanBleInterfaces(DeviceMap& devices);

}  // namespace vireo
