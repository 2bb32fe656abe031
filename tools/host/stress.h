// The stress run: threads calling all nine exports of a loaded library in random order.
#pragma once

#include "library_loader.h"

namespace vireo_host {

// Calls the exports from `threads` threads for `seconds` and checks every answer against the
// list seen at the start: counts, records, documents, the manufacturer table and the ranges of
// the simulated answers. A watchdog ends the program when the calls do not finish in time.
// Returns 0 when every answer was sound, 1 otherwise.
int RunStress(const LoadedLibrary& library, int threads, int seconds);

}  // namespace vireo_host
