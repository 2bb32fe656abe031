#pragma once

#include <mutex>

namespace vireo {

// Held while the console's locales are changed or read: the standard streams' locales are plain
// state, and listings may run on several threads at once.
std::unique_lock<std::mutex> LockConsoleLocales();

// Prepares the console and the wide standard streams for the listing: UTF-8 code pages and the
// user's default locale. Where the runtime cannot make that locale, the current one stays; this
// never throws.
void SetupConsole();

}  // namespace vireo
