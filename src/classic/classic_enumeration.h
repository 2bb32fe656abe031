// Classic discovery: every local radio's known devices and the devices a fresh inquiry finds.
#pragma once

#include <chrono>

#include "classic/signal_probe.h"
#include "platform/platform.h"
#include "records/device_record.h"

namespace vireo {

// Records one device per address in `devices`, the first sighting standing. Writes its progress
// and the platform's failures to standard error. Throws only when memory runs out or a probe
// worker cannot be started; every handle is closed on the way out.
void ScanClassicDevices(DeviceMap& devices, std::chrono::nanoseconds probeWait = kProbeWaitLimit);

// Records the device that `device` holds and every further one that `search` yields, then closes
// `search`, which must be a search that has just started successfully.
void AddClassicDevices(HBLUETOOTH_DEVICE_FIND search, BLUETOOTH_DEVICE_INFO& device,
                       DeviceMap& devices, std::chrono::nanoseconds probeWait = kProbeWaitLimit);

}  // namespace vireo
