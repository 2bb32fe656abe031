#include "platform/sim/sim_state.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "platform/sim/sim_radio_handle.h"

namespace vireo::sim {

const char* HandleKindName(HandleKind kind) {
    switch (kind) {
        case HandleKind::RadioFind:
            return "radioFind";
        case HandleKind::Radio:
            return "radio";
        case HandleKind::DeviceFind:
            return "deviceFind";
        case HandleKind::DeviceInfoSet:
            return "deviceInfoSet";
        case HandleKind::HeapBlock:
            return "heapBlock";
    }
    return "unknown";
}

State& GetState() {
    // Never destroyed: detached probe workers may still call in while the process exits.
    static State* state = new State;
    return *state;
}

void LoadScenarioFromEnvironmentOnce(State& state) {
    if (state.scenarioLoaded) {
        return;
    }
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
}

namespace {
std::atomic<bool> callLogEnabled{true};
constexpr std::uint32_t kErrorGenFailure = 31;  // ERROR_GEN_FAILURE: a device failed the request
}  // namespace

bool CallLogEnabled() noexcept {
    return callLogEnabled.load(std::memory_order_relaxed);
}

void EnableCallLog(bool enabled) noexcept {
    callLogEnabled.store(enabled, std::memory_order_relaxed);
}

std::uint32_t PlatformFailureCode(std::string_view call) noexcept {
    struct CallFailure {
        std::string_view call;
        std::uint32_t error;
    };
    // What each function reports when the system, not the caller, makes it fail: the searches
    // and enumerations run out of items, the size query of a detail or a conversion finds the
    // buffer too small, a property cannot be read, the driver request fails, memory runs out,
    // and a close finds no such handle.
    static constexpr CallFailure kFailures[] = {
        {"BluetoothFindFirstRadio", ERROR_NO_MORE_ITEMS},
        {"BluetoothFindNextRadio", ERROR_NO_MORE_ITEMS},
        {"BluetoothFindRadioClose", ERROR_INVALID_HANDLE},
        {"BluetoothGetRadioInfo", ERROR_INVALID_PARAMETER},
        {"BluetoothFindFirstDevice", ERROR_NO_MORE_ITEMS},
        {"BluetoothFindNextDevice", ERROR_NO_MORE_ITEMS},
        {"BluetoothFindDeviceClose", ERROR_INVALID_HANDLE},
        {"CloseHandle", ERROR_INVALID_HANDLE},
        {"DeviceIoControl", kErrorGenFailure},
        {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY},
        {"WideCharToMultiByte", ERROR_INSUFFICIENT_BUFFER},
        {"SetupDiGetClassDevsW", ERROR_NOT_ENOUGH_MEMORY},
        {"SetupDiEnumDeviceInterfaces", ERROR_NO_MORE_ITEMS},
        {"SetupDiGetDeviceInterfaceDetailW", ERROR_INSUFFICIENT_BUFFER},
        {"SetupDiGetDeviceRegistryPropertyW", ERROR_INVALID_DATA},
        {"SetupDiDestroyDeviceInfoList", ERROR_INVALID_HANDLE},
    };
    for (const CallFailure& failure : kFailures) {
        if (failure.call == call) {
            return failure.error;
        }
    }
    return kErrorGenFailure;
}

std::optional<std::uint32_t> EnterCall(const char* name, nlohmann::json details) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    LoadScenarioFromEnvironmentOnce(state);
    ++state.totalCalls;
    const std::string_view callName(name);
    auto counter = state.callCounts.find(callName);
    if (counter == state.callCounts.end()) {
        counter = state.callCounts.emplace(std::string(callName), 0).first;
    }
    const int occurrence = ++counter->second;
    if (CallLogEnabled()) {
        if (!details.is_object()) {
            details = nlohmann::json::object();
        }
        details["call"] = name;
        state.log.push_back(std::move(details));
    }
    const bool countsForFailure = state.failCallName.empty() || state.failCallName == callName;
    const int callNumber = state.failCallName.empty() ? state.totalCalls : occurrence;
    if (state.failCallNumber != 0 && countsForFailure && callNumber == state.failCallNumber) {
        return state.failCallError != 0 ? state.failCallError : PlatformFailureCode(callName);
    }
    for (const SimFault& fault : state.scenario.faults) {
        if (fault.call == callName && fault.occurrence == occurrence) {
            return fault.error;
        }
    }
    return std::nullopt;
}

void* NewHandle(State& state, HandleRecord record) {
    void* handle = reinterpret_cast<void*>(state.nextHandleValue);
    state.nextHandleValue += 0x10;
    state.handles[handle] = record;
    return handle;
}

HandleRecord* FindHandle(State& state, void* handle, HandleKind kind) {
    auto it = state.handles.find(handle);
    if (it == state.handles.end() || it->second.kind != kind) {
        return nullptr;
    }
    return &it->second;
}

bool CloseSimHandle(State& state, void* handle, HandleKind kind) {
    auto it = state.handles.find(handle);
    if (it == state.handles.end() || it->second.kind != kind) {
        ++state.badCloses;
        return false;
    }
    state.handles.erase(it);
    return true;
}

namespace {
thread_local int callDepth = 0;
}  // namespace

CallDepthGuard::CallDepthGuard() noexcept {
    ++callDepth;
}

CallDepthGuard::~CallDepthGuard() {
    --callDepth;
}

int CallDepthOnThisThread() noexcept {
    return callDepth;
}

void SetLastErrorOnFailure(std::uint32_t code) noexcept {
    SetLastError(code);
}

void SleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // namespace vireo::sim
