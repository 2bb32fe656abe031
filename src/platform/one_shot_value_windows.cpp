#include <cstdint>

#include "platform/one_shot_value.h"
#include "platform/platform.h"

namespace vireo {

struct OneShotValueState {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE set = CONDITION_VARIABLE_INIT;
    std::optional<std::int32_t> value;
};

namespace {

// The time left until `deadline` in whole milliseconds, rounded up so that the wait never ends
// early; 0 once it has passed.
DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    constexpr auto kLongest = static_cast<std::int64_t>(INFINITE - 1);
    return static_cast<DWORD>(ms < kLongest ? ms : kLongest);
}

}  // namespace

OneShotValue::OneShotValue() : state_(std::make_unique<OneShotValueState>()) {}

OneShotValue::~OneShotValue() = default;

void OneShotValue::Set(std::int32_t value) noexcept {
    AcquireSRWLockExclusive(&state_->lock);
    const bool first = !state_->value;
    if (first) {
        state_->value = value;
    }
    ReleaseSRWLockExclusive(&state_->lock);
    if (first) {
        WakeAllConditionVariable(&state_->set);
    }
}

std::optional<std::int32_t> OneShotValue::WaitFor(std::chrono::nanoseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    AcquireSRWLockExclusive(&state_->lock);
    while (!state_->value) {
        const DWORD ms = MillisecondsUntil(deadline);
        // A wake-up that comes early, or none at all, is checked against the deadline again.
        if (ms == 0 || (!SleepConditionVariableSRW(&state_->set, &state_->lock, ms, 0) &&
                        GetLastError() != ERROR_TIMEOUT)) {
            break;
        }
    }
    const std::optional<std::int32_t> value = state_->value;
    ReleaseSRWLockExclusive(&state_->lock);
    return value;
}

}  // namespace vireo
