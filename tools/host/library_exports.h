// The library's exports, looked up by name with the signatures its public header declares, so a
// change there reaches every caller here at compile time.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "library_loader.h"
#include "vireo.h"

namespace vireo_host {

template <typename Function>
Function* ExportOrNull(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<Function*>(FindExport(library, name));
}

}  // namespace vireo_host

// The export `name` of `library` as a pointer of the header's type for it; null when missing.
#define VIREO_HOST_EXPORT(library, name) \
    ::vireo_host::ExportOrNull<decltype(::name)>((library), #name)
