/*
 * Keeps radio handles as plain records in the state's handle table, told from other handles by
 * their kind, so forgetting one means only erasing its record.
 */
#include "platform/sim/sim_radio_handle.h"

namespace vireo::sim {

void* NewRadioHandle(State& state, std::size_t radio) {
    HandleRecord record;
    record.kind = HandleKind::Radio;
    record.radio = radio;
    return NewHandle(state, record);
}

HandleRecord* FindRadioHandle(State& state, void* handle) {
    return FindHandle(state, handle, HandleKind::Radio);
}

int OpenRadioHandleCount(State& state) {
    return CountHandles(state, HandleKind::Radio);
}

void ForgetRadioHandles(State& state) {
    for (auto it = state.handles.open.begin(); it != state.handles.open.end();) {
        // Erasing invalidates the iterator, so the walk resumes from the one that erase returns;
        // records of other kinds stay open.
        it = it->second.kind == HandleKind::Radio ? state.handles.open.erase(it) : std::next(it);
    }
}

// The simulator itself implements CloseHandle and DeviceIoControl here.
void RouteKernelCallsToSimulator() {}

}  // namespace vireo::sim
