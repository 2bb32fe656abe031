/*
 * Turns the report of one scan into a JSON document. Each search's error code becomes an Outcome
 * (code, reason, sentence), and AnswerOf condenses the same outcomes into one overall word, so the
 * summary and the details cannot disagree. A Writer then puts the members out in a fixed order,
 * null or an empty array standing where the scan left nothing to tell. Nothing here touches a
 * radio: the radios' names come in with the call, and the state lives in the Writer of that call.
 */
#include "export/scan_report_json.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "export/json_escape.h"
#include "export/wide_to_utf8.h"
#include "interfaces/interface_classes.h"
#include "platform/error_meaning.h"

namespace vireo {
namespace {

constexpr std::uint32_t kNothingMoreFound = 259;  // ERROR_NO_MORE_ITEMS: not a failure

// The result of one search as the document shows it. Code 0 goes with the reason "ok"; the message
// is a whole sentence, because AnswerOf also quotes it.
struct Outcome {
    std::uint32_t code = 0;
    std::string reason;
    std::string message;
};

// Both 0 and 259 are ordinary ends of a search, so neither makes the overall answer "partial".
bool IsFailure(std::uint32_t code) {
    return code != 0 && code != kNothingMoreFound;
}

// Only a count of exactly 1 takes the singular: "1 interface", but "0 interfaces" and "2
// interfaces".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Gives "what: meaning (code).", so `what` comes without a full stop. The number stays in the text
// for codes whose meaning says little.
std::string Failed(std::string_view what, std::uint32_t code) {
    return std::string(what) + ": " + std::string(MeaningOfError(code).meaning) + " (" +
           std::to_string(code) + ").";
}

// Called only when the radio search failed. Here 259 means that there is no adapter at all, so it
// gets a reason of its own instead of the "nothing-more-found" of the other searches.
Outcome RadioSearchOutcome(const ScanReport& scan) {
    const std::uint32_t code = scan.radioSearch.code;
    if (code == kNothingMoreFound) {
        return {code, "no-adapter",
                "No Bluetooth adapter: " + std::string(NoRadioMeaning()) + " (259)."};
    }
    return {code, std::string(MeaningOfError(code).reason), Failed("No Bluetooth adapter", code)};
}

// The number in the text is the report's own radio number, the one written as "number" beside this
// outcome, so a message can be matched to its radio.
Outcome KnownOutcome(const RadioReport& radio) {
    const std::uint32_t code = radio.knownDevices.code;
    const std::string name = "radio #" + std::to_string(radio.number);
    if (code == 0) {
        return {0, "ok", "The known devices of " + name + " were read."};
    }
    if (code == kNothingMoreFound) {
        return {code, "nothing-more-found",
                "The system knows no device of " + name + " (259): none is paired or remembered."};
    }
    return {code, std::string(MeaningOfError(code).reason),
            Failed("The search for the known devices of " + name + " failed", code)};
}

// Reads the codes as KnownOutcome does, but for the search for devices in range: 0 means some were
// found, 259 that none answered.
Outcome InquiryOutcome(const RadioReport& radio) {
    const std::uint32_t code = radio.inquiry.code;
    const std::string name = "radio #" + std::to_string(radio.number);
    if (code == 0) {
        return {0, "ok", "The inquiry of " + name + " found devices in range."};
    }
    if (code == kNothingMoreFound) {
        return {code, "nothing-more-found",
                "No new device answered the inquiry of " + name + " (259)."};
    }
    return {code, std::string(MeaningOfError(code).reason),
            Failed("The inquiry of " + name + " failed", code)};
}

// The index comes from the report and is checked before the table is read; one beyond the table
// still gets a name, so its entry can be written.
std::string ClassName(std::size_t classIndex) {
    if (classIndex >= kInterfaceClassCount) {
        return "unknown";
    }
    const std::u16string_view type = kInterfaceClasses[classIndex].deviceType;
    return std::string(type.begin(), type.end());  // ASCII
}

// The order of the tests matters: a class that was never opened has no count to go by, and a count
// above 0 decides before the code that ended the listing is looked at.
Outcome ClassOutcome(const InterfaceClassReport& each) {
    const std::uint32_t code = each.outcome.code;
    const std::string name = "the " + ClassName(each.classIndex) + " interface class";
    if (!each.opened) {
        return {code, std::string(MeaningOfError(code).reason),
                Failed("The interfaces of " + name + " could not be listed", code)};
    }
    // Reports code 0, not the code of the listing: 3 interfaces and a final 259 give "Found 3
    // interfaces of ..." with code 0.
    if (each.interfaceCount > 0) {
        return {0, "ok",
                "Found " + Counted(each.interfaceCount, "interface", "interfaces") + " of " + name +
                    "."};
    }
    // Nothing was found and nothing failed; the code, 0 or 259, is kept in both the member and the
    // message.
    if (!IsFailure(code)) {
        return {code, "nothing-more-found",
                "No interface of " + name + " is present (" + std::to_string(code) + ")."};
    }
    return {code, std::string(MeaningOfError(code).reason),
            Failed("Listing the interfaces of " + name + " ended", code)};
}

// Lets an outcome's sentence go on after "The list may be incomplete: ", so "The inquiry of ..."
// becomes "the inquiry of ...". Only an ASCII capital is changed, and an empty text is returned as
// it is.
std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// The key is only a view, so it must point to a string literal, as it does in every return of
// AnswerOf; the message is built at run time and therefore owned.
struct Answer {
    std::string_view key;
    std::string message;
};

// The one word a program acts on, and why: the radio search first (nothing else matters when no
// adapter was reached), then the waits, then any search that failed.
Answer AnswerOf(const ChosenReport& chosen) {
    // Tested before the scan pointer: without a list there is no scan either, and that must read
    // as "none", not as "unknown".
    if (chosen.owner == ReportOwner::kNone) {
        return {"none", "No device list has been made yet."};
    }
    if (!chosen.list.scan) {
        return {"unknown",
                "What the scan behind this list met is not known: the library ran out "
                "of memory while keeping its report."};
    }
    const ScanReport& scan = *chosen.list.scan;
    if (scan.radioSearchFailed) {
        return {"no-adapter", RadioSearchOutcome(scan).message};
    }
    if (scan.classicTimedOut || scan.interfacesTimedOut) {
        const std::string_view which = scan.classicTimedOut && scan.interfacesTimedOut
                                           ? "Neither discovery ended within its wait"
                                       : scan.classicTimedOut
                                           ? "The classic discovery did not end within its wait"
                                           : "The interface discovery did not end within its wait";
        return {"timed-out",
                std::string(which) +
                    ": the call still waited for it, but the cache kept only what had been found "
                    "by then."};
    }
    // The first failure found supplies the message: radios in report order, known devices before
    // the inquiry, then the interface classes. Later failures show only in their own outcomes
    // further down the document.
    for (const RadioReport& radio : scan.radios) {
        for (const Outcome& outcome : {KnownOutcome(radio), InquiryOutcome(radio)}) {
            if (IsFailure(outcome.code)) {
                return {"partial", "The list may be incomplete: " + LowerFirst(outcome.message)};
            }
        }
    }
    for (const InterfaceClassReport& each : scan.interfaceClasses) {
        if (const Outcome outcome = ClassOutcome(each); IsFailure(outcome.code)) {
            return {"partial", "The list may be incomplete: " + LowerFirst(outcome.message)};
        }
    }
    if (scan.exceptionHappened) {
        return {"partial",
                "The list may be incomplete: waiting for a discovery failed inside the runtime."};
    }
    // A negative radio count, or fewer class entries than the table has classes, means that some
    // search left no result. This comes after the failures, so that a known cause is named before
    // this general one.
    if (scan.radioCount < 0 || scan.interfaceClasses.size() < kInterfaceClassCount) {
        return {"partial",
                "The list may be incomplete: the scan behind it had not finished every search "
                "when its list was kept."};
    }
    // Reached only when no test above found a gap, so an empty list here is a complete answer.
    if (chosen.list.deviceCount == 0) {
        return {"full", "Every search answered, and none found a device."};
    }
    return {"full", "Every search answered; " +
                        Counted(chosen.list.deviceCount, "device is", "devices are") + " listed."};
}

// Writes members in the order the schema lists them; texts are escaped as the device document's.
struct Writer {
    std::string out;
    // True while nothing stands yet in the innermost open bracket. Open sets it and Close clears
    // it, so no stack is needed: after a nested value closes, the enclosing bracket is known to
    // hold something.
    bool first = true;

