// AddressFromHardwareId against a model of its two rules, for any identifier: the input's bytes,
// two at a time, are its UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interfaces/hardware_id_address.h"

namespace {

bool IsHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') ||
           (unit >= u'a' && unit <= u'f');
}

// The twelve units after the separator as six groups, last group first.
std::u16string Reversed(const std::u16string& take) {
    std::u16string address;
    for (int group = 5; group >= 0; --group) {
        address += take.substr(static_cast<std::size_t>(group) * 2, 2);
        if (group != 0) {
            address += u':';
        }
    }
    return address;
}

std::u16string Model(const std::u16string& id) {
    const std::size_t underscore = id.find(u'_');
    if (underscore != std::u16string::npos && id.size() >= underscore + 13) {
        return Reversed(id.substr(underscore + 1, 12));
    }
    const std::size_t ampersand = id.find(u'&');
    if (ampersand != std::u16string::npos && id.size() >= ampersand + 13) {
        const std::u16string take = id.substr(ampersand + 1, 12);
        for (char16_t unit : take) {
            if (!IsHexDigit(unit)) {
                return {};
            }
        }
        return Reversed(take);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string id;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        id.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::u16string address = vireo::AddressFromHardwareId(id);
    if (address != Model(id)) {
        std::abort();
    }
    if (!address.empty() && address.size() != 17) {
        std::abort();
    }
    return 0;
}
