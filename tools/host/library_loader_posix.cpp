#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>

#include "library_loader.h"

namespace vireo_host {

LoadedLibrary OpenLibrary(const std::string& path) {
    LoadedLibrary library;
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        // The loader's message names the file it could not find, the library or a dependency.
        const char* reason = dlerror();
        library.error = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* FindExport(const LoadedLibrary& library, const char* name) {
    return dlsym(library.handle, name);
}

void* FindSimulatorFunction(const LoadedLibrary& library, const char* name) {
    // The simulated platform is a dependency of the library; a handle's lookup searches those.
    return dlsym(library.handle, name);
}

void CloseLibrary(LoadedLibrary& library) {
    if (library.handle != nullptr) {
        dlclose(library.handle);
        library.handle = nullptr;
    }
}

std::string LibraryVersion(const LoadedLibrary& library) {
    link_map* map = nullptr;
    if (dlinfo(library.handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return "unknown";
    }
    char real[PATH_MAX] = {};
    const std::string path = realpath(map->l_name, real) != nullptr ? real : map->l_name;
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)) + " (" + path + ")";
}

std::string DefaultLibraryName() {
    return "libvireo.so.0";  // the name programs record: present wherever the library is installed
}

}  // namespace vireo_host
