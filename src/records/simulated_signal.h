// The ranges from which signal strengths that are not measured are drawn, with the C runtime's
// generator: a record keeps one of these rather than a measured value when the device is not
// connected, when the radio driver answers too late, or when the device was found as an interface.
#pragma once

#include <cstdint>
#include <cstdlib>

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

inline std::int32_t DrawSignal(SignalRange range) {
    return range.strongest - std::rand() % range.span;
}

}  // namespace vireo
