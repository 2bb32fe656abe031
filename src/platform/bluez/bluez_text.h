// BlueZ's texts as the Windows structures hold them: names in UTF-16, addresses as 48-bit numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vireo::bluez {

// UTF-16 of a UTF-8 text. D-Bus only carries valid UTF-8; anything else still becomes U+FFFD
// rather than a broken name.
std::u16string Utf16FromUtf8(std::string_view text);

// "AA:BB:CC:DD:EE:FF" as BLUETOOTH_ADDRESS reads it (AA the most significant byte); 0, which
// the library treats as no address, for anything else.
std::uint64_t AddressFromText(std::string_view text);

// The twelve upper-case hexadecimal digits of the six address bytes, the least significant first:
// how the device's Bluetooth LE hardware identifier carries it.
std::string LeastSignificantFirstHex(std::uint64_t address);

}  // namespace vireo::bluez
