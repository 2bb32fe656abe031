// One number handed once from a thread that may outlive its reader to the reader, who waits for
// it with a limit. Shared by both (std::shared_ptr): whichever lets go last frees it.
//
// On Windows it waits on a slim lock and a condition variable, which cost Wine no server request;
// a promise and future of the C++ runtime cost about a dozen, on both threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace vireo {

struct OneShotValueState;

class OneShotValue {
  public:
    OneShotValue();
    ~OneShotValue();
    OneShotValue(const OneShotValue&) = delete;
    OneShotValue& operator=(const OneShotValue&) = delete;

    // The first value stands; later ones are dropped.
    void Set(std::int32_t value) noexcept;

    // The value as soon as it is set, or nothing once `limit` has passed without it.
    std::optional<std::int32_t> WaitFor(std::chrono::nanoseconds limit);

  private:
    std::unique_ptr<OneShotValueState> state_;
};

}  // namespace vireo
