// The random draws of a scenario that names a "seed": each a mix of the seed with the device's
// address, or with the number of the draw for draws that belong to no device, so that the same
// scenario gives the same document in every scan and every run, whatever the threads' order.
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/sim/sim_state.h"
#include "platform/win32/kernel_backend.h"

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mixed(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

}  // namespace

namespace vireo::win32 {

std::optional<int> FixedDraw(std::u16string_view subject) noexcept {
    sim::State& state = sim::GetState();
    std::lock_guard lock(state.mutex);
    try {
        sim::LoadScenarioFromEnvironmentOnce(state);
    } catch (...) {
        return std::nullopt;  // no scenario could be read: the C runtime draws
    }
    if (!state.scenario.seed) {
        return std::nullopt;
    }
    std::uint64_t value = Mixed(*state.scenario.seed);
    if (subject.empty()) {
        value = Mixed(value ^ state.drawsWithoutSubject++);
    }
    for (const char16_t unit : subject) {
        value = Mixed(value ^ unit);
    }
    return static_cast<int>(value % (static_cast<std::uint64_t>(RAND_MAX) + 1));
}

}  // namespace vireo::win32
