// The Windows Bluetooth API (bthprops) over BlueZ: radio search, radio information and device
// searches answered as Windows answers them for the same radios and devices.
//
// What the library relies on, call by call:
// - BluetoothFindFirstRadio: the org.bluez.Adapter1 objects in object-path order, from one
//   snapshot; no adapter gives no handle and ERROR_NO_MORE_ITEMS, no bus or no BlueZ
//   ERROR_SERVICE_NOT_ACTIVE, a bus that refuses access ERROR_ACCESS_DENIED, a bus that does not
//   answer in time ERROR_TIMEOUT. While another radio search is open, a new one answers from the
//   freshest snapshot a search on those radios took (the signal probe's radio search during a
//   scan), not from one more reading of bluetoothd.
// - BluetoothGetRadioInfo: address, name and class of device of the radio; other fields 0.
// - BluetoothFindFirstDevice: the BR/EDR devices under the radio's adapter from a snapshot
//   taken for the search, filtered by the fReturn* flags. With fIssueInquiry the adapter first
//   runs a BR/EDR discovery of cTimeoutMultiplier × 1.28 s and the snapshot is read before that
//   discovery ends, so a device it found is yielded with the signal strength bluetoothd had for
//   it; an adapter that is off fails with ERROR_NOT_READY, one that refuses to discover with
//   ERROR_GEN_FAILURE.
// - BluetoothFindNextDevice / FindNextRadio: the next item, or ERROR_NO_MORE_ITEMS.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/bluez/bluez_call.h"
#include "platform/bluez/bluez_handles.h"
#include "platform/bluez/bluez_objects.h"
#include "platform/bluez/bluez_text.h"
#include "platform/platform.h"

// The platform's functions are global; all that they are built from is the backend's.
using namespace vireo::bluez;

