// Addresses as the simulator's scenarios and BlueZ write them: "AA:BB:CC:DD:EE:FF".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vireo {

// The 48-bit value of "AA:BB:CC:DD:EE:FF" (hexadecimal digits of either case, AA the most
// significant byte); nothing when the text is not of exactly that form.
std::optional<std::uint64_t> ParseColonAddress(std::string_view text);

}  // namespace vireo
