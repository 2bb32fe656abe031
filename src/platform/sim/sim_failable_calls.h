// The platform calls that a scenario or a test can make fail, each with the error code that the
// platform reports when it fails that call for a reason of its own (not a bad argument).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vireo::sim {

// The call's own failure code; nothing when the simulator cannot make that call fail, so that a
// misspelt name in a scenario is refused instead of waiting for a call that never comes.
std::optional<std::uint32_t> FailureCodeOfFailableCall(std::string_view call) noexcept;

// The names of the calls that can be made to fail, in the order of the table, joined by ", ".
std::string FailableCallNames();

// What an injected fault reports when no code is named: the call's own failure code, or
// ERROR_GEN_FAILURE for a call outside the table.
std::uint32_t PlatformFailureCode(std::string_view call) noexcept;

}  // namespace vireo::sim
