// The simulator's answers to the shared kernel layer (platform/win32/kernel_backend.h): kernel
// calls are counted, logged and made to fail like every simulated call, heap blocks and radio
// handles are kept in the simulator's handle table, and the radio driver's control request is
// answered from the scenario.
#include <variant>

#include "platform/platform.h"
#include "platform/sim/sim_call.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"
#include "platform/win32/kernel_backend.h"

namespace {

thread_local bool failNextHeapAllocation = false;

nlohmann::json Logged(std::initializer_list<vireo::win32::CallDetail> details) {
    nlohmann::json logged = nlohmann::json::object();
    for (const auto& detail : details) {
        std::visit([&](auto value) { logged[detail.name] = value; }, detail.value);
    }
    return logged;
}

}  // namespace

namespace vireo::sim {

void FailNextHeapAllocationOnThisThread() {
    failNextHeapAllocation = true;
}

}  // namespace vireo::sim

namespace vireo::win32 {

std::optional<DWORD> BeginKernelCall(const char* name, std::initializer_list<CallDetail> details) {
    const auto fault = sim::EnterCall(name, sim::CallLogEnabled() ? Logged(details) : nullptr);
    if (std::string_view(name) == "HeapAlloc" && failNextHeapAllocation) {
        failNextHeapAllocation = false;
        return fault ? fault : ERROR_NOT_ENOUGH_MEMORY;
    }
    return fault;
}

bool ConverterCallsWatched() noexcept {
    return !sim::ConverterIsQuiet();
}

void RecordHeapBlock(void* block) {
    sim::State& state = sim::GetState();
    std::lock_guard lock(state.mutex);
    TrackHeapBlock(state.handles, block);
}

bool ForgetHeapBlock(void* block) {
    sim::State& state = sim::GetState();
    std::lock_guard lock(state.mutex);
    return sim::CloseSimHandle(state, block, HandleKind::HeapBlock);
}

bool CloseRadioHandle(HANDLE object) {
    sim::State& state = sim::GetState();
    std::lock_guard lock(state.mutex);
    return sim::CloseSimHandle(state, object, HandleKind::Radio);
}

}  // namespace vireo::win32

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
    return vireo::sim::Guarded<BOOL>(FALSE, [&] {
        return vireo::sim::AnswerSignalRequest(device, controlCode, inBuffer, inBufferSize,
                                               outBuffer, outBufferSize, bytesReturned, overlapped);
    });
}

}  // extern "C"
