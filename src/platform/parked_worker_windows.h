// Threads that ran a task and then wait, parked in the system's code, for the next one: under
// Wine a thread's start and end cost about 2 ms, more than the rest of a scan beyond its sleeps.
//
// A parked worker holds no reference to the library, and it returns into the library's code only
// when a caller inside the library hands it a task and then waits for that task to end. So the
// host's FreeLibrary unloads the library at once, and the unload ends every parked worker before
// it returns. A worker that has been parked for `ParkedWorkerLifetime()` ends by a timer of its
// own, whose APC is the system's thread end, so that the process is back to its threads of before
// soon after the last task.
#pragma once

#include <chrono>
#include <memory>

#include "platform/platform.h"

namespace vireo {

struct Worker;

// Gives a worker back to the parked ones; only once its task's end was seen (`TaskEndedEvent`).
struct ParkWorker {
    void operator()(Worker* worker) const noexcept;
};
using WorkerLease = std::unique_ptr<Worker, ParkWorker>;

using WorkerTask = void (*)(void* context) noexcept;

// Runs `task(context)` on a parked worker, or on a new thread when none is parked. Throws
// std::system_error when no thread can be started.
WorkerLease RunOnWorker(WorkerTask task, void* context);

// Signalled once, as the worker parks after the task: an auto-reset event, so a wait that sees it
// is the only one that will.
HANDLE TaskEndedEvent(const Worker& worker) noexcept;

// How long a parked worker waits for another task before it ends; for the tests, which hold it
// long to see a worker come back and short to see one end.
std::chrono::milliseconds ParkedWorkerLifetime() noexcept;
void SetParkedWorkerLifetime(std::chrono::milliseconds lifetime) noexcept;

// For the tests: every parked worker's timer fires now, without its thread end, as when a caller
// takes a worker just as its lifetime runs out and stops the timer before its APC has run.
void ExpireParkedWorkers() noexcept;

}  // namespace vireo
