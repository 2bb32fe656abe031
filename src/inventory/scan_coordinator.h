// The one place where the device list is made: served from the cache while it is fresh, or made by
// the classic and the device-interface discoveries running at the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "records/device_list.h"

namespace vireo {

// How long a list is served from the cache, and how long a scan waits for each task before it
// writes that task's time-out line. Stored once, with the cache: every call, whichever export
// made it, reads them there.
struct ScanSettings {
    std::chrono::nanoseconds cacheLifetime = std::chrono::seconds(30);
    std::chrono::nanoseconds classicWait = std::chrono::seconds(10);
    std::chrono::nanoseconds interfaceWait = std::chrono::seconds(8);
};

// Replaces the settings for every later call. The one place where tests put in their own.
void SetScanSettings(const ScanSettings& settings);

// A discovery fills the map it is given, which belongs to its task alone.
using Discovery = std::function<void(DeviceMap&)>;

// Moments of a scan at which a test may hold it, so that an interleaving of the tasks, the
// waits and the cache refresh is certain rather than likely.
enum class ScanCheckpoint {
    MergeUnderWay,    // on a task's thread, under the scan lock, after its first record is stored
    CacheFoundStale,  // on the caller's thread, after the cache check, before the tasks start
    RefreshStarting,  // on the caller's thread, after both waits, before the locks of the refresh
    CacheRefreshed,   // on the caller's thread, after the refresh, both locks released
};
using ScanCheckpointHook = std::function<void(ScanCheckpoint)>;

// The device list in ascending address order, from the cache or from both discoveries. Throws
// only when the scan machinery itself fails (a task cannot be started, a lock cannot be taken);
// the exports turn that into their answer for an empty list.
DeviceList ScanBluetoothDevices();

// The same list without a copy of its own: the cache's list whenever the cache serves the call
// or this call refreshed it with everything it found. Never null.
SharedDeviceList ScanSharedDevices();

// The same with other discoveries, for tests; `checkpoint`, when set, is called at each
// ScanCheckpoint of this call.
DeviceList ScanBluetoothDevicesWith(const Discovery& classic, const Discovery& interfaces,
                                    const ScanCheckpointHook& checkpoint = {});
SharedDeviceList ScanSharedDevicesWith(const Discovery& classic, const Discovery& interfaces,
                                       const ScanCheckpointHook& checkpoint = {});

// Hands `read` the device list that ScanBluetoothDevices would return: when the cache can
// serve the call, the cached list itself, in place and under the cache lock, so that an export
// that needs only the count or one record copies nothing else; otherwise the list of a new scan.
// `read` must not call back into the coordinator. Throws as ScanBluetoothDevices does.
// A call that finds the cache stale scans, also when another call refreshes the cache meanwhile.
using DeviceListReader = void (*)(const DeviceList& devices, void* context);
void ReadScannedDevicesWith(DeviceListReader read, void* context);

// Its two halves. The first reads the clock and, when the cache can serve the call, hands `read`
// the cached list; kept apart, a cache hit carries nothing of what a scan needs. When it did
// not serve, nothing was read, and the second scans, counting from that reading.
struct CachedRead {
    bool served = false;
    std::int64_t nowNs = 0;  // the call's clock reading
};
CachedRead ReadCachedDevices(DeviceListReader read, void* context);
void ScanAndReadDevices(DeviceListReader read, void* context, const Discovery& classic,
                        const Discovery& interfaces, const ScanCheckpointHook& checkpoint,
                        std::int64_t staleAtNs);

// The same with other discoveries, for tests.
void ReadScannedDevicesFrom(DeviceListReader read, void* context, const Discovery& classic,
                            const Discovery& interfaces, const ScanCheckpointHook& checkpoint = {});

// The second half with the library's own discoveries.
void ScanAndReadScannedDevices(DeviceListReader read, void* context, std::int64_t staleAtNs);

// ReadScannedDevicesWith for an export's own reader; a cache hit goes straight to the cache.
template <typename Read>
void ReadScannedDevices(Read& read) {
    const DeviceListReader reader = [](const DeviceList& devices, void* context) {
        (*static_cast<Read*>(context))(devices);
    };
    if (const CachedRead cached = ReadCachedDevices(reader, &read); !cached.served) {
        ScanAndReadScannedDevices(reader, &read, cached.nowNs);
    }
}

// Whether a cache holding `entryCount` devices, refreshed by a scan that started at
// `scanTimeNs`, may serve a call that read the clock at `nowNs`.
// Inline, so that a cache hit pays no call for it.
inline bool IsScanCacheFresh(std::size_t entryCount, std::int64_t scanTimeNs, std::int64_t nowNs,
                             std::chrono::nanoseconds lifetime) {
    return entryCount > 0 && nowNs - scanTimeNs < lifetime.count();
}

// What the cache holds now, for tests.
DeviceMap ScanCacheContents();

// Empties the scan cache so that the next call scans; for tests that run many scenarios in one
// process.
void ForgetScanCache();

}  // namespace vireo
