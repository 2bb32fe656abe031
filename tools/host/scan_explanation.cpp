/*
 * Turns the library's JSON report into an exit code and one line for standard error, working on
 * local values alone.
 */
#include "scan_explanation.h"

#include <nlohmann/json.hpp>

namespace vireo_host {
namespace {

// The report's sentence as the rest of a "vireo: " line: lower case first, no full stop.
std::string AsLineRest(std::string sentence) {
    if (!sentence.empty() && sentence.back() == '.') {
        sentence.pop_back();
    }
    if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') {
        sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
    }
    return sentence;
}

}  // namespace

Explanation ExplainScanReport(const char* report) {
    if (report == nullptr) {
        return {};
    }
    // With exceptions off, bad JSON gives a discarded value, which is no object and so takes the
    // quiet return below.
    const nlohmann::json document = nlohmann::json::parse(report, nullptr, false);
    if (!document.is_object()) {
        return {};
    }
    const std::string answer = document.value("answer", "");
    const std::string message = document.value("message", "");
    Explanation explanation;
    if (answer == "no-adapter") {
        explanation.exitCode = kNoAdapter;
    } else if (answer == "timed-out") {
        explanation.exitCode = kWaitTimedOut;
    } else if (answer == "partial") {
        explanation.exitCode = kSearchFailed;
    } else if (answer != "full" || document.value("deviceCount", 0) > 0) {
        // Reached by "full" with devices and by an unknown or absent answer. "full" with
        // deviceCount 0 goes on instead and prints its message with exit code 0.
        return explanation;
    }
    explanation.line = "vireo: " + AsLineRest(message) + "\n";
    return explanation;
}

}  // namespace vireo_host
