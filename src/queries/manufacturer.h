// The maker of a device named from its address prefix, and the process-wide cache of answers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vireo {

// The answer for an address text, worked out from its first eight characters alone: a maker
// from the prefix table, "Unknown Manufacturer", or "Invalid Address" for shorter texts.
std::u16string ManufacturerFromPrefix(std::u16string_view address);

// Empties the cache; every address is worked out anew on its next lookup.
void ClearManufacturerCache();

// What the cache holds, for tests: its entry count and the entry for one exact key.
std::size_t ManufacturerCacheSize();
std::optional<std::u16string> CachedManufacturer(std::u16string_view address);

}  // namespace vireo