namespace {

// The freshest snapshot that a radio search or a search on its radios took, kept while radio
// searches are open and for at most as long as a scan's classic discovery is given.
constexpr std::chrono::seconds kReadingReuse{10};

struct LatestReading {
    std::mutex mutex;
    std::shared_ptr<const BluezSnapshot> snapshot;
    std::chrono::steady_clock::time_point takenAt;
};

// Never destroyed: a probe worker may still search for radios while the process exits.
LatestReading& Latest() {
    static auto* latest = new LatestReading;
    return *latest;
}

void Publish(const std::shared_ptr<const BluezSnapshot>& snapshot) {
    std::lock_guard lock(Latest().mutex);
    Latest().snapshot = snapshot;
    Latest().takenAt = std::chrono::steady_clock::now();
}

HANDLE NewRadioHandle(const std::shared_ptr<const BluezSnapshot>& snapshot, std::size_t adapter) {
    HandleRecord radio;
    radio.kind = HandleKind::Radio;
    radio.snapshot = snapshot;
    radio.adapter = adapter;
    return OpenHandle(std::move(radio));
}

// Windows' device search flags: each admits the devices of its kind, and "unknown" the devices
// that are neither authenticated nor remembered.
bool Admitted(const FoundDevice& device, const BLUETOOTH_DEVICE_SEARCH_PARAMS& params) {
    return (params.fReturnAuthenticated && device.authenticated) ||
           (params.fReturnRemembered && device.remembered) ||
           (params.fReturnConnected && device.connected) ||
           (params.fReturnUnknown && !device.authenticated && !device.remembered);
}

std::vector<FoundDevice> ClassicDevicesOf(const BluezSnapshot& snapshot,
                                          const std::string& adapterPath,
                                          const BLUETOOTH_DEVICE_SEARCH_PARAMS& params) {
    std::vector<FoundDevice> found;
    for (const auto& device : snapshot.devices) {
        if (device.adapterPath != adapterPath || !IsClassicDevice(device)) {
            continue;
        }
        FoundDevice item;
        item.address = device.address;
        item.classOfDevice = device.classOfDevice.value_or(0);
        item.connected = device.connected;
        item.authenticated = IsPaired(device);
        item.remembered = IsRemembered(device);
        item.name = device.name;
        if (Admitted(item, params)) {
            found.push_back(std::move(item));
        }
    }
    return found;
}

void WriteDevice(const FoundDevice& device, BLUETOOTH_DEVICE_INFO* info) {
    const DWORD size = info->dwSize;
    std::memset(info, 0, sizeof(*info));
    info->dwSize = size;
    info->Address.ullLong = device.address;
    info->ulClassofDevice = device.classOfDevice;
    info->fConnected = device.connected ? TRUE : FALSE;
    info->fRemembered = device.remembered ? TRUE : FALSE;
    info->fAuthenticated = device.authenticated ? TRUE : FALSE;
    std::copy_n(device.name.data(), UnitsThatFit(device.name, BLUETOOTH_MAX_NAME_SIZE - 1),
                info->szName);
}

// The adapter a radio handle names, from the snapshot of the radio search that gave it.
bool AdapterOf(HANDLE radio, std::string& path, std::shared_ptr<const BluezSnapshot>& snapshot,
               std::size_t& index) {
    return WithHandle(radio, HandleKind::Radio, [&](HandleRecord& record) {
        snapshot = record.snapshot;
        index = record.adapter;
        path = record.snapshot->adapters[record.adapter].path;
    });
}

HBLUETOOTH_RADIO_FIND FindFirstRadio(const BLUETOOTH_FIND_RADIO_PARAMS* params, HANDLE* radio) {
    if (params == nullptr || radio == nullptr || params->dwSize != sizeof(*params)) {
        return Fail<HBLUETOOTH_RADIO_FIND>(ERROR_INVALID_PARAMETER, nullptr);
    }
    std::shared_ptr<const BluezSnapshot> snapshot;
    {
        std::lock_guard lock(Latest().mutex);
        if (Latest().snapshot != nullptr && OpenHandleCount(HandleKind::RadioFind) > 0 &&
            std::chrono::steady_clock::now() - Latest().takenAt < kReadingReuse) {
            snapshot = Latest().snapshot;
        }
    }
    if (snapshot == nullptr) {
        auto taken = TakeSnapshot();
        if (taken.error != 0) {
            return Fail<HBLUETOOTH_RADIO_FIND>(taken.error, nullptr);
        }
        snapshot = std::make_shared<const BluezSnapshot>(std::move(taken.snapshot));
    }
    if (snapshot->adapters.empty()) {
        return Fail<HBLUETOOTH_RADIO_FIND>(ERROR_NO_MORE_ITEMS, nullptr);
    }
    HandleRecord find;
    find.kind = HandleKind::RadioFind;
    find.snapshot = snapshot;
    std::lock_guard lock(Latest().mutex);
    HANDLE handle = OpenHandle(std::move(find));
    *radio = NewRadioHandle(snapshot, 0);
    if (Latest().snapshot != snapshot) {
        Latest().snapshot = snapshot;
        Latest().takenAt = std::chrono::steady_clock::now();
    }
    return handle;
}

BOOL FindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio) {
    std::shared_ptr<const BluezSnapshot> snapshot;
    std::size_t next = 0;
    bool more = false;
    const bool open = WithHandle(find, HandleKind::RadioFind, [&](HandleRecord& r) {
        more = r.position + 1 < r.snapshot->adapters.size();
        if (more) {
            next = ++r.position;
            snapshot = r.snapshot;
        }
    });
    if (!open || radio == nullptr) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    if (!more) {
        return Fail<BOOL>(ERROR_NO_MORE_ITEMS, FALSE);
    }
    *radio = NewRadioHandle(snapshot, next);
    return TRUE;
}

