// Which backend a library was built over, carried by the library itself so that whoever holds the
// file or has loaded it can ask: an ELF note off Windows (`readelf -n libvireo.so` shows it), the
// version resource's "Backend" value on Windows. Its text is "Windows", "BlueZ" or "simulator".
#pragma once

#include <cstdint>

namespace vireo::backend_note {

// The note's owner and type, which a reader matches before it trusts the text.
inline constexpr char kOwner[] = "vireo";
inline constexpr std::uint32_t kType = 1;

}  // namespace vireo::backend_note
