// The calls that write a scan's console lines. Each writes its line and records what the line
// says in the report of the scan under way, in one call, so that the console and the report
// cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "records/scan_report.h"

namespace vireo {

// What one console line of a scan says.
enum class ScanEvent {
    kRadioFound,         // `value`: the radio's number, from 1
    kRadioCount,         // `value`: how many radios were searched
    kNoRadio,            // `value`: the radio search's error code
    kKnownSearchFailed,  // `value`: the error code, for the radio found last
    kInquiryFailed,      // `value`: the error code, for the radio found last
    kClassOpenFailed,    // `value`: the error code; `classIndex`: the interface class
    kNoInterface,        // `value`: the code that ended the list at once; `classIndex`
    kInterfaceCount,     // `value`: the number of interfaces; `classIndex`
    kClassicTimeout,
    kInterfaceTimeout,
    kScanException,  // `text`: the exception's description
};

struct ScanNote {
    ScanEvent event;
    std::uint32_t value;
    std::size_t classIndex;
    std::string_view text;

    ScanNote(ScanEvent what, std::uint32_t number = 0, std::size_t interfaceClass = 0,
             std::string_view description = {}) noexcept
        : event(what), value(number), classIndex(interfaceClass), text(description) {}
};

// The report of one scan, written by its two tasks and its caller at once.
struct ScanJournal {
    std::mutex lock;
    ScanReport report;
};

// What `note` changes in `report`; the one place where a line's meaning enters the report.
void RecordScanNote(ScanReport& report, const ScanNote& note);

// Writes `line` to the console (WriteNarrowLine) and records `note` in `journal`.
void WriteScanLine(ScanJournal& journal, std::string_view line, const ScanNote& note);

// The same for the scan whose task runs on this thread (JournalOfThisThread); a discovery run
// outside a scan, by a test, only writes the line.
void WriteScanLine(std::string_view line, const ScanNote& note);

// Makes `journal` the one this thread's lines are recorded in, until the scope ends.
struct JournalOfThisThread {
    explicit JournalOfThisThread(ScanJournal& journal) noexcept;
    ~JournalOfThisThread();
    JournalOfThisThread(const JournalOfThisThread&) = delete;
    JournalOfThisThread& operator=(const JournalOfThisThread&) = delete;

  private:
    std::uintptr_t previous_;
};

// A copy of the report as it stands, taken under the journal's lock.
ScanReport SnapshotOf(ScanJournal& journal);

}  // namespace vireo
