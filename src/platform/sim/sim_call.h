// The steps with which every simulated platform call opens, written once: a call never throws
// (the platform's functions do not), it is counted and logged, an injected fault makes it fail
// with the fault's code, and a call on a handle finds that handle's record or fails as the
// platform does.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/platform.h"
#include "platform/sim/sim_state.h"

namespace vireo::sim {

// What a call logs beyond its name; made inside the call's guard, since it allocates.
inline nlohmann::json NoDetails() {
    return nlohmann::json::object();
}

// `details()` only when the call log keeps it: a JSON document's radio walk makes its calls on
// every document, and the log is off for such long runs.
template <typename Details>
nlohmann::json LoggedDetails(Details& details) {
    return CallLogEnabled() ? nlohmann::json(details()) : nlohmann::json();
}

// A simulated call: counted and logged with what `details()` gives; when an injected fault makes
// it fail, it answers `failure` with the fault's code, otherwise `body()` gives the answer.
template <typename Result, typename Details, typename Body>
Result SimulatedCall(const char* name, Details details, Result failure, Body body) noexcept {
    return Guarded<Result>(failure, [&]() -> Result {
        if (const auto fault = EnterCall(name, LoggedDetails(details))) {
            return Fail(*fault, failure);
        }
        return body();
    });
}

// A simulated call on a handle of `kind`, as SimulatedCall; `body(state, record)` runs with the
// state's mutex held, and a handle that is not open as that kind fails with
// ERROR_INVALID_HANDLE. The call is counted under the same hold of the mutex.
template <typename Result, typename Details, typename Body>
Result SimulatedCallOn(const char* name, Details details, Result failure, void* handle,
                       HandleKind kind, Body body) noexcept {
    return Guarded<Result>(failure, [&]() -> Result {
        nlohmann::json logged = LoggedDetails(details);
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        if (const auto fault = EnterCallLocked(state, name, std::move(logged))) {
            return Fail(*fault, failure);
        }
        HandleRecord* record = FindHandle(state, handle, kind);
        if (record == nullptr) {
            return Fail(ERROR_INVALID_HANDLE, failure);
        }
        return body(state, *record);
    });
}

// The close of a simulator-owned handle of `kind`. The handle is released even when an injected
// fault makes the close report a failure, as the platform's closes do.
inline BOOL SimulatedClose(const char* name, void* handle, HandleKind kind) noexcept {
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        State& state = GetState();
        std::optional<std::uint32_t> fault;
        bool closed = false;
        {
            std::lock_guard lock(state.mutex);
            fault = EnterCallLocked(state, name);
            closed = CloseSimHandle(state, handle, kind);
        }
        if (fault) {
            return Fail(*fault, FALSE);
        }
        return closed ? TRUE : Fail(ERROR_INVALID_HANDLE, FALSE);
    });
}

}  // namespace vireo::sim
