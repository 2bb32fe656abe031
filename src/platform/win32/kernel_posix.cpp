// The Windows kernel services the library calls, off Windows, for every backend: the thread's
// last error, CloseHandle, the process heap, UTF-8 conversion and the console code pages (which a
// Linux terminal does not have: accepted and ignored). What differs between backends (which
// handles are radios, whether calls are logged or made to fail) is asked of the backend through
// kernel_backend.h.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/wide_char_to_utf8.h"
#include "platform/win32/call_guard.h"
#include "platform/win32/kernel_backend.h"

using namespace vireo::win32;

namespace {

thread_local DWORD lastError = 0;
int processHeapTag = 0;

int ToUtf8(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength, LPSTR narrowText,
           int narrowSize, LPCCH defaultChar, LPBOOL usedDefaultChar) noexcept {
    // UTF-8 takes no flags on Windows.
    if (flags != 0) {
        return Fail(ERROR_INVALID_PARAMETER, 0);
    }
    const vireo::Utf8Conversion conversion = vireo::WideCharToUtf8(
        codePage, wideText, wideLength, narrowText, narrowSize, defaultChar, usedDefaultChar);
    return conversion.error != 0 ? Fail(conversion.error, 0) : conversion.result;
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD code) {
    lastError = code;
}

// Only radio handles are kernel handles; searches and sets have close functions of their own. The
// handle is released even when the backend makes the close report a failure, as Windows does.
BOOL WINAPI CloseHandle(HANDLE object) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        const auto fault = BeginKernelCall("CloseHandle", {});
        const bool closed = CloseRadioHandle(object);
        if (fault) {
            return Fail(*fault, FALSE);
        }
        return closed ? TRUE : Fail(ERROR_INVALID_HANDLE, FALSE);
    });
}

HANDLE WINAPI GetProcessHeap() {
    return &processHeapTag;
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    return Guarded<LPVOID>(nullptr, [&]() -> LPVOID {
        const auto fault = BeginKernelCall(
            "HeapAlloc",
            {{"bytes", static_cast<std::int64_t>(bytes)}, {"flags", std::int64_t{flags}}});
        if (fault) {
            return Fail<LPVOID>(*fault, nullptr);
        }
        if (heap != &processHeapTag) {
            return Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
        }
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            return Fail<LPVOID>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
        try {
            RecordHeapBlock(block);
        } catch (...) {
            std::free(block);
            throw;
        }
        return block;
    });
}

// Giving a block back cannot fail on Windows; only a block that is not open is refused.
BOOL WINAPI HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        BeginKernelCall("HeapFree", {});
        if (block == nullptr) {
            return TRUE;
        }
        if (heap != &processHeapTag || !ForgetHeapBlock(block)) {
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        }
        std::free(block);
        return TRUE;
    });
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                               LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                               LPBOOL usedDefaultChar) {
    if (!ConverterCallsWatched()) {
        return ToUtf8(codePage, flags, wideText, wideLength, narrowText, narrowSize, defaultChar,
                      usedDefaultChar);
    }
    return Guarded<int>(0, [&] {
        if (const auto fault = BeginKernelCall("WideCharToMultiByte",
                                               {{"codePage", std::int64_t{codePage}},
                                                {"flags", std::int64_t{flags}},
                                                {"wideLength", std::int64_t{wideLength}},
                                                {"narrowSize", std::int64_t{narrowSize}},
                                                {"defaultChar", defaultChar != nullptr},
                                                {"usedDefaultChar", usedDefaultChar != nullptr}})) {
            return Fail(*fault, 0);
        }
        return ToUtf8(codePage, flags, wideText, wideLength, narrowText, narrowSize, defaultChar,
                      usedDefaultChar);
    });
}

// A terminal off Windows has no code pages to set: the call is only seen.
BOOL WINAPI SetConsoleOutputCP(UINT codePage) {
    return Guarded<BOOL>(FALSE, [&] {
        BeginKernelCall("SetConsoleOutputCP", {{"codePage", std::int64_t{codePage}}});
        return TRUE;
    });
}

BOOL WINAPI SetConsoleCP(UINT codePage) {
    return Guarded<BOOL>(FALSE, [&] {
        BeginKernelCall("SetConsoleCP", {{"codePage", std::int64_t{codePage}}});
        return TRUE;
    });
}

}  // extern "C"
