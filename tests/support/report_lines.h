// The scan report against the console lines of the same scan: both are written by one call, so
// what the lines say of the radio search, each radio's searches, each interface class and the
// waits must be exactly what the report says, for the simulator and for BlueZ alike.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vireo::test {

// The text of GetScanReportJSON, parsed; also kept for the schema check after the tests.
nlohmann::json ParsedScanReport(const char* text);

// What the scan's standard error lines say, in the form ReportTells gives.
nlohmann::json LinesTell(const std::vector<std::string>& lines);

// The same facts as the report states them.
nlohmann::json ReportTells(const nlohmann::json& report);

// Both, with each outcome's reason "ok" exactly when its code is 0, and every message naming its
// code.
void ExpectReportAgreesWithLines(const nlohmann::json& report,
                                 const std::vector<std::string>& lines);

}  // namespace vireo::test
