#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <system_error>

#include "platform/platform.h"
#include "platform/task_thread.h"

namespace vireo {

struct TaskThreadState {
    TaskThread::Body body = nullptr;
    void* context = nullptr;
    std::exception_ptr failure;  // held, never rethrown
    std::atomic<bool> ended{false};
    HANDLE thread = nullptr;
    bool joined = false;  // the thread is gone: its handle was seen signalled
};

namespace {

DWORD WINAPI TaskThreadMain(LPVOID parameter) {
    auto& state = *static_cast<TaskThreadState*>(parameter);
    try {
        state.body(state.context);
    } catch (...) {
        state.failure = std::current_exception();
    }
    state.ended.store(true, std::memory_order_release);
    return 0;
}

// Whole milliseconds, rounded up so that a wait never ends before its limit, and short of
// INFINITE.
DWORD WaitMilliseconds(std::chrono::nanoseconds limit) {
    if (limit <= std::chrono::nanoseconds::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    constexpr auto kLongest = static_cast<std::int64_t>(INFINITE - 1);
    return static_cast<DWORD>(ms < kLongest ? ms : kLongest);
}

}  // namespace

TaskThread::TaskThread(Body body, void* context) : state_(std::make_unique<TaskThreadState>()) {
    state_->body = body;
    state_->context = context;
    state_->thread = CreateThread(nullptr, 0, &TaskThreadMain, state_.get(), 0, nullptr);
    if (state_->thread == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "task thread not started");
    }
}

TaskThread::~TaskThread() {
    Join();
    CloseHandle(state_->thread);
}

bool TaskThread::WaitFor(std::chrono::nanoseconds limit) {
    if (state_->joined) {
        return true;
    }
    switch (WaitForSingleObject(state_->thread, WaitMilliseconds(limit))) {
        case WAIT_OBJECT_0:
            state_->joined = true;
            return true;
        case WAIT_TIMEOUT:
            return false;
        default:
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "waiting for a task thread");
    }
}

bool TaskThread::HasEnded() const noexcept {
    return state_->joined || state_->ended.load(std::memory_order_acquire);
}

void TaskThread::Join() noexcept {
    // A wait on a handle of our own does not fail; were it to, the loop still lets nothing the
    // task uses go while the thread may run.
    while (!state_->joined) {
        if (WaitForSingleObject(state_->thread, INFINITE) == WAIT_OBJECT_0) {
            state_->joined = true;
        } else {
            Sleep(1);
        }
    }
}

}  // namespace vireo
