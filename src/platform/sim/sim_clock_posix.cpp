// The clock of a scenario that names a "clock": each reading one step later than the one before,
// counted from the scenario's load, so that how old the cache is follows from the scenario.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/sim/sim_state.h"
#include "platform/win32/kernel_backend.h"

namespace vireo::win32 {
namespace {

// The simulator's state, noted at the first reading, so that a later one reaches the flag below
// with neither a call nor a guard.
std::atomic<sim::State*> clockState{nullptr};

// The scenario's reading, or false when it names no clock (noted for the readings after).
[[gnu::noinline]] bool ScenarioClockNs(std::int64_t& ns) noexcept {
    sim::State& state = sim::GetState();
    clockState.store(&state, std::memory_order_release);
    std::lock_guard lock(state.mutex);
    try {
        sim::LoadScenarioFromEnvironmentOnce(state);
    } catch (...) {
        return false;  // no scenario could be read: the steady clock is read
    }
    if (!state.scenario.clock) {
        state.steadyClockOnly.store(true, std::memory_order_release);
        return false;
    }
    // The clock stops at 2^43 ms, where a reading in nanoseconds would no longer fit.
    constexpr std::uint64_t kLastMs = std::uint64_t{1} << 43;
    const sim::SimClock& clock = *state.scenario.clock;
    const std::uint64_t readings = state.clockReadings++;
    const bool pastTheEnd =
        clock.stepMs != 0 && readings > (kLastMs - clock.startMs) / clock.stepMs;
    const std::uint64_t ms = pastTheEnd ? kLastMs : clock.startMs + clock.stepMs * readings;
    ns = static_cast<std::int64_t>(ms) * 1'000'000;
    return true;
}

}  // namespace

// The common answer, the steady clock, is two loads: every call reads the clock, a cache hit's
// too.
bool FixedClockNs(std::int64_t& ns) noexcept {
    const sim::State* state = clockState.load(std::memory_order_acquire);
    if (state != nullptr && state->steadyClockOnly.load(std::memory_order_acquire)) {
        return false;
    }
    return ScenarioClockNs(ns);
}

const std::atomic<bool>& SteadyClockIsPlain() noexcept {
    return sim::GetState().steadyClockOnly;
}

}  // namespace vireo::win32