    // The key is written without escaping, so it must be plain text such as the literals used
    // here. A value has to follow at once.
    void Key(std::string_view key) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += '"';
        out += key;
        out += "\":";
    }
    void Text(std::string_view text) {
        out += '"';
        AppendJsonEscaped(out, text);
        out += '"';
    }
    void Null() { out += "null"; }
    void Number(std::int64_t value) { out += std::to_string(value); }
    void Open(char bracket) {
        out += bracket;
        first = true;
    }
    void Close(char bracket) {
        out += bracket;
        first = false;
    }
    // Separates array elements. It leaves `first` true, which suits an object, whose Close clears
    // it; after a bare text the caller has to clear it, or the next element would get no comma.
    void Element() {
        if (!first) {
            out += ',';
        }
        first = true;
    }
};

// Writes the value only; the caller has already written the key it belongs to.
void WriteOutcome(Writer& w, const Outcome& outcome) {
    w.Open('{');
    w.Key("code");
    w.Number(outcome.code);
    w.Key("reason");
    w.Text(outcome.reason);
    w.Key("message");
    w.Text(outcome.message);
    w.Close('}');
}

// The calendar time as UTC with milliseconds: "2026-12-25T16:55:00.123Z".
std::string CalendarText(std::int64_t unixMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(unixMs)};
    // Rounds down, not towards zero, so the time of day is never negative: -1 ms gives 1969-12-31
    // at 23:59:59.999.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string Utf8OfWide(std::u16string_view text) {
    return WideToUtf8(text);
}

