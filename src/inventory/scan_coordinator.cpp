#include "inventory/scan_coordinator.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "inventory/scan_messages.h"
#include "inventory/scan_report_store.h"
#include "platform/steady_clock.h"
#include "platform/task_thread.h"
#include "records/scan_journal.h"

namespace vireo {
namespace {

// Kept in the order in which calls return it, so that the count and one record can be read in
// place, and shared with the calls that return it rather than copied for them.
struct ScanCache {
    SharedDeviceList devices;     // null until the first refresh and after ForgetScanCache
    std::int64_t scanTimeNs = 0;  // steady clock at the start of the call that refreshed it
    ScanSettings settings;
    std::uint64_t reportNumber = 0;  // its report as the report store keeps it; 0: none
};

// Made as the library loads (constant-initialised where the runtime's mutex allows it), so that
// they are usable before any export runs and a cache hit finds them with no first-use check;
// side by side, so that a hit touches one line for both.
struct alignas(64) LockedScanCache {
    std::mutex lock;
    ScanCache cache;
};
LockedScanCache lockedCache;
std::mutex& cacheLock = lockedCache.lock;

ScanCache& TheScanCache() {
    return lockedCache.cache;
}

// Runs one discovery into a map of its own, then merges it whole under the scan lock, so the
// two tasks' merges never interleave and the later one wins for a shared address. The records
// move into the scan map node by node: the task's map is discarded anyway, so none is copied.
void RunDiscoveryTask(const Discovery& discover, DeviceMap& scanMap, std::mutex& scanLock,
                      ScanJournal& journal, const ScanCheckpointHook& checkpoint) {
    DeviceMap own;
    {
        const JournalOfThisThread recording(journal);
        discover(own);
    }
    std::lock_guard lock(scanLock);
    bool first = true;
    while (!own.empty()) {
        auto stored = scanMap.insert(own.extract(own.begin()));
        if (!stored.inserted) {
            stored.position->second = std::move(stored.node.mapped());
        }
        if (first && checkpoint) {
            checkpoint(ScanCheckpoint::MergeUnderWay);
        }
        first = false;
    }
}

std::size_t CachedCount(const ScanCache& cache) {
    return cache.devices ? cache.devices->size() : 0;
}

SharedDeviceList Shared(DeviceList&& devices) {
    return std::make_shared<const DeviceList>(std::move(devices));
}

std::int64_t CalendarNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The report of a scan as it stood at `nowNs`, with the list it gave; null when it cannot be
// made (memory ran out), since a report must never cost the caller its list.
std::shared_ptr<const ScanReport> ReportAt(ScanJournal& journal, std::int64_t startNs,
                                           std::int64_t nowNs, std::size_t deviceCount) noexcept {
    try {
        auto report = std::make_shared<ScanReport>(SnapshotOf(journal));
        report->durationNs = nowNs - startNs;
        report->deviceCount = deviceCount;
        return report;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void SetScanSettings(const ScanSettings& settings) {
    std::lock_guard lock(cacheLock);
    TheScanCache().settings = settings;
}

namespace {

// `staleAtNs` is set by a caller that has read the clock and found the cache stale itself: that
// call scans, even when another call has refreshed the cache since, and its scan counts from
// that reading.
SharedDeviceList ScanShared(const Discovery& classic, const Discovery& interfaces,
                            const ScanCheckpointHook& checkpoint,
                            std::optional<std::int64_t> staleAtNs) {
    DeviceMap scanMap;
    std::mutex scanLock;
    ScanCache& cache = TheScanCache();
    const std::int64_t startNs = staleAtNs.value_or(SteadyNowNs());
    ScanSettings settings;

    {
        std::lock_guard lock(cacheLock);
        if (!staleAtNs && IsScanCacheFresh(CachedCount(cache), cache.scanTimeNs, startNs,
                                           cache.settings.cacheLifetime)) {
            ReceivedList(cache.reportNumber, startNs);
            return cache.devices;
        }
        settings = cache.settings;
    }
    if (checkpoint) {
        checkpoint(ScanCheckpoint::CacheFoundStale);
    }
    ScanJournal journal;
    journal.report.startedAtUnixMs = CalendarNowMs();

    // A task that cannot be started leaves as an exception; the destructor of a task already
    // started waits for it first, so the scan map outlives every task that refers to it.
    auto runClassic = [&] { RunDiscoveryTask(classic, scanMap, scanLock, journal, checkpoint); };
    auto runInterfaces = [&] {
        RunDiscoveryTask(interfaces, scanMap, scanLock, journal, checkpoint);
    };
    TaskThread classicTask(runClassic);
    TaskThread interfaceTask(runInterfaces);

    // The limits decide only the time-out lines and what the cache gets; the call itself always
    // waits for both tasks below.
    try {
        if (!classicTask.WaitFor(settings.classicWait)) {
            WriteScanLine(journal, scan_messages::kClassicTimeout, {ScanEvent::kClassicTimeout});
        }
        if (!interfaceTask.WaitFor(settings.interfaceWait)) {
            WriteScanLine(journal, scan_messages::kInterfaceTimeout,
                          {ScanEvent::kInterfaceTimeout});
        }
    } catch (const std::exception& e) {
        WriteScanLine(journal, std::string(scan_messages::kScanException) + e.what(),
                      {ScanEvent::kScanException, 0, 0, e.what()});
    }

    if (checkpoint) {
        checkpoint(ScanCheckpoint::RefreshStarting);
    }
    SharedDeviceList devices;
    {
        std::lock_guard cacheGuard(cacheLock);
        std::lock_guard scanGuard(scanLock);
        // The old list goes before the new one is made, so that the two are never held at once
        // (unless a caller is still reading the old one).
        cache.devices.reset();
        cache.reportNumber = 0;
        // Once both tasks have ended nothing more is merged, and the cache's list is the one
        // this call returns: made once, by moving the records out of the map, and shared.
        if (classicTask.HasEnded() && interfaceTask.HasEnded()) {
            devices = Shared(TakeDeviceList(scanMap));
            cache.devices = devices;
        } else {
            cache.devices = Shared(ToDeviceList(scanMap));
        }
        cache.scanTimeNs = startNs;
        // Made under the lock, so that a call served from this cache never finds the report of
        // an earlier scan beside it.
        cache.reportNumber =
            KeepListReport(ReportAt(journal, startNs, SteadyNowNs(), cache.devices->size()), true,
                           startNs, cache.devices->size());
    }
    if (checkpoint) {
        checkpoint(ScanCheckpoint::CacheRefreshed);
    }

    interfaceTask.Join();
    classicTask.Join();
    // An exception that ended a task stays with it: that task's devices are simply missing.
    if (!devices) {
        devices = Shared(TakeDeviceList(scanMap));
    }
    const std::int64_t endNs = SteadyNowNs();
    ReceivedList(KeepListReport(ReportAt(journal, startNs, endNs, devices->size()), false, startNs,
                                devices->size()),
                 endNs);
    return devices;
}

}  // namespace

SharedDeviceList ScanSharedDevicesWith(const Discovery& classic, const Discovery& interfaces,
                                       const ScanCheckpointHook& checkpoint) {
    return ScanShared(classic, interfaces, checkpoint, std::nullopt);
}

DeviceList ScanBluetoothDevicesWith(const Discovery& classic, const Discovery& interfaces,
                                    const ScanCheckpointHook& checkpoint) {
    return *ScanSharedDevicesWith(classic, interfaces, checkpoint);
}

CachedRead ReadCachedDevices(DeviceListReader read, void* context) {
    const std::int64_t nowNs = SteadyNowNs();
    std::lock_guard lock(cacheLock);
    const ScanCache& cache = TheScanCache();
    if (!IsScanCacheFresh(CachedCount(cache), cache.scanTimeNs, nowNs,
                          cache.settings.cacheLifetime)) {
        return {false, nowNs};
    }
    ReceivedList(cache.reportNumber, nowNs);
    read(*cache.devices, context);
    return {true, nowNs};
}

void ScanAndReadDevices(DeviceListReader read, void* context, const Discovery& classic,
                        const Discovery& interfaces, const ScanCheckpointHook& checkpoint,
                        std::int64_t staleAtNs) {
    const SharedDeviceList devices = ScanShared(classic, interfaces, checkpoint, staleAtNs);
    read(*devices, context);
}

void ReadScannedDevicesFrom(DeviceListReader read, void* context, const Discovery& classic,
                            const Discovery& interfaces, const ScanCheckpointHook& checkpoint) {
    if (const CachedRead cached = ReadCachedDevices(read, context); !cached.served) {
        ScanAndReadDevices(read, context, classic, interfaces, checkpoint, cached.nowNs);
    }
}

DeviceMap ScanCacheContents() {
    std::lock_guard lock(cacheLock);
    DeviceMap devices;
    if (const SharedDeviceList& cached = TheScanCache().devices) {
        for (const DeviceEntry& device : *cached) {
            devices.emplace(device.address, RecordOf(device));
        }
    }
    return devices;
}

void ForgetScanCache() {
    std::lock_guard lock(cacheLock);
    TheScanCache().devices.reset();
    TheScanCache().scanTimeNs = 0;
    TheScanCache().reportNumber = 0;
    ForgetCachedListReport();
}

}  // namespace vireo
