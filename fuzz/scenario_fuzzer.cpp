// The scenario loader on any text: it answers with a scenario or with a description of the
// fault, and never crashes, hangs or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto scenario = vireo::sim::ParseScenario(text, error);
    // A refusal always says why.
    if (!scenario && error.empty()) {
        std::abort();
    }
    return 0;
}
