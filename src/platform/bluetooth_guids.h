// The identifiers that the system defines for Bluetooth setup classes and device interfaces, and
// how the setup API compares two of them. Every backend answers for these identifiers; which of
// them the library lists, and what it records for each, is the interface discovery's own choice.
#pragma once

#include <cstring>

#include "platform/platform.h"

namespace vireo {

// GUID_DEVCLASS_BLUETOOTH: the setup class in which every Bluetooth device is installed.
inline constexpr GUID kBluetoothSetupClass = {
    0xE0CBF06C, 0xCD8B, 0x4647, {0xBB, 0x8A, 0x26, 0x3B, 0x43, 0xF0, 0xF9, 0x74}};

// GUID_BLUETOOTHLE_DEVICE_INTERFACE: the interface that every paired LE device exposes.
inline constexpr GUID kBluetoothLeDeviceInterface = {
    0x781AEE18, 0x7733, 0x4CE4, {0xAD, 0xD0, 0x91, 0xF4, 0x1C, 0x67, 0xB5, 0x92}};

// Whether two identifiers are the same, byte for byte, as the setup API compares them.
inline bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace vireo
