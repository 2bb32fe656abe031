#include <windows.h>

#include <vector>

#include "library_loader.h"
#include "windows_text.h"

namespace vireo_host {
namespace {

// The libraries that a DLL imports, read from its import table without loading any of them.
std::vector<std::string> ImportedLibraries(const std::wstring& path) {
    std::vector<std::string> names;
    HMODULE image = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr) {
        return names;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress != 0) {
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             entry->Name != 0; ++entry) {
            names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
        }
    }
    FreeLibrary(image);
    return names;
}

// A missing dependency gives the same "module not found" as a missing library; the system does
// not say which one it was. Each import is tried where the loader looks for it (the program's
// folder first, then the system's), as the library's own load did.
std::string MissingDependencies(const std::wstring& path) {
    std::string missing;
    for (const std::string& name : ImportedLibraries(path)) {
        HMODULE dependency = LoadLibraryW(Utf8ToWide(name).c_str());
        if (dependency != nullptr) {
            FreeLibrary(dependency);
        } else {
            missing += (missing.empty() ? "" : ", ") + name;
        }
    }
    return missing;
}

}  // namespace

LoadedLibrary OpenLibrary(const std::string& path) {
    LoadedLibrary library;
    const std::wstring widePath = Utf8ToWide(path);
    library.handle = LoadLibraryW(widePath.c_str());
    if (library.handle != nullptr) {
        return library;
    }
    const DWORD error = GetLastError();
    library.error = SystemMessage(error);
    if (error == ERROR_MOD_NOT_FOUND &&
        GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::string missing = MissingDependencies(widePath);
        if (!missing.empty()) {
            library.error += "; the library is there, but it needs " + missing +
                             ", found neither beside this program nor among the system's libraries";
        }
    }
    return library;
}

void* FindExport(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void* FindSimulatorFunction(const LoadedLibrary&, const char* name) {
    // The simulated stack stands in for the system's bthprops.cpl, loaded with the library. It
    // routes this program's own kernel calls (CloseHandle among them) through itself, so it stays
    // loaded for the program's life: a thread that ends after the library is gone still closes
    // its handle.
    HMODULE stack = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"bthprops.cpl", &stack)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(stack, name));
}

void CloseLibrary(LoadedLibrary& library) {
    if (library.handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(library.handle));
        library.handle = nullptr;
    }
}

std::string LibraryVersion(const LoadedLibrary& library) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library.handle), path.data(),
                                            static_cast<DWORD>(path.size()));
    path.resize(length);
    std::string version = "without a version resource";
    std::string backend = "unknown";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    void* value = nullptr;
    UINT valueSize = 0;
    if (size != 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        if (VerQueryValueW(block.data(), L"\\", &value, &valueSize) &&
            valueSize >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
            version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
                      std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
                      std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                      std::to_string(LOWORD(info->dwFileVersionLS));
        }
        // The library names what it runs over; a text value's size counts its NUL.
        if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\Backend", &value,
                           &valueSize) &&
            valueSize > 1) {
            backend = WideToUtf8(std::wstring(static_cast<const wchar_t*>(value), valueSize - 1));
        }
    }
    // Under Wine the Windows library may be calling the simulated bthprops.cpl instead.
    if (FindSimulatorFunction(library, "SimLoadScenarioJson") != nullptr) {
        backend += ", over the simulated bthprops.cpl";
    }
    return version + ", backend " + backend + " (" + WideToUtf8(path) + ")";
}

std::string DefaultLibraryName() {
    return "vireo.dll";
}

}  // namespace vireo_host
