// The simulated radio driver and the observed console code pages on Windows.
//
// Programs call kernel32's CloseHandle and DeviceIoControl on radio handles, and those never pass
// through this library by linking. So, when this library is loaded and again before a radio search,
// the import tables of the modules in this library's own directory (the test programs, the host
// and vireo.dll; never the system's DLLs) are pointed at the functions below. They act on radio
// handles as the simulator does elsewhere (logged, faults applied, the driver's answer taken from
// the scenario) and pass every other handle on to the system unchanged. The console code page
// calls are logged and then made as asked.
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
// psapi.h needs the types of windows.h (through platform.h) first.
#include <psapi.h>

#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"

namespace vireo::sim {
namespace {

using CloseHandleFunction = BOOL(WINAPI*)(HANDLE);
using CodePageFunction = BOOL(WINAPI*)(UINT);
using DeviceIoControlFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                                              LPOVERLAPPED);

void* SystemFunction(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

CloseHandleFunction SystemCloseHandle() {
    static const auto function =
        reinterpret_cast<CloseHandleFunction>(SystemFunction("CloseHandle"));
    return function;
}

DeviceIoControlFunction SystemDeviceIoControl() {
    static const auto function =
        reinterpret_cast<DeviceIoControlFunction>(SystemFunction("DeviceIoControl"));
    return function;
}

CodePageFunction SystemCodePageFunction(const char* name) {
    return reinterpret_cast<CodePageFunction>(SystemFunction(name));
}

BOOL LoggedCodePageCall(const char* name, UINT codePage) {
    return Guarded<BOOL>(FALSE, [&] {
        auto fault = EnterCall(name, {{"codePage", codePage}});
        if (fault) {
            SetLastError(*fault);
            return FALSE;
        }
        return SystemCodePageFunction(name)(codePage);
    });
}

BOOL WINAPI RoutedSetConsoleOutputCP(UINT codePage) noexcept {
    return LoggedCodePageCall("SetConsoleOutputCP", codePage);
}

BOOL WINAPI RoutedSetConsoleCP(UINT codePage) noexcept {
    return LoggedCodePageCall("SetConsoleCP", codePage);
}

// The whole of each routed call counts as the platform's, so test instruments such as a failing
// allocator leave it alone, as they do the simulator's other calls.
BOOL WINAPI RoutedCloseHandle(HANDLE object) noexcept {
    return Guarded<BOOL>(FALSE, [&] {
        State& state = GetState();
        {
            std::lock_guard lock(state.mutex);
            if (FindRadioHandle(state, object) == nullptr) {
                return SystemCloseHandle()(object);
            }
        }
        auto fault = EnterCall("CloseHandle");
        std::lock_guard lock(state.mutex);
        // Closing releases the handle even when a fault is reported, as the platform does.
        auto it = state.handles.find(object);
        if (it != state.handles.end() && it->second.kind == HandleKind::Radio) {
            SystemCloseHandle()(static_cast<HANDLE>(it->second.platformObject));
            state.handles.erase(it);
        }
        const BOOL closed = SystemCloseHandle()(object);
        if (fault) {
            SetLastError(*fault);
            return FALSE;
        }
        return closed;
    });
}

BOOL WINAPI RoutedDeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer,
                                  DWORD inBufferSize, LPVOID outBuffer, DWORD outBufferSize,
                                  LPDWORD bytesReturned, LPOVERLAPPED overlapped) noexcept {
    return Guarded<BOOL>(FALSE, [&] {
        State& state = GetState();
        bool radio = false;
        {
            std::lock_guard lock(state.mutex);
            radio = FindRadioHandle(state, device) != nullptr;
        }
        if (!radio) {
            return SystemDeviceIoControl()(device, controlCode, inBuffer, inBufferSize, outBuffer,
                                           outBufferSize, bytesReturned, overlapped);
        }
        return AnswerSignalRequest(device, controlCode, inBuffer, inBufferSize, outBuffer,
                                   outBufferSize, bytesReturned, overlapped);
    });
}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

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
    struct Route {
        void* system;
        void* routed;
    };
    const Route routes[] = {
        {reinterpret_cast<void*>(SystemCloseHandle()), reinterpret_cast<void*>(&RoutedCloseHandle)},
        {reinterpret_cast<void*>(SystemDeviceIoControl()),
         reinterpret_cast<void*>(&RoutedDeviceIoControl)},
        {SystemFunction("SetConsoleOutputCP"), reinterpret_cast<void*>(&RoutedSetConsoleOutputCP)},
        {SystemFunction("SetConsoleCP"), reinterpret_cast<void*>(&RoutedSetConsoleCP)},
    };
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
             entry->u1.Function != 0; ++entry) {
            for (const Route& route : routes) {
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
    const HMODULE self = ThisModule();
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
