// What the platform's error codes mean for a scan, in English: for the scan report and the
// programs that read it. Each platform says it of its own codes (the Windows stack's, or the
// codes the BlueZ backend gives for what bluetoothd answers).
#pragma once

#include <cstdint>
#include <string_view>

namespace vireo {

struct ErrorMeaning {
    std::string_view reason;   // a stable key: "access-denied", "adapter-off", ...
    std::string_view meaning;  // a phrase that completes "...: "; lower case, no full stop
};

// The meaning of `code` from a search that failed; 259 is "nothing-more-found".
ErrorMeaning MeaningOfError(std::uint32_t code) noexcept;

// The meaning of 259 from the radio search: there is no radio at all.
std::string_view NoRadioMeaning() noexcept;

}  // namespace vireo
