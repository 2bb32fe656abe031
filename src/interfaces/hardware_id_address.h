// The device address that a Bluetooth hardware identifier carries, such as
// "BTHENUM\Dev_A1B2C3D4E5F6" or "BTHLEDevice\{...}&A1B2C3D4E5F6".
#pragma once

#include <string>
#include <string_view>

namespace vireo {

// The twelve units after the first '_', or else the twelve hexadecimal digits after the first
// '&', as six two-unit groups in reverse order joined by ':' ("F6:E5:D4:C3:B2:A1"). Letters keep
// their case and nothing is normalised, so the text is a map key only for identical identifiers.
// Empty when the identifier holds no address.
std::u16string AddressFromHardwareId(std::u16string_view hardwareId);

}  // namespace vireo
