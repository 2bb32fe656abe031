/*
 * Turns a class-of-device value into a display name by using its major class as a table index.
 */
#include "classic/device_type.h"

#include <array>

namespace vireo {

std::u16string DeviceTypeFromClass(std::uint32_t classOfDevice) {
    static constexpr std::array<const char16_t*, 10> kMajorClassNames = {
        u"Unknown",    u"Computer", u"Phone",    u"Network", u"Audio",
        u"Peripheral", u"Imaging",  u"Wearable", u"Toy",     u"Health",
    };
    // For 0x5A020C the shift gives 0x5A02 and the mask 2, "Phone"; 10 to 31 lie past the table.
    const std::uint32_t majorClass = (classOfDevice >> 8) & 0x1F;
    return majorClass < kMajorClassNames.size() ? kMajorClassNames[majorClass] : u"Unknown";
}

}  // namespace vireo
