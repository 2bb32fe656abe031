// Why the simulator rewrites import tables on Windows.
//
// The host and vireo.dll close radio handles with kernel32's CloseHandle and send them
// DeviceIoControl, and the console set-up calls kernel32's code page functions. None of these
// passes through the simulated bthprops.cpl by linking, yet the simulator must see them: radio
// handles are its own, the driver's answers come from the scenario, and tests count the calls.
// So the import tables of the modules in this library's own directory (the test programs, the
// host and vireo.dll; never the system's DLLs) are pointed at the simulator's versions of those
// functions (KernelCallRoutes), which pass every handle that is not a radio's on to the system.
// This is done when this library is loaded, and again before each radio search, for modules that
// were loaded after it (a host that loads vireo.dll by path once the stack is in).
#include <string>
#include <vector>

#include "platform/platform.h"
// psapi.h needs the types of windows.h (through platform.h) first.
#include <psapi.h>

#include "platform/sim/sim_import_routing.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/this_module_windows.h"

namespace vireo::sim {
namespace {

std::wstring DirectoryOf(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void WriteImportEntry(ULONG_PTR* entry, void* function) {
    DWORD protection = 0;
    if (VirtualProtect(entry, sizeof(*entry), PAGE_READWRITE, &protection)) {
        *entry = reinterpret_cast<ULONG_PTR>(function);
        VirtualProtect(entry, sizeof(*entry), protection, &protection);
    }
}

void RouteImportsOf(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return;
    }
    static const std::vector<ImportRoute> routes = KernelCallRoutes();
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
             entry->u1.Function != 0; ++entry) {
            for (const ImportRoute& route : routes) {
                if (route.system != nullptr &&
                    reinterpret_cast<void*>(entry->u1.Function) == route.system) {
                    WriteImportEntry(&entry->u1.Function, route.routed);
                }
            }
        }
    }
}

}  // namespace

void RouteKernelCallsToSimulator() {
    const HMODULE self = vireo::ThisModule();
    const std::wstring directory = DirectoryOf(self);
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return;
    }
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE module : modules) {
        if (module != self && CompareStringOrdinal(DirectoryOf(module).c_str(), -1,
                                                   directory.c_str(), -1, TRUE) == CSTR_EQUAL) {
            RouteImportsOf(module);
        }
    }
}

namespace {
// Console set-up may come before any radio search, so the routes are laid when the program (or
// the library that brought this one in) is loaded: its imports are bound by then.
const bool routedAtLoad = (RouteKernelCallsToSimulator(), true);
}  // namespace

}  // namespace vireo::sim
