#include <windows.h>

#include "library_loader.h"

namespace vireo_host {
namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

LoadedLibrary OpenLibrary(const std::string& path) {
    LoadedLibrary library;
    library.handle = LoadLibraryW(Widen(path).c_str());
    if (library.handle == nullptr) {
        library.error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
    return library;
}

void* FindExport(const LoadedLibrary& library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void* FindSimulatorFunction(const LoadedLibrary&, const char* name) {
    // The simulated stack stands in for the system's bthprops.cpl, loaded with the library.
    HMODULE stack = GetModuleHandleW(L"bthprops.cpl");
    return stack != nullptr ? reinterpret_cast<void*>(GetProcAddress(stack, name)) : nullptr;
}

void CloseLibrary(LoadedLibrary& library) {
    if (library.handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(library.handle));
        library.handle = nullptr;
    }
}

std::string DefaultLibraryName() {
    return "vireo.dll";
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    const auto slash = text.find_last_of("\\/");
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace vireo_host
