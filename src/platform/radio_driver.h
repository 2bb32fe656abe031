// The radio driver's control request that the library sends and every backend answers, in one
// place so that the sender and the answerers cannot drift apart.
#pragma once

#include "platform/platform.h"

namespace vireo {

// The received signal strength of one device: Bluetooth device type 0x41, function 0x427,
// buffered, any access. Input: the device's address in the first eight bytes, little-endian;
// output byte 0: the strength in dBm, an 8-bit two's-complement number.
inline constexpr DWORD kSignalStrengthControlCode = 0x0041109C;

}  // namespace vireo
