// The simulated kernel services: last error, handle closing, the radio driver's control
// request, the process heap, UTF-8 conversion and the console code pages.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/sim/sim_call.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"
#include "platform/wide_char_to_utf8.h"

// The platform's functions are global; all that they are built from is the simulator's.
using namespace vireo::sim;

namespace {

thread_local DWORD lastError = 0;
thread_local bool failNextHeapAllocation = false;

int processHeapTag = 0;

// The conversion itself; its failures set the calling thread's last error.
int ConvertToUtf8(UINT codePage, LPCWCH wideText, int wideLength, LPSTR narrowText, int narrowSize,
                  LPCCH defaultChar, LPBOOL usedDefaultChar) noexcept {
    const vireo::Utf8Conversion conversion = vireo::WideCharToUtf8(
        codePage, wideText, wideLength, narrowText, narrowSize, defaultChar, usedDefaultChar);
    return conversion.error != 0 ? vireo::sim::FailWith(conversion.error, 0) : conversion.result;
}

}  // namespace

namespace vireo::sim {

void FailNextHeapAllocationOnThisThread() {
    failNextHeapAllocation = true;
}

}  // namespace vireo::sim

extern "C" {

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD code) {
    lastError = code;
}

}  // extern "C"

extern "C" {

// Only radio handles are kernel handles; the find handles have close functions of their own.
BOOL WINAPI CloseHandle(HANDLE object) {
    return SimulatedClose("CloseHandle", object, HandleKind::Radio);
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
    return Guarded<BOOL>(FALSE, [&] {
        return AnswerSignalRequest(device, controlCode, inBuffer, inBufferSize, outBuffer,
                                   outBufferSize, bytesReturned, overlapped);
    });
}

HANDLE WINAPI GetProcessHeap() {
    return &processHeapTag;
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    return Guarded<LPVOID>(nullptr, [&]() -> LPVOID {
        const auto fault = EnterCall("HeapAlloc", {{"bytes", bytes}, {"flags", flags}});
        if (fault || failNextHeapAllocation || heap != &processHeapTag) {
            failNextHeapAllocation = false;
            return FailWith<LPVOID>(fault ? *fault : ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            return nullptr;
        }
        auto& state = GetState();
        std::lock_guard lock(state.mutex);
        HandleRecord record;
        record.kind = HandleKind::HeapBlock;
        state.handles[block] = record;
        return block;
    });
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        EnterCall("HeapFree");
        if (block == nullptr) {
            return TRUE;
        }
        auto& state = GetState();
        {
            std::lock_guard lock(state.mutex);
            if (heap != &processHeapTag || !CloseSimHandle(state, block, HandleKind::HeapBlock)) {
                return FailWith(ERROR_INVALID_PARAMETER, FALSE);
            }
        }
        std::free(block);
        return TRUE;
    });
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                               LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                               LPBOOL usedDefaultChar) {
    // Called twice for every text of a JSON document: while nothing watches the call it only
    // converts, which needs neither the simulator's state nor its guard.
    if (vireo::sim::ConverterIsQuiet()) {
        return ConvertToUtf8(codePage, wideText, wideLength, narrowText, narrowSize, defaultChar,
                             usedDefaultChar);
    }
    // The details are only made when they are kept.
    const auto details = [&] {
        nlohmann::json logged;
        if (CallLogEnabled()) {
            logged = {{"codePage", codePage},
                      {"flags", flags},
                      {"wideLength", wideLength},
                      {"narrowSize", narrowSize},
                      {"defaultChar", defaultChar != nullptr},
                      {"usedDefaultChar", usedDefaultChar != nullptr}};
        }
        return logged;
    };
    return SimulatedCall<int>("WideCharToMultiByte", details, 0, [&]() -> int {
        return ConvertToUtf8(codePage, wideText, wideLength, narrowText, narrowSize, defaultChar,
                             usedDefaultChar);
    });
}

// Logged only: a simulated console has no code pages to set.
BOOL WINAPI SetConsoleOutputCP(UINT codePage) {
    return Guarded<BOOL>(FALSE, [&] {
        EnterCall("SetConsoleOutputCP", {{"codePage", codePage}});
        return TRUE;
    });
}

BOOL WINAPI SetConsoleCP(UINT codePage) {
    return Guarded<BOOL>(FALSE, [&] {
        EnterCall("SetConsoleCP", {{"codePage", codePage}});
        return TRUE;
    });
}

}  // extern "C"
