// Loading the library at run time by path, as real hosts do.
#pragma once

#include <string>

namespace vireo_host {

struct LoadedLibrary {
    void* handle = nullptr;
    std::string error;  // why loading failed, when handle is null
};

LoadedLibrary OpenLibrary(const std::string& path);

// The address of an export of the library; null when it has none of that name.
void* FindExport(const LoadedLibrary& library, const char* name);

// The address of a control function of the simulated Bluetooth stack the library runs over;
// null when the library runs over the real platform.
void* FindSimulatorFunction(const LoadedLibrary& library, const char* name);

void CloseLibrary(LoadedLibrary& library);

// The library's file name on this platform, and the folder of the running program.
std::string DefaultLibraryName();
std::string ProgramFolder();

}  // namespace vireo_host
