// What the library asks of BlueZ, as plain records: the adapters and devices of one
// GetManagedObjects answer of org.bluez, and the Windows error codes that the bus's failures
// become, so that a Windows caller reads BlueZ's state the way it reads its own platform's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vireo::bluez {

struct BluezAdapter {
    std::string path;           // "/org/bluez/hci0"
    std::uint64_t address = 0;  // byte 0 the least significant, as BLUETOOTH_ADDRESS holds it
    std::u16string alias;
    std::uint32_t classOfDevice = 0;
};

struct BluezDevice {
    std::string path;
    std::string adapterPath;
    std::uint64_t address = 0;
    std::string addressType;  // "public" or "random"
    std::u16string name;      // Alias, or empty when BlueZ knows nothing but the address
    std::optional<std::uint32_t> classOfDevice;
    std::uint16_t appearance = 0;
    bool paired = false;
    bool trusted = false;
    bool connected = false;
    std::optional<std::int16_t> rssi;
};

// One GetManagedObjects answer; both lists in object-path order, so hci0 comes first.
struct BluezSnapshot {
    std::vector<BluezAdapter> adapters;
    std::vector<BluezDevice> devices;
};

// A BR/EDR device is what Windows lists in its Bluetooth device searches: one with a class of
// device and a public address. BlueZ gives LE-only devices no Class.
bool IsClassicDevice(const BluezDevice& device);

// What Windows enumerates as a Bluetooth LE device interface: a paired device that speaks LE,
// either LE only or dual-mode (a classic device whose LE advertising gave it an appearance).
bool IsPairedLeDevice(const BluezDevice& device);

// A Windows error code, or 0 for success.
using WindowsError = std::uint32_t;

// The snapshot, or the error code of the failure (1062 when there is no bus or no org.bluez on
// it, 5 when the bus refuses access).
struct SnapshotResult {
    BluezSnapshot snapshot;
    WindowsError error = 0;
};
SnapshotResult TakeSnapshot();

// A Bluetooth inquiry of `units` × 1.28 s on one adapter, limited to BR/EDR as Windows' inquiry
// is: 0 on success, 21 when the adapter is off, 31 on another failure. A discovery that another
// client already runs is waited for all the same.
WindowsError RunInquiry(const std::string& adapterPath, unsigned units);

// How the inquiry waits for its devices; tests put a gate here. The default sleeps.
using InquiryWait = void (*)(std::chrono::nanoseconds duration, const std::string& adapterPath);
void SetInquiryWait(InquiryWait wait);
constexpr std::chrono::milliseconds kInquiryUnit{1280};

}  // namespace vireo::bluez
