// What the host program says after a listing, from the library's scan report: why the list is
// empty or partial, and the exit code that tells a script the same.
#pragma once

#include <string>

namespace vireo_host {

// Exit codes of a listing (list, count, devices, json, report); 1 to 5 are the program's others.
enum ListingExit {
    kFullAnswer = 0,
    kNoAdapter = 6,     // no adapter was reached: the radio search failed
    kWaitTimedOut = 7,  // partial: a wait ran out, so the cache kept only part of the list
    kSearchFailed = 8,  // partial: a search of a radio or an interface class failed
};

struct Explanation {
    int exitCode = kFullAnswer;
    std::string line;  // for standard error; empty when there is nothing to say
};

// From the text of GetScanReportJSON: a full answer with devices says nothing; an empty or
// partial list says why, in English ("vireo: no Bluetooth adapter: bluetoothd is not running on
// the system bus (1062)"). A text that cannot be read says nothing and counts as a full answer.
Explanation ExplainScanReport(const char* report);

}  // namespace vireo_host
