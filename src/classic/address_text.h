// The address text: the form in which a device address serves as the device key everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vireo {

// Six upper-case two-digit hexadecimal bytes joined by ':', most significant first
// ("00:1A:7D:0A:0B:0C"). `bytes` is the platform's order: index 0 least significant.
std::u16string FormatAddressText(const std::uint8_t (&bytes)[6]);

// The same 17 units written into `text`, for a caller that needs no string of its own.
void FormatAddressInto(const std::uint8_t (&bytes)[6], char16_t (&text)[17]);

// True for the two texts that mean "no address": the empty text and "00:00:00:00:00:00".
bool IsNoAddress(std::u16string_view addressText);

// True only for the 17-character all-zero text.
bool IsAllZeroAddress(std::u16string_view addressText);

}  // namespace vireo
