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

// The system's own thread end, queued as an APC to a parked worker or by its timer, so that it
// ends without running another instruction of this library. Asked of the loader: the address of an
// import, taken in this module, may be a stub of the module's own. Every APC shape takes its first
// argument where these take theirs.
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

// Ends a worker that is parked, or ending already, from inside an export call: its handles are
// closed once its thread is gone. A thread that does not end (a host that calls in with the
// loader's lock held keeps it from ending) keeps the events it may still wait on.
void EndParked(std::unique_ptr<Worker> worker) noexcept {
    constexpr DWORD kLongestEndMs = 5'000;
    if (QueueUserAPC(As<PAPCFUNC>(systemThreadEnd), worker->thread.get(), 0) &&
        WaitForSingleObject(worker->thread.get(), kLongestEndMs) != WAIT_OBJECT_0) {
        (void)worker->taskGiven.release();
        (void)worker->taskEnded.release();
    }
}

// Ends a parked worker as the library unloads, with the loader's lock held. An ordinary thread
// end needs that lock, and one still under way when the host goes on to end its process can take
// the process down with it under Wine; a terminated thread needs no lock, runs nothing more of
// anyone's, and is gone before the unload returns. It holds nothing by then: it parks with every
// lock let go and with the runtime's state for it released. Should it not be gone in time, its
// events stay open, since closing a handle that a thread may still wait on fails the wait under
// Wine, which would return into code that is gone.
void EndParkedAtUnload(std::unique_ptr<Worker> worker) noexcept {
    constexpr DWORD kLongestEndMs = 1'000;
    const HANDLE thread = worker->thread.get();
    if (!HasEnded(*worker) && (!TerminateThread(thread, 0) ||
                               WaitForSingleObject(thread, kLongestEndMs) != WAIT_OBJECT_0)) {
        (void)worker->taskGiven.release();
        (void)worker->taskEnded.release();
    }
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

// A worker that ends after its task while its caller still waits for the task, so the library is
// loaded when it takes its reference, and gives it back in the call that ends the thread.
[[noreturn]] void EndAfterTheTask(Worker& worker) noexcept {
    HMODULE reference = nullptr;
    const bool referenced =
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(&EndAfterTheTask), &reference) != 0;
    worker.ending.store(true, std::memory_order_release);
    SetEvent(worker.taskEnded.get());
    if (referenced) {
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
            EndAfterTheTask(worker);
        }
        // Signals the task's end and parks in one call: from the moment the caller can see the
        // end, this thread is in the system's code, and it leaves it only for the next task.
        DWORD woken =
            SignalObjectAndWait(worker.taskEnded.get(), worker.taskGiven.get(), INFINITE, TRUE);
        // An APC of someone else's that returned: still parked.
        while (woken == WAIT_IO_COMPLETION) {
            woken = WaitForSingleObjectEx(worker.taskGiven.get(), INFINITE, TRUE);
        }
        if (woken != WAIT_OBJECT_0) {
            EndAfterTheTask(worker);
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
        if (StopParkedEnd(*worker)) {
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

}  // namespace vireo
