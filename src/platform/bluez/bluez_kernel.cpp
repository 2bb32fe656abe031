// BlueZ's answers to the shared kernel layer (platform/win32/kernel_backend.h), and the radio
// driver's signal-strength request.
//
// DeviceIoControl answers the one request the library makes, 0x0041109C with the device's
// address in the first eight input bytes, from the radio search's snapshot: the device under
// the radio's adapter with a received signal strength gives that value as output byte 0, an
// 8-bit two's-complement number as the Windows driver reports it; a device without one fails
// with ERROR_NOT_FOUND. Every other control code is ERROR_INVALID_FUNCTION.
#include <cstring>
#include <string>

#include "platform/bluez/bluez_call.h"
#include "platform/bluez/bluez_handles.h"
#include "platform/platform.h"
#include "platform/radio_driver.h"
#include "platform/win32/kernel_backend.h"

// The platform's functions are global; all that they are built from is the backend's.
using namespace vireo::bluez;

namespace {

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

}  // namespace

// The shared kernel layer keeps its heap blocks and closes its radio handles here; BlueZ's calls
// are neither logged nor made to fail.
namespace vireo::win32 {

std::optional<DWORD> BeginKernelCall(const char* /*name*/,
                                     std::initializer_list<CallDetail> /*details*/) {
    return std::nullopt;
}

bool ConverterCallsWatched() noexcept {
    return false;
}

void RecordHeapBlock(void* block) {
    std::lock_guard lock(bluez::detail::HandleTableMutex());
    TrackHeapBlock(bluez::detail::Handles(), block);
}

bool ForgetHeapBlock(void* block) {
    return bluez::CloseOpenHandle(block, HandleKind::HeapBlock);
}

bool CloseRadioHandle(HANDLE object) {
    return bluez::CloseOpenHandle(object, HandleKind::Radio);
}

// The product draws from the C runtime's generator, as under Windows.
std::optional<int> FixedDraw(std::u16string_view /*subject*/) noexcept {
    return std::nullopt;
}

// The product reads the steady clock, as under Windows.
bool FixedClockNs(std::int64_t& /*ns*/) noexcept {
    return false;
}

const std::atomic<bool>& SteadyClockIsPlain() noexcept {
    static constinit const std::atomic<bool> always{true};
    return always;
}

}  // namespace vireo::win32

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED /*overlapped*/) {
    return Guarded<BOOL>(FALSE, [&] {
        return SignalRequest(device, controlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                             bytesReturned);
    });
}

}  // extern "C"
