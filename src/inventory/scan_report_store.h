// The reports of the device lists that the exports handed out lately, and which one each thread
// received last: GetScanReportJSON describes the list behind the calling thread's last answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/thread_slot.h"
#include "records/scan_report.h"

namespace vireo {

// One device list as calls receive it.
struct ListReport {
    std::uint64_t number = 0;                // 0: no list yet
    std::shared_ptr<const ScanReport> scan;  // the scan that made the list; null when unknown
    bool fromCache = false;                  // the cache's list, served to calls while fresh
    std::int64_t scanStartNs = 0;            // steady clock at the start of that scan
    std::int64_t cacheAgeNs = 0;             // for the cache's list: its age when it was received
    std::size_t deviceCount = 0;
};

// Keeps the report of a list and gives its number, for ReceivedList. `cached`: the list the
// cache now serves; its report is kept until the next one, however many lists come between.
std::uint64_t KeepListReport(std::shared_ptr<const ScanReport> scan, bool cached,
                             std::int64_t scanStartNs, std::size_t deviceCount);

// Makes list `number`, received at `atNs` (steady clock), this thread's last: two numbers into
// the thread's slots, no lock and no allocation, so that a cache hit costs next to nothing more.
inline void ReceivedList(std::uint64_t number, std::int64_t atNs) noexcept {
    WriteThreadSlots(ThreadSlot::kLastScanReport, static_cast<std::uintptr_t>(number),
                     ThreadSlot::kLastListTime, static_cast<std::uintptr_t>(atNs));
}

enum class ReportOwner {
    kCallingThread,  // the list this thread received last
    kOtherThread,    // this thread received none lately: the process's last list
    kNone,           // no call has received a list yet
};

struct ChosenReport {
    ReportOwner owner = ReportOwner::kNone;
    ListReport list;
};

// The report of this thread's last list while it is kept, else the process's last one.
ChosenReport ReportForThisThread();

// Forgets every report but the one of the list the cache still serves, for tests.
void ForgetListReports();

// Forgets the report of the cache's list, when the cache is emptied.
void ForgetCachedListReport();

// How many lists' reports are kept besides the cache's: a thread whose last list is older than
// this many later lists of other threads is given the process's last one.
inline constexpr std::size_t kKeptListReports = 64;

}  // namespace vireo
