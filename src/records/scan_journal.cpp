/*
 * Turns what a scan meets into fields of its report while printing the matching console lines. A
 * JournalOfThisThread scope puts the journal's address in a thread slot; the two-argument
 * WriteScanLine looks there and, if it finds one, passes it to the overload that prints, takes the
 * lock and calls RecordScanNote. SnapshotOf copies the report under the same lock. The slot does
 * not own the journal, so the journal must outlive the scope.
 */
#include "records/scan_journal.h"

#include "platform/console.h"
#include "platform/thread_slot.h"

namespace vireo {
namespace {

// Finds the entry by class index or appends one, so repeated notes for a class update a single
// entry. The reference holds only until the vector next grows.
InterfaceClassReport& ClassReport(ScanReport& report, std::size_t classIndex) {
    for (InterfaceClassReport& each : report.interfaceClasses) {
        if (each.classIndex == classIndex) {
            return each;
        }
    }
    report.interfaceClasses.push_back({});
    report.interfaceClasses.back().classIndex = classIndex;
    return report.interfaceClasses.back();
}

// A search failure belongs to the radio whose line came last; one before any radio line (which
// the classic discovery never writes) is kept under a radio 0 rather than lost.
RadioReport& CurrentRadio(ScanReport& report) {
    if (report.radios.empty()) {
        report.radios.push_back({});
    }
    return report.radios.back();
}

}  // namespace

// Takes no lock itself; WriteScanLine holds the journal's. Order matters for radios: kRadioFound
// with 2, then kInquiryFailed, puts the error code on radio 2.
void RecordScanNote(ScanReport& report, const ScanNote& note) {
    switch (note.event) {
        case ScanEvent::kRadioFound:
            report.radios.push_back({});
            report.radios.back().number = note.value;
            break;
        case ScanEvent::kRadioCount:
            report.radioCount = static_cast<std::int32_t>(note.value);
            break;
        case ScanEvent::kNoRadio:
            report.radioSearchFailed = true;
            report.radioSearch.code = note.value;
            break;
        case ScanEvent::kKnownSearchFailed:
            CurrentRadio(report).knownDevices.code = note.value;
            break;
        case ScanEvent::kInquiryFailed:
            CurrentRadio(report).inquiry.code = note.value;
            break;
        case ScanEvent::kClassOpenFailed: {
            InterfaceClassReport& each = ClassReport(report, note.classIndex);
            each.opened = false;
            each.outcome.code = note.value;
            break;
        }
        case ScanEvent::kNoInterface: {
            InterfaceClassReport& each = ClassReport(report, note.classIndex);
            each.opened = true;
            each.interfaceCount = 0;
            each.outcome.code = note.value;
            break;
        }
        case ScanEvent::kInterfaceCount: {
            InterfaceClassReport& each = ClassReport(report, note.classIndex);
            each.opened = true;
            each.interfaceCount = note.value;
            // Clears a code that an earlier note for this class may have left.
            each.outcome.code = 0;
            break;
        }
        case ScanEvent::kClassicTimeout:
            report.classicTimedOut = true;
            break;
        case ScanEvent::kInterfaceTimeout:
            report.interfacesTimedOut = true;
            break;
        case ScanEvent::kScanException:
            report.exceptionHappened = true;
            // Copied, because the note only views its text and the report may outlive it.
            report.exceptionText = std::string(note.text);
            break;
    }
}

void WriteScanLine(ScanJournal& journal, std::string_view line, const ScanNote& note) {
    WriteNarrowLine(line);
    // The line is out first: a report that cannot grow (memory ran out) must not cost the line.
    try {
        // Held for the recording alone, so a slow console does not block another writer or a
        // snapshot.
        std::lock_guard guard(journal.lock);
        RecordScanNote(journal.report, note);
    } catch (...) {
    }
}

void WriteScanLine(std::string_view line, const ScanNote& note) {
    auto* journal = reinterpret_cast<ScanJournal*>(ReadThreadSlot(ThreadSlot::kScanJournal));
    if (journal == nullptr) {
        WriteNarrowLine(line);
        return;
    }
    WriteScanLine(*journal, line, note);
}

JournalOfThisThread::JournalOfThisThread(ScanJournal& journal) noexcept
    : previous_(ReadThreadSlot(ThreadSlot::kScanJournal)) {
    // The old value was read before this overwrites it, so the end of a nested scope brings back
    // the outer journal.
    WriteThreadSlot(ThreadSlot::kScanJournal, reinterpret_cast<std::uintptr_t>(&journal));
}

JournalOfThisThread::~JournalOfThisThread() {
    WriteThreadSlot(ThreadSlot::kScanJournal, previous_);
}

ScanReport SnapshotOf(ScanJournal& journal) {
    // The returned copy is complete before the guard unlocks.
    std::lock_guard guard(journal.lock);
    return journal.report;
}

}  // namespace vireo
