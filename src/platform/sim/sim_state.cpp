/*
 * Keeps the simulator's one shared state and does the bookkeeping that simulated calls go through.
 * A call enters through EnterCall, or EnterCallLocked when it already holds the mutex; the first
 * entry loads the scenario, and each is counted, logged if logging is on, and checked against the
 * armed failure and the scenario's faults. The handle functions pass the state's table to the
 * win32 helpers and expect the mutex to be held. Two atomic flags, for the call log and the quiet
 * converter, can be read without that mutex.
 */
#include "platform/sim/sim_state.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "platform/sim/sim_failable_calls.h"
#include "platform/sim/sim_radio_handle.h"

namespace vireo::sim {

State& GetState() {
    // Never destroyed: detached probe workers may still call in while the process exits.
    static State* state = new State;
    return *state;
}

void LoadScenarioFromEnvironmentOnce(State& state) {
    if (state.scenarioLoaded) {
        return;
    }
    // Set before the file is read, so a missing or malformed file is reported once and not retried
    // at every call; the scenario then stays as it was.
    state.scenarioLoaded = true;
    const char* path = std::getenv("VIREO_SCENARIO");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vireo simulator: cannot read scenario file %s\n", path);
        return;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto scenario = ParseScenario(text.str(), error);
    if (!scenario) {
        std::fprintf(stderr, "vireo simulator: scenario file %s: %s\n", path, error.c_str());
        return;
    }
    state.scenario = std::move(*scenario);
    state.steadyClockOnly = false;
    // Must follow the assignment above, because it reads the new scenario's faults.
    UpdateConverterQuiet(state);
}

namespace {
std::atomic<bool> converterQuiet{false};
}  // namespace

bool ConverterIsQuiet() noexcept {
    return converterQuiet.load(std::memory_order_acquire);
}

void UpdateConverterQuiet(const State& state) noexcept {
    // Until a scenario load has been tried the converter is not quiet, so its first call still
    // enters and triggers the load.
    bool quiet = state.scenarioLoaded && !CallLogEnabled() && state.failCallNumber == 0;
    for (const SimFault& fault : state.scenario.faults) {
        quiet = quiet && fault.call != "WideCharToMultiByte";
    }
    converterQuiet.store(quiet, std::memory_order_release);
}

namespace {
std::atomic<bool> callLogEnabled{true};
}  // namespace

bool CallLogEnabled() noexcept {
    return callLogEnabled.load(std::memory_order_relaxed);
}

// Changes only this flag. The converter's quiet flag depends on it and keeps its old value until
// UpdateConverterQuiet runs.
void EnableCallLog(bool enabled) noexcept {
    callLogEnabled.store(enabled, std::memory_order_relaxed);
}

std::optional<std::uint32_t> EnterCall(const char* name, nlohmann::json details) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    return EnterCallLocked(state, name, std::move(details));
}

std::optional<std::uint32_t> EnterCallLocked(State& state, const char* name,
                                             nlohmann::json details) {
    LoadScenarioFromEnvironmentOnce(state);
    ++state.totalCalls;
    const std::string_view callName(name);
    auto counter = state.callCounts.find(callName);
    if (counter == state.callCounts.end()) {
        counter = state.callCounts.emplace(std::string(callName), 0).first;
    }
    const int occurrence = ++counter->second;
    if (CallLogEnabled()) {
        // The default argument is a null value, not an object, so it is replaced before the call's
        // name is added.
        if (!details.is_object()) {
            details = nlohmann::json::object();
        }
        details["call"] = name;
        state.log.push_back(std::move(details));
    }
    const bool countsForFailure = state.failCallName.empty() || state.failCallName == callName;
    // With failCallNumber 3 and no name, the third call of any kind fails; with a name set, the
    // third call of that name fails, however many others came between. This armed failure is
    // checked before the scenario's faults.
    const int callNumber = state.failCallName.empty() ? state.totalCalls : occurrence;
    if (state.failCallNumber != 0 && countsForFailure && callNumber == state.failCallNumber) {
        return state.failCallError != 0 ? state.failCallError : PlatformFailureCode(callName);
    }
    for (const SimFault& fault : state.scenario.faults) {
        // Occurrences count from 1 for each name, and the first matching fault in the scenario's
        // order decides the error.
        if (fault.call == callName && fault.occurrence == occurrence) {
            return fault.error;
        }
    }
    return std::nullopt;
}

void* NewHandle(State& state, HandleRecord record) {
    return win32::OpenHandle(state.handles, std::move(record));
}

HandleRecord* FindHandle(State& state, void* handle, HandleKind kind) {
    return win32::FindHandle(state.handles, handle, kind);
}

int CountHandles(const State& state, HandleKind kind) {
    return static_cast<int>(win32::CountHandles(state.handles, kind));
}

bool CloseSimHandle(State& state, void* handle, HandleKind kind) {
    if (!win32::CloseHandleOf(state.handles, handle, kind)) {
        ++state.badCloses;
        return false;
    }
    return true;
}

void SleepMs(int ms) {
    if (ms > 0) {
#if defined(_WIN32)
        // The system's own sleep: the GCC runtime's waits on winpthread's event for the thread,
        // whose state costs Wine five server requests for every thread that sleeps here.
        Sleep(static_cast<DWORD>(ms));
#else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
    }
}

}  // namespace vireo::sim
