/*
 * Boils a scan's report and its console lines down to the same small JSON form, so that comparing
 * the two texts shows any disagreement. The lines are recognised by their fixed prefixes and
 * suffixes and read in order, because a search error belongs to the radio announced before it. The
 * report is stripped of what the lines do not say; its reasons and messages are then checked on
 * their own.
 */
#include "report_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "console_texts.h"
#include "schema_check.h"

namespace vireo::test {
namespace {

// The number after `prefix` (and before `suffix`); -1 when the line is not of that form.
long long NumberIn(const std::string& line, const std::string& prefix,
                   const std::string& suffix = "") {
    // The size test demands at least one character between prefix and suffix. It also keeps the
    // two from overlapping, which would make the length passed to substr wrap around.
    if (!line.starts_with(prefix) || !line.ends_with(suffix) ||
        line.size() <= prefix.size() + suffix.size()) {
        return -1;
    }
    const std::string digits =
        line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    // A minus sign is refused as well, so -1 can only mean "not this kind of line" and callers may
    // take 0 as a real number.
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoll(digits.c_str());
}

// Search error lines carry a code but no radio number, so they go to the radio announced last. If
// none was announced, a placeholder numbered 0 keeps the code in the comparison, and back() is not
// called on an empty array. The reference holds until the next radio is added.
nlohmann::json& LastRadio(nlohmann::json& told) {
    if (told["radios"].empty()) {
        told["radios"].push_back({{"number", 0}, {"knownDevices", 0}, {"inquiry", 0}});
    }
    return told["radios"].back();
}

}  // namespace

nlohmann::json ParsedScanReport(const char* text) {
    EXPECT_NE(text, nullptr);
    // EXPECT_NE records the failure but does not stop, so null must be turned away before it is
    // used as text.
    if (text == nullptr) {
        return nullptr;
    }
    // Handed over before parsing, since parse throws on malformed text.
    KeepForSchemaCheck(text);
    return nlohmann::json::parse(text);
}

nlohmann::json LinesTell(const std::vector<std::string>& lines) {
    nlohmann::json told = {{"radioSearch", nullptr},
                           {"radios", nlohmann::json::array()},
                           {"interfaceClasses", nlohmann::json::array()},
                           {"timedOut", nlohmann::json::array()}};
    for (const std::string& line : lines) {
        long long n = 0;
        if ((n = NumberIn(line, kNoRadio)) >= 0) {
            told["radioSearch"] = {{"code", n}};
        } else if ((n = NumberIn(line, kRadioFound)) >= 0) {
            // Both searches start at 0, meaning success, because a line appears only for a failure
            // and then overwrites the 0.
            told["radios"].push_back({{"number", n}, {"knownDevices", 0}, {"inquiry", 0}});
        } else if ((n = NumberIn(line, kKnownSearchFailed)) >= 0) {
            LastRadio(told)["knownDevices"] = n;
        } else if ((n = NumberIn(line, kInquirySearchFailed)) >= 0) {
            LastRadio(told)["inquiry"] = n;
        } else if ((n = NumberIn(line, kRadioCountBefore, kRadioCountAfter)) >= 0) {
            told["radioSearch"] = {{"code", 0}, {"radios", n}};
        } else if ((n = NumberIn(line, kClassOpenFailed)) >= 0) {
            told["interfaceClasses"].push_back({{"opened", false}, {"code", n}});
        } else if (line == kNoInterface) {
            // This line has no number in it, so the zero is filled in to match a report that says
            // 0 interfaces.
            told["interfaceClasses"].push_back({{"opened", true}, {"interfaces", 0}});
        } else if ((n = NumberIn(line, kInterfaceCountBefore, kInterfaceCountAfter)) >= 0) {
            told["interfaceClasses"].push_back({{"opened", true}, {"interfaces", n}});
        } else if (line == kClassicTimeout) {
            told["timedOut"].push_back("classic");
        } else if (line == kInterfaceTimeout) {
            told["timedOut"].push_back("interfaces");
        }
    }
    return told;
}

// Members are read with at(), which throws when one is absent, so an incomplete report fails the
// test instead of comparing as null.
nlohmann::json ReportTells(const nlohmann::json& report) {
    nlohmann::json told = {{"radioSearch", nullptr},
                           {"radios", nlohmann::json::array()},
                           {"interfaceClasses", nlohmann::json::array()},
                           {"timedOut", report.at("timedOut")}};
    const nlohmann::json& search = report.at("radioSearch");
    if (!search.is_null()) {
        if (search.at("code") != 0) {
            told["radioSearch"] = {{"code", search.at("code")}};
        } else {
            // The count comes from the length of the report's radio array, so a total on the
            // console that differs from the radios listed shows up.
            told["radioSearch"] = {{"code", 0}, {"radios", report.at("radios").size()}};
        }
    }
    for (const nlohmann::json& radio : report.at("radios")) {
        told["radios"].push_back({{"number", radio.at("number")},
                                  {"knownDevices", radio.at("knownDevices").at("code")},
                                  {"inquiry", radio.at("inquiry").at("code")}});
    }
    for (const nlohmann::json& each : report.at("interfaceClasses")) {
        // A class that failed to open is compared by its code, an opened one by its interface
        // count, as the lines give just one of the two.
        if (!each.at("opened").get<bool>()) {
            told["interfaceClasses"].push_back(
                {{"opened", false}, {"code", each.at("outcome").at("code")}});
        } else {
            told["interfaceClasses"].push_back(
                {{"opened", true}, {"interfaces", each.at("interfaces")}});
        }
    }
    return told;
}

void ExpectReportAgreesWithLines(const nlohmann::json& report,
                                 const std::vector<std::string>& lines) {
    // Object keys are sorted, so the order of insertion does not matter, but array order does:
    // radios and classes must come in the same sequence on both sides.
    EXPECT_EQ(ReportTells(report).dump(1), LinesTell(lines).dump(1));
    std::vector<nlohmann::json> outcomes;
    if (!report.at("radioSearch").is_null()) {
        outcomes.push_back(report.at("radioSearch"));
    }
    for (const nlohmann::json& radio : report.at("radios")) {
        outcomes.push_back(radio.at("knownDevices"));
        outcomes.push_back(radio.at("inquiry"));
    }
    for (const nlohmann::json& each : report.at("interfaceClasses")) {
        outcomes.push_back(each.at("outcome"));
    }
    for (const nlohmann::json& outcome : outcomes) {
        const long long code = outcome.at("code").get<long long>();
        // Comparing two booleans checks both directions: code 0 without "ok" fails, and so does
        // "ok" with any other code.
        EXPECT_EQ(code == 0, outcome.at("reason") == "ok") << outcome.dump();
        if (code != 0) {
            // The parentheses make the match exact: code 31 needs "(31)", which a message holding
            // "(310)" does not contain.
            EXPECT_NE(
                outcome.at("message").get<std::string>().find("(" + std::to_string(code) + ")"),
                std::string::npos)
                << outcome.dump();
        }
    }
}

}  // namespace vireo::test
