#include "platform/parked_worker_windows.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/scoped_handle.h"
#include "platform/slim_lock_windows.h"
#include "platform/this_module_windows.h"
#include "platform/thread_exit_callbacks_windows.h"

namespace vireo {

using ScopedKernelHandle = ScopedHandle<HANDLE, &detail::CloseKernelHandle>;

struct Worker {
    ScopedKernelHandle thread;
    ScopedKernelHandle taskGiven;  // auto-reset; set by the caller that hands a task over
    ScopedKernelHandle taskEnded;  // auto-reset; set by the worker as it parks
    // Manual-reset, so that a caller can still see that it fired; its APC ends the worker.
    ScopedKernelHandle parkedEnd;
    WorkerTask task = nullptr;
    void* context = nullptr;
    // Set before `taskEnded` by a worker that ends after its task instead of parking.
    std::atomic<bool> ending{false};
};

namespace {

// Two tasks a scan, and room for a second scan from another of the host's threads.
constexpr std::size_t kMostParked = 4;

std::atomic<std::int64_t> parkedLifetimeMs{2000};

// The system's own thread end, queued as an APC to a parked worker or by its timer, so that the
// worker ends without returning into this library's code (the loader still runs the module's
// thread-end callbacks while the module is loaded). Asked of the loader: the address of an import,
// taken in this module, may be a stub of the module's own. Both APC shapes pass their first
// argument where ExitThread takes its exit code.
FARPROC SystemCall(const char* name) noexcept {
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}
template <typename Shape>
Shape As(FARPROC call) noexcept {
    return reinterpret_cast<Shape>(reinterpret_cast<void (*)()>(call));
}
const FARPROC systemThreadEnd = SystemCall("ExitThread");

// ntdll's timer cancel also answers whether the timer had fired: one server request, not two.
using TimerCancel = LONG(NTAPI*)(HANDLE timer, BOOLEAN* wasSignalled);
const auto systemTimerCancel =
    As<TimerCancel>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCancelTimer"));

// Stops a parked worker's end; true when it had not come, so that it never will.
bool StopParkedEnd(const Worker& worker) noexcept {
    const HANDLE timer = worker.parkedEnd.get();
    if (systemTimerCancel != nullptr) {
        BOOLEAN wasSignalled = TRUE;
        return systemTimerCancel(timer, &wasSignalled) >= 0 && wasSignalled == FALSE;
    }
    return CancelWaitableTimer(timer) && WaitForSingleObject(timer, 0) == WAIT_TIMEOUT;
}

bool HasEnded(const Worker& worker) noexcept {
    return WaitForSingleObject(worker.thread.get(), 0) == WAIT_OBJECT_0;
}

// Keeps the events of a worker whose thread may still wait on them: closed, they would fail its
// wait under Wine, which asks its server about the waited handles again to fetch an APC, and the
// wait would return into the library's code with nobody waiting for it.
void KeepEventsUnlessEnded(Worker& worker) noexcept {
    if (!HasEnded(worker)) {
        (void)worker.taskGiven.release();
        (void)worker.taskEnded.release();
    }
}

// Ends a worker that is parked, or ending already, from inside an export call, and closes its
// handles once its thread is gone. A thread that does not end in time (a host that calls in with
// the loader's lock held keeps a thread from ending) keeps its events.
void EndParked(std::unique_ptr<Worker> worker) noexcept {
    constexpr DWORD kLongestEndMs = 5'000;
    if (!HasEnded(*worker) &&
        QueueUserAPC(As<PAPCFUNC>(systemThreadEnd), worker->thread.get(), 0)) {
        WaitForSingleObject(worker->thread.get(), kLongestEndMs);
    }
    KeepEventsUnlessEnded(*worker);
}

// Ends a parked worker as the library unloads, with the loader's lock held. An ordinary thread
// end needs that lock, and one still under way when the host goes on to end its process can take
// the process down with it under Wine; a terminated thread needs no lock and is gone before the
// unload returns. A worker still in its wait holds nothing: it parks with every lock let go and
// the library's runtime state for it released; the C runtime's own state for it is lost. One
// whose idle end has come may be inside its thread end, where the heap's and the process's locks
// are taken, as may one that could not park: each is given a moment to get as far as the loader's
// lock, where it holds none.
void EndParkedAtUnload(std::unique_ptr<Worker> worker) noexcept {
    constexpr DWORD kEndUnderWayMs = 200;
    constexpr DWORD kLongestEndMs = 1'000;
    const HANDLE thread = worker->thread.get();
    if (GetThreadId(thread) == GetCurrentThreadId()) {
        return;  // a worker that ended after its task and let go of the library last
    }
    const bool stillWaiting =
        !worker->ending.load(std::memory_order_acquire) && StopParkedEnd(*worker);
    if (!stillWaiting) {
        WaitForSingleObject(thread, kEndUnderWayMs);
    }
    if (!HasEnded(*worker) && TerminateThread(thread, 0)) {
        WaitForSingleObject(thread, kLongestEndMs);
    }
    KeepEventsUnlessEnded(*worker);
}

struct ParkedWorkers {
    ParkedWorkers() = default;
    ParkedWorkers(const ParkedWorkers&) = delete;
    ParkedWorkers& operator=(const ParkedWorkers&) = delete;
    // At unload: no worker outlives the library.
    ~ParkedWorkers() {
        for (std::size_t i = 0; i < count; ++i) {
            EndParkedAtUnload(std::move(workers[i]));
        }
    }

