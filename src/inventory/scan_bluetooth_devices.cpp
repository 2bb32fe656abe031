#include "classic/classic_enumeration.h"
#include "interfaces/interface_enumeration.h"
#include "inventory/scan_coordinator.h"

namespace vireo {
namespace {

// Made once, as the library loads: a cache hit hands them on without making them anew, which
// cost a tenth of the hit itself.
const Discovery classicDiscovery = [](DeviceMap& devices) { ScanClassicDevices(devices); };
const Discovery interfaceDiscovery = [](DeviceMap& devices) { ScanBleInterfaces(devices); };
const ScanCheckpointHook noCheckpoint;

}  // namespace

SharedDeviceList ScanSharedDevices() {
    return ScanSharedDevicesWith(classicDiscovery, interfaceDiscovery);
}

DeviceList ScanBluetoothDevices() {
    return *ScanSharedDevices();
}

void ReadScannedDevicesWith(DeviceListReader read, void* context) {
    if (const CachedRead cached = ReadCachedDevices(read, context); !cached.served) {
        ScanAndReadScannedDevices(read, context, cached.nowNs);
    }
}

void ScanAndReadScannedDevices(DeviceListReader read, void* context, std::int64_t staleAtNs) {
    ScanAndReadDevices(read, context, classicDiscovery, interfaceDiscovery, noCheckpoint,
                       staleAtNs);
}

}  // namespace vireo
