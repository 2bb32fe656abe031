// The ranges from which signal strengths that are not measured are drawn, through the platform's
// draws (the C runtime's generator): a record keeps one of these rather than a measured value when
// the device is not connected, when the radio driver answers too late, or when the device was
// found as an interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/random_draw.h"

namespace vireo {

// Values from `strongest` down to `strongest - span + 1` dBm, all equally likely.
struct SignalRange {
    std::int32_t strongest;
    std::int32_t span;

    constexpr std::int32_t weakest() const { return strongest - span + 1; }
    constexpr bool contains(std::int32_t rssi) const {
        return rssi <= strongest && rssi >= weakest();
    }
};

// What a discovery records for a device it does not measure, and what the signal probe's caller
// records when the driver's answer comes too late: -60 to -89.
inline constexpr SignalRange kUnmeasuredSignal{-60, 30};

// What the probe worker answers itself when no radio gives it a value: -40 to -89.
inline constexpr SignalRange kProbeWorkerSignal{-40, 50};

// A value of `range` for the device at `address`.
inline std::int32_t DrawSignal(SignalRange range, std::u16string_view address) {
    return range.strongest - DrawRandom(address) % range.span;
}

}  // namespace vireo
