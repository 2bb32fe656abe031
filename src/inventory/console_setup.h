#pragma once

namespace vireo {

// Prepares the console and the wide standard streams for the listing: UTF-8 code pages and the
// user's default locale. Where the runtime cannot make that locale, the current one stays; this
// never throws.
void SetupConsole();

}  // namespace vireo
