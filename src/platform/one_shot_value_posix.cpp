/*
 * Passes one number between threads through an optional guarded by a mutex; while it is empty,
 * nothing has been set.
 */
#include <condition_variable>
#include <mutex>

#include "platform/one_shot_value.h"

namespace vireo {

struct OneShotValueState {
    std::mutex lock;
    std::condition_variable set;
    std::optional<std::int32_t> value;
};

OneShotValue::OneShotValue() : state_(std::make_unique<OneShotValueState>()) {}

OneShotValue::~OneShotValue() = default;

void OneShotValue::Set(std::int32_t value) noexcept {
    {
        std::lock_guard lock(state_->lock);
        if (state_->value) {
            return;
        }
        state_->value = value;
    }
    state_->set.notify_all();
}

std::optional<std::int32_t> OneShotValue::WaitFor(std::chrono::nanoseconds limit) {
    // Fixed before locking, so waiting for the lock counts against the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(state_->lock);
    // The predicate is tested before sleeping, so a value set earlier returns at once.
    state_->set.wait_until(lock, deadline, [this] { return state_->value.has_value(); });
    return state_->value;
}

}  // namespace vireo
