// Scenarios of device interfaces, shared by the tests of the interface discovery and of the setup
// API that it relies on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_control.h"

namespace vireo::test {

// A scenario with only interfaces: the JSON of the Bluetooth class and of the LE class, each an
// array of interfaces or an object with "openError" and "interfaces".
inline std::string InterfacesScenario(const std::string& bluetooth,
                                      const std::string& bluetoothLe) {
    return R"({"interfaces": {"bluetooth": )" + bluetooth + R"(, "bluetoothLe": )" + bluetoothLe +
           "}}";
}

}  // namespace vireo::test

// Under the Windows build the setup API is the platform's, fed from the registry: it has no call
// log and cannot be told to fail to open a class, report odd sizes or run out of memory.
#define SKIP_UNLESS_SETUP_API_IS_SIMULATED(what)                                     \
    do {                                                                             \
        if (SimSetupApiIsSimulated() == 0) {                                         \
            GTEST_SKIP() << "the platform's setup API cannot be made to " << (what); \
        }                                                                            \
    } while (false)
