// What one scan met on its way to the device list: the record that GetScanReportJSON describes.
// It is filled by the same calls that write the scan's console lines (scan_journal.h), so the
// two never tell different stories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vireo {

// One search as the platform answered it: `code` is its GetLastError, 0 when it succeeded.
struct SearchOutcome {
    std::uint32_t code = 0;
};

struct RadioReport {
    std::uint32_t number = 0;  // counted from 1, as the console line counts it
    SearchOutcome knownDevices;
    SearchOutcome inquiry;
};

struct InterfaceClassReport {
    std::size_t classIndex = 0;  // the row of kInterfaceClasses
    bool opened = false;         // false: the class could not be listed, `outcome` says why
    std::uint32_t interfaceCount = 0;
    SearchOutcome outcome;  // after opening: 0 with interfaces, else the code that ended the list
};

struct ScanReport {
    std::int64_t startedAtUnixMs = 0;  // calendar time at the start of the scan
    std::int64_t durationNs = -1;      // -1 while the scan still runs
    bool radioSearchFailed = false;
    SearchOutcome radioSearch;
    std::int32_t radioCount = -1;  // from the adapter count line; -1 when none was written
    std::vector<RadioReport> radios;
    std::vector<InterfaceClassReport> interfaceClasses;
    bool classicTimedOut = false;
    bool interfacesTimedOut = false;
    bool exceptionHappened = false;
    std::string exceptionText;  // as the runtime described it
    std::size_t deviceCount = 0;
};

}  // namespace vireo