DWORD GetRadioInfo(HANDLE radio, PBLUETOOTH_RADIO_INFO info) {
    std::string path;
    std::shared_ptr<const BluezSnapshot> snapshot;
    std::size_t index = 0;
    if (!AdapterOf(radio, path, snapshot, index)) {
        return ERROR_INVALID_HANDLE;
    }
    if (info == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (info->dwSize != sizeof(*info)) {
        return ERROR_REVISION_MISMATCH;
    }
    const auto& adapter = snapshot->adapters[index];
    std::memset(info, 0, sizeof(*info));
    info->dwSize = sizeof(*info);
    info->address.ullLong = adapter.address;
    info->ulClassofDevice = adapter.classOfDevice;
    std::copy_n(adapter.alias.data(), UnitsThatFit(adapter.alias, BLUETOOTH_MAX_NAME_SIZE - 1),
                info->szName);
    return ERROR_SUCCESS;
}

HBLUETOOTH_DEVICE_FIND FindFirstDevice(const BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                       BLUETOOTH_DEVICE_INFO* info) {
    if (params == nullptr || info == nullptr || params->dwSize != sizeof(*params) ||
        info->dwSize != sizeof(*info)) {
        return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_INVALID_PARAMETER, nullptr);
    }
    std::string path;
    std::shared_ptr<const BluezSnapshot> radioSnapshot;
    std::size_t index = 0;
    if (!AdapterOf(params->hRadio, path, radioSnapshot, index)) {
        return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_INVALID_HANDLE, nullptr);
    }
    SnapshotResult taken =
        params->fIssueInquiry ? RunInquiry(path, params->cTimeoutMultiplier) : TakeSnapshot();
    if (taken.error != 0) {
        return Fail<HBLUETOOTH_DEVICE_FIND>(taken.error, nullptr);
    }
    const auto& adapters = taken.snapshot.adapters;
    if (std::none_of(adapters.begin(), adapters.end(),
                     [&](const auto& adapter) { return adapter.path == path; })) {
        // The radio was removed since the radio search found it.
        return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_DEVICE_NOT_CONNECTED, nullptr);
    }
    HandleRecord find;
    find.kind = HandleKind::DeviceFind;
    find.devices = ClassicDevicesOf(taken.snapshot, path, *params);
    Publish(std::make_shared<const BluezSnapshot>(std::move(taken.snapshot)));
    if (find.devices.empty()) {
        return Fail<HBLUETOOTH_DEVICE_FIND>(ERROR_NO_MORE_ITEMS, nullptr);
    }
    WriteDevice(find.devices.front(), info);
    return OpenHandle(std::move(find));
}

BOOL FindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) {
    if (info == nullptr || info->dwSize != sizeof(*info)) {
        const bool open = WithHandle(find, HandleKind::DeviceFind, [](auto&) {});
        return Fail<BOOL>(open ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, FALSE);
    }
    bool more = false;
    const bool open = WithHandle(find, HandleKind::DeviceFind, [&](HandleRecord& r) {
        more = r.position + 1 < r.devices.size();
        if (more) {
            WriteDevice(r.devices[++r.position], info);
        }
    });
    if (!open) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    return more ? TRUE : Fail<BOOL>(ERROR_NO_MORE_ITEMS, FALSE);
}

BOOL CloseFind(HANDLE find, HandleKind kind) {
    std::lock_guard lock(Latest().mutex);
    if (!CloseOpenHandle(find, kind)) {
        return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    // The last radio search closed: the next one reads bluetoothd afresh.
    if (kind == HandleKind::RadioFind && OpenHandleCount(HandleKind::RadioFind) == 0) {
        Latest().snapshot = nullptr;
    }
    return TRUE;
}

}  // namespace

extern "C" {

HBLUETOOTH_RADIO_FIND WINAPI BluetoothFindFirstRadio(const BLUETOOTH_FIND_RADIO_PARAMS* params,
                                                     HANDLE* radio) {
    return Guarded<HBLUETOOTH_RADIO_FIND>(nullptr, [&] { return FindFirstRadio(params, radio); });
}

BOOL WINAPI BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio) {
    return Guarded<BOOL>(FALSE, [&] { return FindNextRadio(find, radio); });
}

BOOL WINAPI BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND find) {
    return Guarded<BOOL>(FALSE, [&] { return CloseFind(find, HandleKind::RadioFind); });
}

DWORD WINAPI BluetoothGetRadioInfo(HANDLE radio, PBLUETOOTH_RADIO_INFO info) {
    return Guarded<DWORD>(ERROR_NOT_ENOUGH_MEMORY, [&] { return GetRadioInfo(radio, info); });
}

HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(const BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                                       BLUETOOTH_DEVICE_INFO* info) {
    return Guarded<HBLUETOOTH_DEVICE_FIND>(nullptr, [&] { return FindFirstDevice(params, info); });
}

BOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info) {
    return Guarded<BOOL>(FALSE, [&] { return FindNextDevice(find, info); });
}

BOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND find) {
    return Guarded<BOOL>(FALSE, [&] { return CloseFind(find, HandleKind::DeviceFind); });
}

}  // extern "C"
