#include "inventory/scan_report_store.h"

#include <array>
#include <chrono>
#include <mutex>

namespace vireo {
namespace {

struct ReportRing {
    std::array<ListReport, kKeptListReports> entries;
    ListReport cached;  // the report of the list the cache serves
    std::uint64_t lastNumber = 0;
    std::uint64_t newest =
        0;  // the number of the process's last list; 0 when none since forgetting
};

// Constant-initialised, so it is usable before any export runs.
std::mutex ringLock;

ReportRing& TheRing() {
    static ReportRing ring;
    return ring;
}

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The entry of list `number`, when it is still kept.
const ListReport* Kept(const ReportRing& ring, std::uint64_t number) {
    if (number == 0) {
        return nullptr;
    }
    if (ring.cached.number == number) {
        return &ring.cached;
    }
    const ListReport& entry = ring.entries[number % kKeptListReports];
    return entry.number == number ? &entry : nullptr;
}

}  // namespace

std::uint64_t KeepListReport(std::shared_ptr<const ScanReport> scan, bool cached,
                             std::int64_t scanStartNs, std::size_t deviceCount) {
    ListReport replaced;  // released after the lock
    std::lock_guard guard(ringLock);
    ReportRing& ring = TheRing();
    const std::uint64_t number = ++ring.lastNumber;
    ListReport& entry = cached ? ring.cached : ring.entries[number % kKeptListReports];
    replaced = std::move(entry);
    entry = {number, std::move(scan), cached, scanStartNs, 0, deviceCount};
    ring.newest = number;
    return number;
}

ChosenReport ReportForThisThread() {
    const auto own = static_cast<std::uint64_t>(ReadThreadSlot(ThreadSlot::kLastScanReport));
    const auto receivedNs = static_cast<std::int64_t>(ReadThreadSlot(ThreadSlot::kLastListTime));
    const std::int64_t nowNs = SteadyNowNs();
    std::lock_guard guard(ringLock);
    const ReportRing& ring = TheRing();
    ChosenReport chosen;
    if (const ListReport* mine = Kept(ring, own)) {
        chosen = {ReportOwner::kCallingThread, *mine};
        chosen.list.cacheAgeNs = receivedNs - mine->scanStartNs;
    } else if (const ListReport* last = Kept(ring, ring.newest)) {
        chosen = {ReportOwner::kOtherThread, *last};
        chosen.list.cacheAgeNs = nowNs - last->scanStartNs;
    }
    return chosen;
}

void ForgetListReports() {
    std::lock_guard guard(ringLock);
    ReportRing& ring = TheRing();
    // Numbers go on rising, so that no thread's slot names a report kept after this.
    for (ListReport& entry : ring.entries) {
        entry = ListReport{};
    }
    ring.newest = ring.cached.number;
}

void ForgetCachedListReport() {
    std::lock_guard guard(ringLock);
    ReportRing& ring = TheRing();
    if (ring.newest == ring.cached.number) {
        ring.newest = 0;
    }
    ring.cached = ListReport{};
}

}  // namespace vireo
