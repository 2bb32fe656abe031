#include <future>

#include "platform/task_thread.h"

namespace vireo {

struct TaskThreadState {
    std::future<void> task;
};

TaskThread::TaskThread(Body body, void* context) : state_(std::make_unique<TaskThreadState>()) {
    // The future keeps the exception that ends the task; only get() would rethrow it.
    state_->task = std::async(std::launch::async, [body, context] { body(context); });
}

TaskThread::~TaskThread() {
    Join();
}

bool TaskThread::WaitFor(std::chrono::nanoseconds limit) {
    return state_->task.wait_for(limit) == std::future_status::ready;
}

bool TaskThread::HasEnded() const noexcept {
    return state_->task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TaskThread::Join() noexcept {
    state_->task.wait();
}

}  // namespace vireo
