#include "inventory/scan_report_store.h"

#include <array>
#include <mutex>

#include "platform/thread_slot.h"

namespace vireo {
namespace {

struct ReportRing {
    std::array<ListReport, kKeptListReports> entries;
    std::uint64_t lastNumber = 0;
    bool any = false;  // a list was kept since the start or the last ForgetListReports
};

// Constant-initialised, so it is usable before any export runs.
std::mutex ringLock;

ReportRing& TheRing() {
    static ReportRing ring;
    return ring;
}

}  // namespace

void PublishListReport(std::shared_ptr<const ScanReport> scan, bool fromCache,
                       std::int64_t cacheAgeNs, std::size_t deviceCount) {
    std::uint64_t number = 0;
    std::shared_ptr<const ScanReport> replaced;
    {
        std::lock_guard guard(ringLock);
        ReportRing& ring = TheRing();
        number = ++ring.lastNumber;
        ListReport& entry = ring.entries[number % kKeptListReports];
        // The report it replaces is released after the lock.
        replaced = std::move(entry.scan);
        entry = {number, std::move(scan), fromCache, cacheAgeNs, deviceCount};
        ring.any = true;
    }
    WriteThreadSlot(ThreadSlot::kLastScanReport, static_cast<std::uintptr_t>(number));
}

ChosenReport ReportForThisThread() {
    const auto own = static_cast<std::uint64_t>(ReadThreadSlot(ThreadSlot::kLastScanReport));
    std::lock_guard guard(ringLock);
    const ReportRing& ring = TheRing();
    if (!ring.any) {
        return {};
    }
    const ListReport& mine = ring.entries[own % kKeptListReports];
    if (own != 0 && mine.number == own) {
        return {ReportOwner::kCallingThread, mine};
    }
    return {ReportOwner::kOtherThread, ring.entries[ring.lastNumber % kKeptListReports]};
}

void ForgetListReports() {
    std::lock_guard guard(ringLock);
    ReportRing& ring = TheRing();
    // Numbers go on rising, so that no thread's slot names a report made after this.
    for (ListReport& entry : ring.entries) {
        entry = ListReport{};
    }
    ring.any = false;
}

}  // namespace vireo
