// BlueZ's addresses as the Windows structures hold them: 48-bit numbers. Names go to UTF-16 by
// the library's own decoder (platform/utf8_to_utf16.h): D-Bus only carries valid UTF-8, and
// anything else still becomes U+FFFD rather than a broken name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vireo::bluez {

// "AA:BB:CC:DD:EE:FF" as BLUETOOTH_ADDRESS reads it (AA the most significant byte); 0, which
// the library treats as no address, for anything else.
std::uint64_t AddressFromText(std::string_view text);

// A Bluetooth name is at most 248 bytes of UTF-8 (the remote name request's field, and the local
// name's). `text` cut to that at a character boundary: a longer alias, which BlueZ allows, is cut
// as a device would have cut its own name, never dropped.
constexpr std::size_t kMaxNameBytes = 248;
std::string_view CutToNameLength(std::string_view text);

// How many units of `text` fit in `limit` without splitting a surrogate pair.
std::size_t UnitsThatFit(std::u16string_view text, std::size_t limit);

// The twelve upper-case hexadecimal digits of the six address bytes, the least significant first:
// how the device's Bluetooth LE hardware identifier carries it.
std::string LeastSignificantFirstHex(std::uint64_t address);

}  // namespace vireo::bluez