// The runtime's description of an exception, kept to printable ASCII so that the document stays
// valid UTF-8 whatever the runtime wrote.
std::string Printable(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        kept += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return kept;
}

// The last return also serves a value outside the enumeration, so the member always has a text.
std::string_view OwnerKey(ReportOwner owner) {
    switch (owner) {
        case ReportOwner::kCallingThread:
            return "calling-thread";
        case ReportOwner::kOtherThread:
            return "other-thread";
        case ReportOwner::kNone:
            break;
    }
    return "none";
}

// The result has 38 characters, braces included, and fits the buffer with its terminator. Letters
// are upper case and leading zeros are kept.
std::string GuidText(const GUID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(id.Data1), static_cast<unsigned>(id.Data2),
                  static_cast<unsigned>(id.Data3), id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

}  // namespace

std::string BuildScanReportJson(const ChosenReport& chosen,
                                const std::vector<RadioDescription>& radios) {
    // Null in two cases, no list at all or a list whose report was lost. Every member below that
    // needs the scan tests this pointer; source, cache age and device count depend on the list
    // alone.
    const ScanReport* scan = chosen.owner == ReportOwner::kNone ? nullptr : chosen.list.scan.get();
    const Answer answer = AnswerOf(chosen);
    Writer w;
    w.Open('{');
    w.Key("version");
    w.Number(1);
    w.Key("list");
    w.Text(OwnerKey(chosen.owner));
    w.Key("answer");
    w.Text(answer.key);
    w.Key("message");
    w.Text(answer.message);
    w.Key("source");
    w.Text(chosen.owner == ReportOwner::kNone ? "none" : chosen.list.fromCache ? "cache" : "scan");
    w.Key("cacheAgeMs");
    if (chosen.owner != ReportOwner::kNone && chosen.list.fromCache) {
        // Whole milliseconds, the rest cut off: 1,999,999 ns is written as 1.
        w.Number(chosen.list.cacheAgeNs / 1000000);
    } else {
        w.Null();
    }
    w.Key("scanStartedAt");
    if (scan != nullptr) {
        w.Text(CalendarText(scan->startedAtUnixMs));
    } else {
        w.Null();
    }
    w.Key("scanDurationMs");
    // A negative duration is not a measured one and is written as null.
    if (scan != nullptr && scan->durationNs >= 0) {
        w.Number(scan->durationNs / 1000000);
    } else {
        w.Null();
    }
    w.Key("deviceCount");
    w.Number(chosen.owner == ReportOwner::kNone
                 ? 0
                 : static_cast<std::int64_t>(chosen.list.deviceCount));
    w.Key("radioSearch");
    // Three states: a failed search, a known count, and null when the scan is absent or has
    // neither. A count of 0 without the failure mark still reads "ok".
    if (scan != nullptr && scan->radioSearchFailed) {
        WriteOutcome(w, RadioSearchOutcome(*scan));
    } else if (scan != nullptr && scan->radioCount >= 0) {
        WriteOutcome(w, {0, "ok",
                         "Found " +
                             Counted(static_cast<std::uint64_t>(scan->radioCount),
                                     "Bluetooth adapter", "Bluetooth adapters") +
                             "."});
    } else {
        w.Null();
    }
    w.Key("radios");
    w.Open('[');
    if (scan != nullptr) {
        for (const RadioReport& radio : scan->radios) {
            w.Element();
            w.Open('{');
            w.Key("number");
            w.Number(radio.number);
            // Numbers start at 1, so radio #1 is radios[0]. The descriptions were read separately
            // and may be fewer, or none, hence the range test before the index is used.
            const bool described =
                radio.number >= 1 && radio.number <= radios.size() && radios[radio.number - 1].read;
            // An undescribed radio gets empty texts, so its members are present all the same.
            // `none` is a named object because the reference below may bind to it.
            const LocalAdapter none;
            const LocalAdapter& adapter = described ? radios[radio.number - 1].adapter : none;
            w.Key("address");
            w.Text(Utf8OfWide(adapter.address));
            w.Key("name");
            w.Text(Utf8OfWide(adapter.name));
            w.Key("knownDevices");
            WriteOutcome(w, KnownOutcome(radio));
            w.Key("inquiry");
            WriteOutcome(w, InquiryOutcome(radio));
            w.Close('}');
        }
    }
    w.Close(']');
    w.Key("interfaceClasses");
    w.Open('[');
    if (scan != nullptr) {
        for (const InterfaceClassReport& each : scan->interfaceClasses) {
            w.Element();
            w.Open('{');
            w.Key("name");
            w.Text(ClassName(each.classIndex));
            w.Key("identifier");
            // An index beyond the table gives an empty identifier, beside the name "unknown" from
            // ClassName.
            w.Text(each.classIndex < kInterfaceClassCount
                       ? GuidText(kInterfaceClasses[each.classIndex].identifier)
                       : "");
            w.Key("opened");
            w.out += each.opened ? "true" : "false";
            w.Key("interfaces");
            w.Number(each.interfaceCount);
            w.Key("outcome");
            WriteOutcome(w, ClassOutcome(each));
            w.Close('}');
        }
    }
    w.Close(']');
    w.Key("timedOut");
    w.Open('[');
    if (scan != nullptr && scan->classicTimedOut) {
        w.Element();
        w.Text("classic");
        // Text does not clear the flag that Element set; without this line "interfaces" would
        // follow "classic" with no comma.
        w.first = false;
    }
    if (scan != nullptr && scan->interfacesTimedOut) {
        w.Element();
        w.Text("interfaces");
        w.first = false;
    }
    w.Close(']');
    w.Key("exception");
    if (scan != nullptr && scan->exceptionHappened) {
        w.Text(Printable(scan->exceptionText));
    } else {
        w.Null();
    }
    w.Close('}');
    // `out` is a member, not a local variable, so without the move the whole document would be
    // copied.
    return std::move(w.out);
}

}  // namespace vireo
