// The BlueZ backend's handle table (platform/win32/handle_table.h) and what its records hold,
// under the backend's one lock: the probe worker and the caller's thread may use it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bluez/bluez_objects.h"
#include "platform/win32/handle_table.h"

namespace vireo::bluez {

using win32::HandleKind;

// A device as a Windows device search yields it.
struct FoundDevice {
    std::uint64_t address = 0;
    std::uint32_t classOfDevice = 0;
    bool connected = false;
    bool remembered = false;
    bool authenticated = false;
    std::u16string name;
};

// A Bluetooth LE device interface as the setup API lists it.
struct LeInterface {
    std::u16string friendlyName;
    std::u16string hardwareIds;  // REG_MULTI_SZ: each text NUL-terminated, one more NUL at the end
    std::u16string devicePath;
};

struct HandleRecord {
    HandleKind kind = HandleKind::Radio;
    // RadioFind and Radio: the radio search's snapshot; Radio: which of its adapters.
    std::shared_ptr<const BluezSnapshot> snapshot;
    std::size_t adapter = 0;
    // RadioFind: the radio last yielded; DeviceFind: the device last yielded.
    std::size_t position = 0;
    std::vector<FoundDevice> devices;     // DeviceFind
    std::vector<LeInterface> interfaces;  // DeviceInfoSet
    std::uint32_t flags = 0;              // DeviceInfoSet: the DIGCF_* flags it was opened with
};

// A new open handle for `record`.
void* OpenHandle(HandleRecord record);

// Runs `use` on the record of an open handle of that kind, under the table's lock; false when
// the handle is not open as that kind.
template <typename Use>
bool WithHandle(void* handle, HandleKind kind, Use use);

// Closes an open handle of that kind; false when it is not one.
bool CloseOpenHandle(void* handle, HandleKind kind);

// How many handles are open now, of one kind or of all; for tests and leak checks.
std::size_t OpenHandleCount();
std::size_t OpenHandleCount(HandleKind kind);

// ---- implementation of the template ----
namespace detail {
std::mutex& HandleTableMutex();
win32::HandleTable<HandleRecord>& Handles();  // caller holds the mutex
}  // namespace detail

template <typename Use>
bool WithHandle(void* handle, HandleKind kind, Use use) {
    std::lock_guard lock(detail::HandleTableMutex());
    HandleRecord* record = win32::FindHandle(detail::Handles(), handle, kind);
    if (record == nullptr) {
        return false;
    }
    use(*record);
    return true;
}

}  // namespace vireo::bluez
