#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <system_error>

#include "platform/parked_worker_windows.h"
#include "platform/platform.h"
#include "platform/task_thread.h"

namespace vireo {

struct TaskThreadState {
    TaskThread::Body body = nullptr;
    void* context = nullptr;
    std::exception_ptr failure;  // held, never rethrown
    std::atomic<bool> ended{false};
    WorkerLease worker;
    bool joined = false;  // the task's end was seen: its worker is parked and uses nothing of it
};

namespace {

void RunTask(void* parameter) noexcept {
    auto& state = *static_cast<TaskThreadState*>(parameter);
    try {
        state.body(state.context);
    } catch (...) {
        state.failure = std::current_exception();
    }
    state.ended.store(true, std::memory_order_release);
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
    state_->worker = RunOnWorker(&RunTask, state_.get());
}

TaskThread::~TaskThread() {
    Join();
    state_->worker.reset();
}

bool TaskThread::WaitFor(std::chrono::nanoseconds limit) {
    if (state_->joined) {
        return true;
    }
    switch (WaitForSingleObject(TaskEndedEvent(*state_->worker), WaitMilliseconds(limit))) {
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
    // A wait on an event of our own does not fail; were it to, the loop still lets nothing the
    // task uses go while the worker may run it.
    while (!state_->joined) {
        if (WaitForSingleObject(TaskEndedEvent(*state_->worker), INFINITE) == WAIT_OBJECT_0) {
            state_->joined = true;
        } else {
            Sleep(1);
        }
    }
}

}  // namespace vireo
