// A thread that runs one task for the call that started it: the caller waits for it with a limit,
// asks whether it has ended, and gets it joined on every way out of its scope, so that nothing the
// task refers to goes before the task does. An exception that ends the task stays with it; nobody
// rethrows it.
//
// On Windows the task runs on a worker of the library's own (parked_worker_windows.h), waited for
// through an event the worker signals as it parks: a thread of the C++ runtime (and its futures)
// costs Wine a dozen server requests more to start, wait for and end, and any thread's start and
// end cost it about 2 ms.
#pragma once

#include <chrono>
#include <memory>

namespace vireo {

struct TaskThreadState;

class TaskThread {
  public:
    using Body = void (*)(void* context);

    // Starts `body(context)` at once. Throws std::system_error when no thread can be started.
    TaskThread(Body body, void* context);

    // Runs `task()`; the task must outlive this object.
    template <typename Task>
    explicit TaskThread(Task& task)
        : TaskThread([](void* context) { (*static_cast<Task*>(context))(); }, &task) {}

    // Joins.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // True once the task has ended, at the latest when `limit` has passed. Throws
    // std::system_error when the wait itself fails.
    bool WaitFor(std::chrono::nanoseconds limit);

    // Whether the task has ended (its body returned or was left by an exception); never waits.
    bool HasEnded() const noexcept;

    // Waits without a limit until the task's thread holds nothing of it any more: on Windows until
    // its worker has parked, elsewhere until the thread is gone.
    void Join() noexcept;

  private:
    std::unique_ptr<TaskThreadState> state_;
};

}  // namespace vireo
