// Loading the library at run time by path, as real hosts do.
#pragma once

#include <string>

namespace vireo_host {

struct LoadedLibrary {
    void* handle = nullptr;
    // Why loading failed, when handle is null: the system's own message, and which library the
    // library needs that could not be found, when the system's message does not say.
    std::string error;
};

LoadedLibrary OpenLibrary(const std::string& path);

// The address of an export of the library; null when it has none of that name.
void* FindExport(const LoadedLibrary& library, const char* name);

// The address of a control function of the simulated Bluetooth stack the library runs over;
// null when the library runs over the real platform.
void* FindSimulatorFunction(const LoadedLibrary& library, const char* name);

void CloseLibrary(LoadedLibrary& library);

// Which build of the library is loaded, for people who report a problem: the version in its
// version resource on Windows, the real file name behind the links elsewhere (libvireo.so.0.1.0),
// then the backend the library says it runs over (Windows, BlueZ or simulator), then the file's
// path.
std::string LibraryVersion(const LoadedLibrary& library);

// The library's file name on this platform.
std::string DefaultLibraryName();

}  // namespace vireo_host
