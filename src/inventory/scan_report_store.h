// The reports of the device lists that the exports handed out lately, and which one each thread
// received last: GetScanReportJSON describes the list behind the calling thread's last answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "records/scan_report.h"

namespace vireo {

// One device list as a call received it.
struct ListReport {
    std::uint64_t number = 0;                // 0: no list yet
    std::shared_ptr<const ScanReport> scan;  // the scan that made the list; null when unknown
    bool fromCache = false;
    std::int64_t cacheAgeNs = 0;  // on a cache hit: the time since that scan started
    std::size_t deviceCount = 0;
};

// Keeps the report of a list that a call on this thread has just received, and makes it this
// thread's last. Copies no report: only `scan` is shared.
void PublishListReport(std::shared_ptr<const ScanReport> scan, bool fromCache,
                       std::int64_t cacheAgeNs, std::size_t deviceCount);

enum class ReportOwner {
    kCallingThread,  // the list this thread received last
    kOtherThread,    // this thread received none lately: the process's last list
    kNone,           // no call has received a list yet
};

struct ChosenReport {
    ReportOwner owner = ReportOwner::kNone;
    ListReport list;
};

// The report of this thread's last list while it is among the last kept ones, else the
// process's last one.
ChosenReport ReportForThisThread();

// Forgets every report, for tests that run many scenarios in one process.
void ForgetListReports();

// How many reports are kept: a thread whose last list is older than this many later lists of
// other threads is given the process's last one.
inline constexpr std::size_t kKeptListReports = 64;

}  // namespace vireo
