#include "platform/sim/sim_failable_calls.h"

#include "platform/platform.h"
#include "platform/platform_contract.h"

// A call can be made to fail when the contract names the code it reports when the system makes it
// fail: the searches and enumerations run out of items, the size query of a detail or a
// conversion finds the buffer too small, a property cannot be read, the driver request fails,
// memory runs out, and a close finds no such handle.
namespace vireo::sim {

std::optional<std::uint32_t> FailureCodeOfFailableCall(std::string_view call) noexcept {
    for (const PlatformCall& contract : kPlatformCalls) {
        if (contract.name == call && contract.systemFailure != 0) {
            return contract.systemFailure;
        }
    }
    return std::nullopt;
}

std::string FailableCallNames() {
    std::string names;
    for (const PlatformCall& contract : kPlatformCalls) {
        if (contract.systemFailure != 0) {
            names += names.empty() ? "" : ", ";
            names += contract.name;
        }
    }
    return names;
}

std::uint32_t PlatformFailureCode(std::string_view call) noexcept {
    return FailureCodeOfFailableCall(call).value_or(vireo::kErrorGenFailure);
}

}  // namespace vireo::sim
