#pragma once

#include <cstdint>
#include <string>

namespace vireo {

// A short kind of device for display, from the major device class (bits 8 to 12) of a
// class-of-device value; "Unknown" for the classes without a name here.
std::u16string DeviceTypeFromClass(std::uint32_t classOfDevice);

}  // namespace vireo
