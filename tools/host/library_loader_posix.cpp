#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library_loader.h"
#include "platform/backend_note.h"

namespace vireo_host {
namespace {

struct NoteSearch {
    ElfW(Addr) base;    // the loaded library's load address, which names it among the objects
    std::string found;  // its backend note's text
};

// Walks the note segments of one loaded object for the library's backend note.
int FindBackendNote(dl_phdr_info* object, std::size_t, void* context) {
    auto* search = static_cast<NoteSearch*>(context);
    if (object->dlpi_addr != search->base) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) {
            continue;
        }
        const auto* at =
            reinterpret_cast<const unsigned char*>(object->dlpi_addr + segment.p_vaddr);
        std::size_t left = segment.p_memsz;
        const auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
        while (left >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) header;
            std::memcpy(&header, at, sizeof header);
            const std::size_t size =
                sizeof header + padded(header.n_namesz) + padded(header.n_descsz);
            if (size > left) {
                break;
            }
            const char* owner = reinterpret_cast<const char*>(at + sizeof header);
            const char* text = owner + padded(header.n_namesz);
            if (header.n_type == vireo::backend_note::kType &&
                header.n_namesz == sizeof vireo::backend_note::kOwner &&
                std::memcmp(owner, vireo::backend_note::kOwner, header.n_namesz) == 0 &&
                header.n_descsz > 0) {
                search->found.assign(text, strnlen(text, header.n_descsz));
                return 1;
            }
            at += size;
            left -= size;
        }
    }
    return 1;  // the object was found; it has no such note
}

// What the loaded library says it runs over: "Windows", "BlueZ" or "simulator".
std::string BackendOf(ElfW(Addr) base) {
    NoteSearch search{base, {}};
    dl_iterate_phdr(FindBackendNote, &search);
    return search.found.empty() ? "unknown" : search.found;
}

}  // namespace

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
    return (slash == std::string::npos ? path : path.substr(slash + 1)) + ", backend " +
           BackendOf(map->l_addr) + " (" + path + ")";
}

std::string DefaultLibraryName() {
    return "libvireo.so.0";  // the name programs record: present wherever the library is installed
}

}  // namespace vireo_host
