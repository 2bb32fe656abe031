// Where the setup API finds the scenario's device interfaces.
//
// Off Windows the simulator implements the setup API itself and reads the scenario directly. On
// Windows the setup API is the platform's: it reads the device interfaces from the registry, so
// the scenario's interfaces are written there as fixtures whenever a scenario is installed.
#pragma once

#include "platform/sim/scenario.h"

namespace vireo::sim {

// Replaces the fixtures of the previous scenario with those of `scenario`. Caller holds the
// state's mutex.
void InstallInterfaceFixtures(const Scenario& scenario);

// True when the setup API is the simulator's own, so its call log, injected faults and the
// knobs that only a simulator can honour (open failures, sizes, allocation failures) apply.
bool SetupApiIsSimulated();

}  // namespace vireo::sim
