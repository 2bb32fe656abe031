// Shared state of the simulated platform: the scenario in force, the handles handed out, the
// calls made, and the faults to inject.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/scenario.h"
#include "platform/win32/call_guard.h"
#include "platform/win32/handle_table.h"

namespace vireo::sim {

using win32::CallDepthOnThisThread;
using win32::Fail;
using win32::Guarded;
using win32::HandleKind;
using win32::HandleKindName;

struct HandleRecord {
    HandleKind kind = HandleKind::Radio;
    std::size_t radio = 0;             // Radio, RadioFind (current radio), DeviceFind
    bool inquiry = false;              // DeviceFind: which search
    std::size_t position = 0;          // RadioFind, DeviceFind: index of the item last yielded
    std::size_t interfaceClass = 0;    // DeviceInfoSet: its row in kSimInterfaceClasses
    std::uint32_t filter = 0;          // DeviceFind: which fReturn* flags; DeviceInfoSet: DIGCF_*
    void* platformObject = nullptr;    // Radio on Windows: the simulator's own duplicate
    std::vector<std::size_t> members;  // DeviceInfoSet: positions of its interfaces in the class
};

struct State {
    std::mutex mutex;
    Scenario scenario;
    bool scenarioLoaded = false;
    std::uint64_t generation = 0;  // bumped by every reset; stale handles belong to older ones
    win32::HandleTable<HandleRecord> handles{{}, 0x5100, 0x10};
    std::map<std::string, int, std::less<>> callCounts;
    int totalCalls = 0;
    nlohmann::json log = nlohmann::json::array();
    int badCloses = 0;
    std::uint64_t drawsWithoutSubject = 0;  // since the scenario's load, under a "seed"
    std::uint64_t clockReadings = 0;        // since the scenario's load, under a "clock"
    // Set once a reading found that the scenario names no clock, cleared by every load: the cache
    // reads the clock at each call, and a hit should not wait for the simulator's lock.
    std::atomic<bool> steadyClockOnly{false};
    int failCallNumber = 0;           // 0: off; else the total call number that fails
    std::string failCallName;         // non-empty: only calls of this name count for failCallNumber
    std::uint32_t failCallError = 0;  // 0: the platform's own code for the call that fails
};

// Whether calls are written to the call log; they are counted either way. Off for long runs
// (benchmarks, fuzzers, stress) whose logs would only grow.
bool CallLogEnabled() noexcept;
void EnableCallLog(bool enabled) noexcept;

State& GetState();

// The converter (WideCharToMultiByte) is called twice for every text of a JSON document. While
// nothing watches it (the call log is off, no failure is armed, no fault of the scenario names
// it) it answers without entering the call: no lock, no count.
bool ConverterIsQuiet() noexcept;
// After the scenario, the call log or an armed failure changed. Caller holds the mutex.
void UpdateConverterQuiet(const State& state) noexcept;

// Loads the scenario named by VIREO_SCENARIO on first use, so host programs need no extra call.
// Caller holds the state's mutex.
void LoadScenarioFromEnvironmentOnce(State& state);

// Every simulated call starts here: counts and logs it and tells whether an injected fault makes
// it fail, and with which error code.
std::optional<std::uint32_t> EnterCall(const char* name, nlohmann::json details = {});
// The same, for a call that goes on to work under the lock it already holds.
std::optional<std::uint32_t> EnterCallLocked(State& state, const char* name,
                                             nlohmann::json details = {});

// A fresh handle value of the given kind, recorded as open. Caller holds the mutex.
void* NewHandle(State& state, HandleRecord record);

// The open handle's record, when `handle` is an open handle of that kind. Caller holds the mutex.
HandleRecord* FindHandle(State& state, void* handle, HandleKind kind);

// How many handles of the kind are open. Caller holds the mutex.
int CountHandles(const State& state, HandleKind kind);

// Closes a simulator-owned handle of the given kind; false (and a bad close counted) when it is
// not open. Caller holds the mutex.
bool CloseSimHandle(State& state, void* handle, HandleKind kind);

void SleepMs(int ms);

// Makes the next HeapAlloc on the calling thread fail, as if memory had run out.
void FailNextHeapAllocationOnThisThread();

}  // namespace vireo::sim
