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
    // bluetoothd leaves Class out when it is 0, and Appearance out whenever there is a Class.
    std::optional<std::uint32_t> classOfDevice;
    std::optional<std::uint16_t> appearance;
    bool advertisedOverLe = false;  // AdvertisingFlags or AdvertisingData: only LE reports set them
    // The org.bluez.Bearer.BREDR1 and .LE1 interfaces (BlueZ 5.84 and later), when the object has
    // either.
    bool hasBearers = false;
    bool brEdrBearer = false;
    bool leBearer = false;
    bool paired = false;
    bool bonded = false;  // BlueZ 5.65 and later; a bonded device keeps its keys when disconnected
    bool trusted = false;
    bool connected = false;
    std::optional<std::int16_t> rssi;  // absent also when bluetoothd gives 127, "not available"
};

// One GetManagedObjects answer; both lists in object-path order, so hci0 comes first.
struct BluezSnapshot {
    std::vector<BluezAdapter> adapters;
    std::vector<BluezDevice> devices;
};

// Whether the device speaks BR/EDR, what Windows lists in its Bluetooth device searches, and
// whether it speaks LE. The bearer interfaces decide where bluetoothd has them. Before them: LE
// is a random address, an Appearance (which bluetoothd shows only for a device without a class
// of device, so only an LE one) or LE advertising seen; BR/EDR is a public address with a class
// of device, or a public address with no sign of LE at all (a classic device whose class is 0,
// which bluetoothd leaves out). A dual-mode device has a class and advertised over LE.
bool IsClassicDevice(const BluezDevice& device);
bool SpeaksLe(const BluezDevice& device);

// Windows' authenticated device: paired now, or bonded (a paired device that is not bonded
// loses Paired when it disconnects). Remembered adds the trusted ones.
bool IsPaired(const BluezDevice& device);
bool IsRemembered(const BluezDevice& device);

// What Windows enumerates as a Bluetooth LE device interface: a paired device that speaks LE.
bool IsPairedLeDevice(const BluezDevice& device);

// A Windows error code, or 0 for success.
using WindowsError = std::uint32_t;

// Every bus call is bounded: one search, from connecting and authenticating to its last answer,
// has kSearchDeadline; an inquiry has it once before its discovery runs and once after. A call
// past its deadline fails its search with ERROR_TIMEOUT, and for kStuckMemory afterwards every
// search fails with ERROR_TIMEOUT at once instead of waiting on the same stuck bus again.
constexpr std::chrono::milliseconds kSearchDeadline{1000};
constexpr std::chrono::seconds kStuckMemory{10};
// Tests start each case with a bus that has not been found stuck.
void ForgetStuckBus();

// The snapshot, or the error code of the failure (1062 when there is no bus or no org.bluez on
// it, 5 when the bus refuses access, 1460 when it does not answer in time).
struct SnapshotResult {
    BluezSnapshot snapshot;
    WindowsError error = 0;
};
SnapshotResult TakeSnapshot();

// A Bluetooth inquiry of `units` × 1.28 s on one adapter, limited to BR/EDR as Windows' inquiry
// is, and the snapshot read while its discovery still runs: bluetoothd forgets every device's
// RSSI when the last discovery ends. The error is 21 when the adapter is off, 31 when it refuses
// to discover, 1460 when the bus does not answer in time. Another client's discovery is joined,
// not disturbed: the filter is cleared again before the connection closes, on every path, since
// bluetoothd keeps a client that set one and stops the discovery once more when it disconnects.
SnapshotResult RunInquiry(const std::string& adapterPath, unsigned units);

// How the inquiry waits for its devices; tests put a gate here. The default sleeps.
using InquiryWait = void (*)(std::chrono::nanoseconds duration, const std::string& adapterPath);
void SetInquiryWait(InquiryWait wait);
constexpr std::chrono::milliseconds kInquiryUnit{1280};

}  // namespace vireo::bluez
