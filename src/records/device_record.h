// The device record, the address-keyed map that gathers records during a scan, and the list
// that callers receive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vireo {

// One Bluetooth device as the library reports it. A plain value: copies share nothing.
struct BluetoothDeviceInfo {
    std::u16string name;     // display name as the system reports it; may be empty
    std::u16string address;  // the address text; equals the record's key in a DeviceMap
    bool paired = false;
    bool connected = false;
    bool remembered = false;
    std::uint32_t classOfDevice = 0;  // service, major and minor class bits
    std::u16string deviceType;        // short kind of device for display
    std::int32_t rssi = 0;            // dBm, measured or simulated
    std::u16string manufacturer;
};

// Address text to record, one record per address. std::u16string orders by char16_t, an
// unsigned type, unit by unit with a proper prefix first: no case folding and no locale, so two
// texts that differ only in the case of a letter are two devices, the upper-case one first.
using DeviceMap = std::map<std::u16string, BluetoothDeviceInfo>;

// The device list: one independent copy of every record of the map, in ascending address order.
// A device index is a position in it.
using DeviceList = std::vector<BluetoothDeviceInfo>;

// A device list that is never changed once made, so that the scan cache and the calls that read
// it can hold the same one: a scan that refreshes the cache with its whole result copies nothing,
// and a reader needs no lock to read it.
using SharedDeviceList = std::shared_ptr<const DeviceList>;

DeviceList ToDeviceList(const DeviceMap& devices);

// The same list, made by taking the records out of the map, which is left empty: no record is
// copied, and each entry is freed as soon as its record has moved.
DeviceList TakeDeviceList(DeviceMap& devices);

}  // namespace vireo
