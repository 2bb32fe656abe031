// The one place where the device list is made: served from a 30-second cache, or made by the
// classic and the device-interface discoveries running at the same time.
#pragma once

#include <chrono>
#include <cstdint>

#include "device_record.h"
#include "signal_probe.h"

namespace vireo {

struct ScanLimits {
    std::chrono::nanoseconds cacheLifetime = std::chrono::seconds(30);
    std::chrono::nanoseconds classicWait = std::chrono::seconds(10);
    std::chrono::nanoseconds interfaceWait = std::chrono::seconds(8);
    std::chrono::nanoseconds probeWait = kProbeWaitLimit;
};

// The device list in ascending address order. Throws only when the scan machinery itself fails
// (a task cannot be started, a lock cannot be taken); exports turn that into their empty answer.
DeviceList ScanBluetoothDevices();
DeviceList ScanBluetoothDevices(const ScanLimits& limits);

// Whether a cache holding `entryCount` devices, refreshed by a scan that started at
// `scanTimeNs`, may serve a call that read the clock at `nowNs`.
bool IsScanCacheFresh(std::size_t entryCount, std::int64_t scanTimeNs, std::int64_t nowNs,
                      std::chrono::nanoseconds lifetime = std::chrono::seconds(30));

// Empties the scan cache so the next call scans; for tests that run many scenarios in one process.
void ForgetScanCache();

}  // namespace vireo
