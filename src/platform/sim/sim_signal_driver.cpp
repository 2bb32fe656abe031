// The radio driver's answer to the signal-strength control request, as the scenario gives it.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/radio_driver.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_radio_handle.h"
#include "platform/sim/sim_state.h"

namespace vireo::sim {
namespace {

// A test's hold on the driver's answers (SimHoldSignalAnswers).
struct AnswerHold {
    // Guards the two fields below. It is separate from the state's mutex, so a held answer does
    // not keep other simulated calls from entering.
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    int waiting = 0;
};

AnswerHold& TheAnswerHold() {
    static AnswerHold hold;
    return hold;
}

// The count goes up and the wait begins under one lock, so a thread that reads a nonzero count
// knows those answers have reached the hold. With no hold set, the predicate is already true and
// the wait returns at once.
void WaitWhileHeld() {
    AnswerHold& hold = TheAnswerHold();
    std::unique_lock lock(hold.mutex);
    ++hold.waiting;
    hold.released.wait(lock, [&hold] { return !hold.holding; });
    --hold.waiting;
}

}  // namespace

BOOL AnswerSignalRequest(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                         LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                         LPOVERLAPPED overlapped) {
    std::uint64_t address = 0;
    nlohmann::json details = {{"controlCode", controlCode},
                              {"inBufferSize", inBufferSize},
                              {"outBufferSize", outBufferSize},
                              {"overlapped", overlapped != nullptr}};
    if (inBuffer != nullptr && inBufferSize >= 8) {
        // Copying avoids an unaligned read from the caller's buffer. Shorter input leaves the
        // address at 0.
        std::memcpy(&address, inBuffer, 8);
        details["address"] = address;
        nlohmann::json bytes = nlohmann::json::array();
        for (DWORD i = 0; i < inBufferSize; ++i) {
            bytes.push_back(static_cast<const unsigned char*>(inBuffer)[i]);
        }
        details["input"] = bytes;
    }
    if (outBuffer != nullptr && outBufferSize >= 1) {
        details["outputBefore"] = static_cast<const unsigned char*>(outBuffer)[0];
    }
    if (bytesReturned != nullptr) {
        details["bytesReturnedBefore"] = *bytesReturned;
    }
    State& state = GetState();
    SignalAnswer answer;
    bool validRadio = false;
    {
        // The answer is copied out under the lock, which ends with this block. EnterCall takes the
        // same non-recursive mutex and would deadlock inside it, and the delay and the hold below
        // must not block other calls.
        std::lock_guard lock(state.mutex);
        HandleRecord* radio = FindRadioHandle(state, device);
        if (radio != nullptr && radio->radio < state.scenario.radios.size()) {
            validRadio = true;
            details["radio"] = radio->radio;
            const auto& simRadio = state.scenario.radios[radio->radio];
            auto it = simRadio.signal.find(address);
            // An address without an entry of its own gets the radio's default answer.
            answer = it != simRadio.signal.end() ? it->second : simRadio.signalDefault;
        }
    }
    // A call on a bad handle is still counted and logged, but its invalid-handle error wins over
    // an injected fault and comes without delay.
    auto fault = EnterCall("DeviceIoControl", details);
    if (!validRadio) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SleepMs(answer.delayMs);
    WaitWhileHeld();
    // An injected fault is reported only after the delay and the hold, so it takes as long as a
    // real answer.
    if (fault) {
        SetLastError(*fault);
        return FALSE;
    }
    if (controlCode != kSignalStrengthControlCode || inBuffer == nullptr || inBufferSize < 8) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!answer.succeeds) {
        SetLastError(answer.error);
        return FALSE;
    }
    if (outBuffer == nullptr || outBufferSize < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    static_cast<unsigned char*>(outBuffer)[0] = answer.byte;
    if (bytesReturned != nullptr) {
        *bytesReturned = 1;
    }
    return TRUE;
}

}  // namespace vireo::sim

extern "C" {

void SimHoldSignalAnswers(int hold) {
    vireo::sim::AnswerHold& answers = vireo::sim::TheAnswerHold();
    {
        std::lock_guard lock(answers.mutex);
        answers.holding = hold != 0;
    }
    // Waiters recheck the flag, so setting a hold again releases nobody.
    answers.released.notify_all();
}

int SimHeldSignalAnswerCount(void) {
    vireo::sim::AnswerHold& answers = vireo::sim::TheAnswerHold();
    std::lock_guard lock(answers.mutex);
    // Just after a release this can still count threads that have not yet woken.
    return answers.waiting;
}

}  // extern "C"
