/*
 * Installs scenarios, arms single call failures and reads back counters, log and open handles, all
 * on the one State that the simulated calls use, under its mutex. A scenario is parsed first and
 * then goes through Install, which clears the previous run and swaps the scenario in one hold of
 * the mutex. Loading also disarms a pending failure, so a test must load first and arm afterwards.
 * Changes to the log setting, the armed failure or the scenario are followed by
 * UpdateConverterQuiet, since these decide whether WideCharToMultiByte is watched.
 */
#include "platform/sim/sim_control.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_failable_calls.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_registry_fixtures.h"
#include "platform/sim/sim_state.h"

namespace {

using vireo::sim::GetState;
using vireo::sim::State;

// Cuts the text to fit with its NUL: a capacity of 8 takes 7 bytes, a capacity of 1 only the NUL.
// With a null buffer or no capacity it writes nothing, so an optional error buffer can be passed
// straight on.
void WriteText(const std::string& text, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Caller holds the mutex.
void ClearRunState(State& state) {
    vireo::sim::ForgetRadioHandles(state);
    for (auto it = state.handles.open.begin(); it != state.handles.open.end();) {
        // Heap blocks stay known: their owner frees them later through HeapFree.
        it = it->second.kind == vireo::sim::HandleKind::HeapBlock ? std::next(it)
                                                                  : state.handles.open.erase(it);
    }
    state.callCounts.clear();
    state.totalCalls = 0;
    state.log = nlohmann::json::array();
    state.badCloses = 0;
    state.drawsWithoutSubject = 0;
    state.clockReadings = 0;
    state.failCallNumber = 0;
    state.failCallName.clear();
    state.failCallError = 0;
    ++state.generation;
    vireo::sim::UpdateConverterQuiet(state);
}

void Install(vireo::sim::Scenario scenario) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    ClearRunState(state);
    vireo::sim::InstallInterfaceFixtures(scenario);
    state.scenario = std::move(scenario);
    // While this flag is set, FixedClockNs answers without looking at the scenario, so a new
    // scenario's clock would be ignored. The first reading sets it again when the scenario names
    // no clock.
    state.steadyClockOnly = false;
    state.scenarioLoaded = true;
    // Needed again after ClearRunState's own update, which still saw the previous scenario's
    // faults.
    vireo::sim::UpdateConverterQuiet(state);
}

}  // namespace

extern "C" {

int SimLoadScenarioJson(const char* json, char* error, int errorCapacity) {
    if (json == nullptr) {
        WriteText("no scenario text", error, errorCapacity);
        return 0;
    }
    std::string fault;
    auto scenario = vireo::sim::ParseScenario(json, fault);
    if (!scenario) {
        WriteText(fault, error, errorCapacity);
        return 0;
    }
    Install(std::move(*scenario));
    return 1;
}

int SimLoadScenarioFile(const char* path, char* error, int errorCapacity) {
    if (path == nullptr) {
        WriteText("no scenario file named", error, errorCapacity);
        return 0;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        WriteText(std::string("scenario file ") + path + ": cannot be read", error, errorCapacity);
        return 0;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string fault;
    auto scenario = vireo::sim::ParseScenario(text.str(), fault);
    if (!scenario) {
        WriteText(std::string("scenario file ") + path + ": " + fault, error, errorCapacity);
        return 0;
    }
    Install(std::move(*scenario));
    return 1;
}

void SimReset(void) {
    // The default radioSearchError of 259 makes radio searches end with ERROR_NO_MORE_ITEMS.
    Install(vireo::sim::Scenario{});
}

int SimOpenHandleCount(const char* kind) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    int count = 0;
    for (const auto& entry : state.handles.open) {
        if (entry.second.kind == vireo::sim::HandleKind::Radio) {
            continue;  // counted below: on some platforms they are kernel handles
        }
        if (kind == nullptr || std::strcmp(kind, HandleKindName(entry.second.kind)) == 0) {
            ++count;
        }
    }
    if (kind == nullptr || std::strcmp(kind, "radio") == 0) {
        count += vireo::sim::OpenRadioHandleCount(state);
    }
    return count;
}

int SimBadCloseCount(void) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return state.badCloses;
}

int SimCallCount(const char* call) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (call == nullptr) {
        return state.totalCalls;
    }
    auto it = state.callCounts.find(call);
    return it == state.callCounts.end() ? 0 : it->second;
}

// The returned length does not depend on the capacity, so a call with a null buffer gives the size
// to allocate, plus one for the NUL. Calls made in between can lengthen the log.
int SimCallLogJson(char* buffer, int capacity) {
    State& state = GetState();
    std::string text;
    {
        std::lock_guard lock(state.mutex);
        text = state.log.dump();
    }
    WriteText(text, buffer, capacity);
    return static_cast<int>(text.size());
}

int SimCallInProgressOnThisThread(void) {
    return vireo::sim::CallDepthOnThisThread() > 0 ? 1 : 0;
}

int SimSetupApiIsSimulated(void) {
    return vireo::sim::SetupApiIsSimulated() ? 1 : 0;
}

void SimFailNthCall(int n, unsigned error) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.failCallName.clear();
    // Stored as an absolute call number: after 10 calls, an n of 3 arms call 13. The cleared name
    // makes the number refer to all calls together, and replaces a failure armed for one function.
    state.failCallNumber = n <= 0 ? 0 : state.totalCalls + n;
    state.failCallError = error;
    vireo::sim::UpdateConverterQuiet(state);
}

int SimFailNthCallOf(const char* call, int n, unsigned error) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // A name that can never fail would leave a test waiting for a failure that never comes.
    const bool failable =
        call != nullptr && vireo::sim::FailureCodeOfFailableCall(call).has_value();
    // Both cases disarm whatever was armed before, even when the name is refused. An n of 0 or
    // less returns 1 whatever the name, null included.
    if (n <= 0 || !failable) {
        state.failCallName.clear();
        state.failCallNumber = 0;
        vireo::sim::UpdateConverterQuiet(state);
        return n <= 0 ? 1 : 0;
    }
    state.failCallName = call;
    const auto counter = state.callCounts.find(state.failCallName);
    // Relative to this function's own counter: after 4 counted calls, an n of 2 arms its 6th. A
    // function not yet counted starts from 0. The mutex is held from reading the counter to
    // arming, so no counted call slips in between.
    state.failCallNumber = (counter == state.callCounts.end() ? 0 : counter->second) + n;
    state.failCallError = error;
    vireo::sim::UpdateConverterQuiet(state);
    return 1;
}

unsigned SimPlatformFailureCode(const char* call) {
    return vireo::sim::PlatformFailureCode(call == nullptr ? "" : call);
}

void SimSetCallLog(int enabled) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // Affects later calls only; entries already in the log stay until the next scenario load or
    // reset.
    vireo::sim::EnableCallLog(enabled != 0);
    vireo::sim::UpdateConverterQuiet(state);
}

}  // extern "C"
