// BlueZ's addresses as the Windows structures hold them: 48-bit numbers. Names go to UTF-16 by
// the library's own decoder (platform/utf8_to_utf16.h): D-Bus only carries valid UTF-8, and
// anything else still becomes U+FFFD rather than a broken name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vireo::bluez {

// "AA:BB:CC:DD:EE:FF" as BLUETOOTH_ADDRESS reads it (AA the most significant byte); 0, which
// the library treats as no address, for anything else.
std::uint64_t AddressFromText(std::string_view text);

// The twelve upper-case hexadecimal digits of the six address bytes, the least significant first:
// how the device's Bluetooth LE hardware identifier carries it.
std::string LeastSignificantFirstHex(std::uint64_t address);

}  // namespace vireo::bluez
