#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "library_loader.h"

namespace vireo_host {

LoadedLibrary OpenLibrary(const std::string& path) {
    LoadedLibrary library;
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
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

std::string DefaultLibraryName() {
    return "libvireo.so.0";  // the name programs record: present wherever the library is installed
}

std::string ProgramFolder() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    std::string text(path, static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace vireo_host