    SlimLock lock;
    std::array<std::unique_ptr<Worker>, kMostParked> workers;  // the last parked last
    std::size_t count = 0;
};
ParkedWorkers parked;

// A worker that cannot park ends instead, with a reference to the library taken first and given
// back in the call that ends the thread. When its timer could not be armed, its caller still
// waits for the task's end, which it signals here. When its wait failed, the end may already
// have been signalled and the worker may be among the parked: marked as ending, it is never
// handed another task.
[[noreturn]] void EndInsteadOfParking(Worker& worker, bool endSignalled) noexcept {
    const HMODULE reference = ReferenceThisModule();
    worker.ending.store(true, std::memory_order_release);
    if (!endSignalled) {
        SetEvent(worker.taskEnded.get());
    }
    if (reference != nullptr) {
        FreeLibraryAndExitThread(reference, 0);
    }
    ExitThread(0);
}

DWORD WINAPI WorkerMain(LPVOID parameter) {
    Worker& worker = *static_cast<Worker*>(parameter);
    const HMODULE module = ThisModule();
    for (;;) {
        worker.task(worker.context);
        // The thread may end where this module is gone, and the loader would not run them then.
        RunThreadExitCallbacks(module);

        LARGE_INTEGER due{};
        due.QuadPart = -parkedLifetimeMs.load(std::memory_order_relaxed) * 10'000;  // 100 ns units
        if (!SetWaitableTimer(worker.parkedEnd.get(), &due, 0,
                              As<PTIMERAPCROUTINE>(systemThreadEnd), nullptr, FALSE)) {
            EndInsteadOfParking(worker, false);
        }
        // Signals the task's end and parks in one call: from the moment the caller can see the
        // end, this thread is in the system's code, and it leaves it for the next task (or for
        // an APC that someone else queued to it).
        DWORD woken =
            SignalObjectAndWait(worker.taskEnded.get(), worker.taskGiven.get(), INFINITE, TRUE);
        // An APC of someone else's that returned: still parked.
        while (woken == WAIT_IO_COMPLETION) {
            woken = WaitForSingleObjectEx(worker.taskGiven.get(), INFINITE, TRUE);
        }
        if (woken != WAIT_OBJECT_0) {
            EndInsteadOfParking(worker, true);
        }
    }
}

// A parked worker whose end has not come; null when there is none.
std::unique_ptr<Worker> TakeParked() noexcept {
    for (;;) {
        std::unique_ptr<Worker> worker;
        {
            std::lock_guard guard(parked.lock);
            if (parked.count == 0) {
                return nullptr;
            }
            worker = std::move(parked.workers[--parked.count]);
        }
        if (!worker->ending.load(std::memory_order_acquire) && StopParkedEnd(*worker)) {
            return worker;  // parked until woken
        }
        // Its end has come: it has ended, is ending, or had its end taken back with the timer.
        EndParked(std::move(worker));
    }
}

std::system_error LastError(const char* what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

void ParkWorker::operator()(Worker* raw) const noexcept {
    std::unique_ptr<Worker> worker(raw);
    if (worker->ending.load(std::memory_order_acquire)) {
        return;  // it ends by itself
    }
    {
        std::lock_guard guard(parked.lock);
        if (parked.count < kMostParked) {
            parked.workers[parked.count++] = std::move(worker);
            return;
        }
    }
    EndParked(std::move(worker));
}

WorkerLease RunOnWorker(WorkerTask task, void* context) {
    if (std::unique_ptr<Worker> worker = TakeParked()) {
        worker->task = task;
        worker->context = context;
        if (SetEvent(worker->taskGiven.get())) {
            return WorkerLease(worker.release());
        }
        EndParked(std::move(worker));
    }
    auto worker = std::make_unique<Worker>();
    worker->taskGiven.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    worker->taskEnded.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    worker->parkedEnd.reset(CreateWaitableTimerW(nullptr, TRUE, nullptr));
    if (!worker->taskGiven || !worker->taskEnded || !worker->parkedEnd ||
        systemThreadEnd == nullptr) {
        throw LastError("no events for a task thread");
    }
    worker->task = task;
    worker->context = context;
    worker->thread.reset(CreateThread(nullptr, 0, &WorkerMain, worker.get(), 0, nullptr));
    if (!worker->thread) {
        throw LastError("task thread not started");
    }
    return WorkerLease(worker.release());
}

HANDLE TaskEndedEvent(const Worker& worker) noexcept {
    return worker.taskEnded.get();
}

std::chrono::milliseconds ParkedWorkerLifetime() noexcept {
    return std::chrono::milliseconds(parkedLifetimeMs.load(std::memory_order_relaxed));
}

void SetParkedWorkerLifetime(std::chrono::milliseconds lifetime) noexcept {
    parkedLifetimeMs.store(lifetime.count(), std::memory_order_relaxed);
}

void ExpireParkedWorkers() noexcept {
    std::lock_guard guard(parked.lock);
    for (std::size_t i = 0; i < parked.count; ++i) {
        const HANDLE timer = parked.workers[i]->parkedEnd.get();
        LARGE_INTEGER now{};
        now.QuadPart = -1;
        if (SetWaitableTimer(timer, &now, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
        }
    }
}

}  // namespace vireo
