// The Windows kernel services the library calls, over BlueZ: the thread's last error, closing a
// radio handle, the radio driver's signal-strength request, the process heap, UTF-8 conversion
// and the console code pages (which a Linux terminal does not have: accepted and ignored).
//
// DeviceIoControl answers the one request the library makes, 0x0041109C with the device's
// address in the first eight input bytes, from the radio search's snapshot: the device under
// the radio's adapter with a received signal strength gives that value as output byte 0, an
// 8-bit two's-complement number as the Windows driver reports it; a device without one fails
// with ERROR_NOT_FOUND. Every other control code is ERROR_INVALID_FUNCTION.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/bluez/bluez_call.h"
#include "platform/bluez/bluez_handles.h"
#include "platform/platform.h"
#include "platform/radio_driver.h"
#include "platform/wide_char_to_utf8.h"

// The platform's functions are global; all that they are built from is the backend's.
using namespace vireo::bluez;

namespace {

thread_local DWORD lastError = 0;
int processHeapTag = 0;

BOOL SignalRequest(HANDLE radio, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                   LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned) {
    std::shared_ptr<const BluezSnapshot> snapshot;
    std::size_t adapter = 0;
    if (!WithHandle(radio, HandleKind::Radio, [&](HandleRecord& record) {
            snapshot = record.snapshot;
            adapter = record.adapter;
        })) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    if (controlCode != vireo::kSignalStrengthControlCode) {
        return Fail<BOOL>(ERROR_INVALID_FUNCTION, FALSE);
    }
    if (inBuffer == nullptr || inBufferSize < 8) {
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    if (outBuffer == nullptr || outBufferSize < 1) {
        return Fail<BOOL>(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    std::uint64_t address = 0;
    std::memcpy(&address, inBuffer, sizeof(address));
    const std::string& adapterPath = snapshot->adapters[adapter].path;
    for (const auto& device : snapshot->devices) {
        if (device.adapterPath == adapterPath && device.address == address && device.rssi) {
            static_cast<unsigned char*>(outBuffer)[0] = static_cast<unsigned char>(*device.rssi);
            if (bytesReturned != nullptr) {
                *bytesReturned = 1;
            }
            return TRUE;
        }
    }
    return Fail<BOOL>(ERROR_NOT_FOUND, FALSE);
}

int ToUtf8(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength, LPSTR narrowText,
           int narrowSize, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    // UTF-8 takes no flags on Windows.
    if (flags != 0) {
        return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    }
    const vireo::Utf8Conversion conversion = vireo::WideCharToUtf8(
        codePage, wideText, wideLength, narrowText, narrowSize, defaultChar, usedDefaultChar);
    return conversion.error != 0 ? Fail<int>(conversion.error, 0) : conversion.result;
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError() {
    return lastError;
}

void WINAPI SetLastError(DWORD code) {
    lastError = code;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    // Only radio handles are kernel handles; searches and sets have close functions of their own.
    return CloseOpenHandle(object, HandleKind::Radio) ? TRUE
                                                      : Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED /*overlapped*/) {
    return Guarded<BOOL>(FALSE, [&] {
        return SignalRequest(device, controlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                             bytesReturned);
    });
}

HANDLE WINAPI GetProcessHeap() {
    return &processHeapTag;
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD /*flags*/, SIZE_T bytes) {
    return Guarded<LPVOID>(nullptr, [&]() -> LPVOID {
        if (heap != &processHeapTag) {
            return Fail<LPVOID>(ERROR_INVALID_HANDLE, nullptr);
        }
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            return Fail<LPVOID>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
        }
        try {
            TrackHeapBlock(block);
        } catch (...) {
            std::free(block);
            throw;
        }
        return block;
    });
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
    if (block == nullptr) {
        return TRUE;
    }
    if (heap != &processHeapTag || !CloseOpenHandle(block, HandleKind::HeapBlock)) {
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    std::free(block);
    return TRUE;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                               LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                               LPBOOL usedDefaultChar) {
    return Guarded<int>(0, [&] {
        return ToUtf8(codePage, flags, wideText, wideLength, narrowText, narrowSize, defaultChar,
                      usedDefaultChar);
    });
}

BOOL WINAPI SetConsoleOutputCP(UINT /*codePage*/) {
    return TRUE;
}

BOOL WINAPI SetConsoleCP(UINT /*codePage*/) {
    return TRUE;
}

}  // extern "C"
