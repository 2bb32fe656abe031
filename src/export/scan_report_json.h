// The scan report as GetScanReportJSON writes it: compact UTF-8 JSON whose members are listed
// beside the export in vireo.h and, for programs, in docs/scan-report.schema.json.
#pragma once

#include <string>
#include <vector>

#include "export/local_adapters.h"
#include "inventory/scan_report_store.h"

namespace vireo {

// A local radio as it describes itself now, by its place in the platform's order (radio #1
// first); `read` is false when it could not be asked.
struct RadioDescription {
    bool read = false;
    LocalAdapter adapter;
};

// The document of `chosen`, the radios named from `radios`.
std::string BuildScanReportJson(const ChosenReport& chosen,
                                const std::vector<RadioDescription>& radios);

// The document when not even that could be made: no list known. Never goes away.
inline constexpr const char* kScanReportUnknown =
    "{\"version\":1,\"list\":\"none\",\"answer\":\"unknown\",\"message\":\"The report could not "
    "be made: the library ran out of memory.\",\"source\":\"none\",\"cacheAgeMs\":null,"
    "\"scanStartedAt\":null,\"scanDurationMs\":null,\"deviceCount\":0,\"radioSearch\":null,"
    "\"radios\":[],\"interfaceClasses\":[],\"timedOut\":[],\"exception\":null}";

}  // namespace vireo
