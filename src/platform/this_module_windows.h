// The module (DLL or program) that holds the calling code, for code that walks or reports on
// its own module. Inline on purpose: every module that includes it links its own copy, so the
// address it asks the loader about lies in that module.
#pragma once

#include "platform/platform.h"

namespace vireo {

inline HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// A reference of the caller's own to the module, which keeps it loaded until given back (with
// FreeLibrary, or FreeLibraryAndExitThread by a thread that must not return into the module);
// null when the loader gives none.
inline HMODULE ReferenceThisModule() noexcept {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace vireo
