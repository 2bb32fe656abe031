// The simulated radio driver and the observed console code pages on Windows.
//
// Programs call kernel32's CloseHandle and DeviceIoControl on radio handles, and those never pass
// through this library by linking; sim_import_routing_windows.cpp points the programs' imports of
// them at the functions below. They act on radio handles as the simulator does elsewhere (logged,
// faults applied, the driver's answer taken from the scenario) and pass every other handle on to
// the system unchanged. The console code page calls are logged and then made as asked.
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_call.h"
#include "platform/sim/sim_import_routing.h"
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
    const auto details = [&]() -> nlohmann::json { return {{"codePage", codePage}}; };
    return SimulatedCall<BOOL>(name, details, FALSE,
                               [&] { return SystemCodePageFunction(name)(codePage); });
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
        auto it = state.handles.open.find(object);
        if (it != state.handles.open.end() && it->second.kind == HandleKind::Radio) {
            SystemCloseHandle()(static_cast<HANDLE>(it->second.platformObject));
            state.handles.open.erase(it);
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

}  // namespace

std::vector<ImportRoute> KernelCallRoutes() {
    return {
        {reinterpret_cast<void*>(SystemCloseHandle()), reinterpret_cast<void*>(&RoutedCloseHandle)},
        {reinterpret_cast<void*>(SystemDeviceIoControl()),
         reinterpret_cast<void*>(&RoutedDeviceIoControl)},
        {SystemFunction("SetConsoleOutputCP"), reinterpret_cast<void*>(&RoutedSetConsoleOutputCP)},
        {SystemFunction("SetConsoleCP"), reinterpret_cast<void*>(&RoutedSetConsoleCP)},
    };
}

}  // namespace vireo::sim
