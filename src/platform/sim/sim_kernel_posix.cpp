// The simulated kernel services: last error, handle closing, the radio driver's control
// request, the process heap, UTF-8 conversion and the console code pages.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"

using vireo::sim::EnterCall;
using vireo::sim::GetState;
using vireo::sim::HandleKind;
using vireo::sim::HandleRecord;

namespace {

thread_local DWORD lastError = 0;
thread_local bool failNextHeapAllocation = false;

int processHeapTag = 0;

// The size query answers without converting: an unpaired surrogate takes the three bytes of
// U+FFFD, as in the conversion.
std::size_t Utf8Length(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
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

namespace impl {

BOOL CloseHandle(HANDLE object) {
    auto fault = EnterCall("CloseHandle");
    auto& state = GetState();
    std::lock_guard lock(state.mutex);
    // Only radio handles are kernel handles; the find handles have close functions of their own.
    const bool closed = vireo::sim::CloseSimHandle(state, object, HandleKind::Radio);
    if (fault) {
        SetLastError(*fault);
        return FALSE;
    }
    if (!closed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                     LPOVERLAPPED overlapped) {
    return vireo::sim::AnswerSignalRequest(device, controlCode, inBuffer, inBufferSize, outBuffer,
                                           outBufferSize, bytesReturned, overlapped);
}

HANDLE GetProcessHeap() {
    return &processHeapTag;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    auto fault = EnterCall("HeapAlloc", {{"bytes", bytes}, {"flags", flags}});
    if (fault || failNextHeapAllocation || heap != &processHeapTag) {
        failNextHeapAllocation = false;
        SetLastError(fault ? *fault : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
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
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
    EnterCall("HeapFree");
    if (block == nullptr) {
        return TRUE;
    }
    auto& state = GetState();
    {
        std::lock_guard lock(state.mutex);
        if (heap != &processHeapTag ||
            !vireo::sim::CloseSimHandle(state, block, HandleKind::HeapBlock)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    std::free(block);
    return TRUE;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                        LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                        LPBOOL usedDefaultChar) {
    // Called for every text of a JSON document: the details are only made when they are kept.
    nlohmann::json details;
    if (vireo::sim::CallLogEnabled()) {
        details = {{"codePage", codePage},
                   {"flags", flags},
                   {"wideLength", wideLength},
                   {"narrowSize", narrowSize},
                   {"defaultChar", defaultChar != nullptr},
                   {"usedDefaultChar", usedDefaultChar != nullptr}};
    }
    auto fault = EnterCall("WideCharToMultiByte", std::move(details));
    if (fault) {
        SetLastError(*fault);
        return 0;
    }
    // UTF-8 takes neither a default character nor flags other than 0 on the real platform.
    if (codePage != CP_UTF8 || wideText == nullptr || wideLength == 0 || wideLength < -1 ||
        narrowSize < 0 || defaultChar != nullptr || usedDefaultChar != nullptr ||
        (narrowSize > 0 && narrowText == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t length = 0;
    if (wideLength == -1) {
        while (wideText[length] != 0) {
            ++length;
        }
        ++length;  // the terminator is converted too
    } else {
        length = static_cast<std::size_t>(wideLength);
    }
    const std::u16string_view text(wideText, length);
    if (narrowSize == 0) {
        return static_cast<int>(Utf8Length(text));
    }
    const std::string bytes = vireo::Utf8FromUtf16(text);
    if (bytes.size() > static_cast<std::size_t>(narrowSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(narrowText, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

BOOL SetConsoleOutputCP(UINT codePage) {
    EnterCall("SetConsoleOutputCP", {{"codePage", codePage}});
    return TRUE;
}

BOOL SetConsoleCP(UINT codePage) {
    EnterCall("SetConsoleCP", {{"codePage", codePage}});
    return TRUE;
}

}  // namespace impl

extern "C" {

BOOL WINAPI CloseHandle(HANDLE object) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] { return impl::CloseHandle(object); });
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] {
        return impl::DeviceIoControl(device, controlCode, inBuffer, inBufferSize, outBuffer,
                                     outBufferSize, bytesReturned, overlapped);
    });
}

HANDLE WINAPI GetProcessHeap() {
    return vireo::sim::Guarded<HANDLE>(nullptr, [&] { return impl::GetProcessHeap(); });
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    return vireo::sim::Guarded<LPVOID>(nullptr,
                                       [&] { return impl::HeapAlloc(heap, flags, bytes); });
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] { return impl::HeapFree(heap, flags, block); });
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                               LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                               LPBOOL usedDefaultChar) {
    return vireo::sim::Guarded<int>(0, [&] {
        return impl::WideCharToMultiByte(codePage, flags, wideText, wideLength, narrowText,
                                         narrowSize, defaultChar, usedDefaultChar);
    });
}

BOOL WINAPI SetConsoleOutputCP(UINT codePage) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] { return impl::SetConsoleOutputCP(codePage); });
}

BOOL WINAPI SetConsoleCP(UINT codePage) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] { return impl::SetConsoleCP(codePage); });
}

}  // extern "C"
