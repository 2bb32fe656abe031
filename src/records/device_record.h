// The device record and the address-keyed map that gathers records during a scan.
#pragma once

#include <cstdint>
#include <map>
#include <string>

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

}  // namespace vireo
