#include "interfaces/hardware_id_address.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace vireo {
namespace {

constexpr std::size_t kTakeLength = 12;
constexpr std::size_t kGroupLength = 2;

// The units that directly follow the first `separator`, when at least twelve do. A later
// separator is never tried: the identifier's layout puts the address after the first one.
std::optional<std::u16string_view> TakeAfterFirst(std::u16string_view id, char16_t separator) {
    const std::size_t position = id.find(separator);
    if (position == std::u16string_view::npos || id.size() - position - 1 < kTakeLength) {
        return std::nullopt;
    }
    return id.substr(position + 1, kTakeLength);
}

bool IsHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') ||
           (unit >= u'a' && unit <= u'f');
}

// The six two-unit groups of the take, last group first, each group's units in their own order.
// Built by position alone: callers key devices by this exact text.
std::u16string ReversedGroups(std::u16string_view take) {
    std::u16string address;
    for (std::size_t group = kTakeLength / kGroupLength; group-- > 0;) {
        address.append(take.substr(group * kGroupLength, kGroupLength));
        if (group != 0) {
            address.push_back(u':');
        }
    }
    return address;
}

}  // namespace

std::u16string AddressFromHardwareId(std::u16string_view hardwareId) {
    if (const auto take = TakeAfterFirst(hardwareId, u'_')) {
        return ReversedGroups(*take);
    }
    if (const auto take = TakeAfterFirst(hardwareId, u'&')) {
        if (std::all_of(take->begin(), take->end(), IsHexDigit)) {
            return ReversedGroups(*take);
        }
    }
    return {};
}

}  // namespace vireo
