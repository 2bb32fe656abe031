#include <memory>
#include <system_error>
#include <utility>

#include "platform/detached_thread.h"
#include "platform/platform.h"
#include "platform/this_module_windows.h"
#include "platform/thread_exit_callbacks_windows.h"

namespace vireo {
namespace {

struct DetachedStart {
    std::function<void()> body;
    HMODULE module = nullptr;
};

// The thread that unloads the library (the host's, or the last probe worker) has the runtime's
// per-thread state too, made by its export calls or by the runtime's own work at unload, and it
// goes on living after the module is gone: its state is released as the last of the module's
// static objects is destroyed. Constructed first, so destroyed last.
struct UnloadingThreadState {
    UnloadingThreadState() = default;
    UnloadingThreadState(const UnloadingThreadState&) = delete;
    UnloadingThreadState& operator=(const UnloadingThreadState&) = delete;
    ~UnloadingThreadState() { RunThreadExitCallbacks(ThisModule()); }
};
[[gnu::init_priority(101)]] UnloadingThreadState unloadingThreadState;

// Runs the body and everything it owns down while the module is surely loaded, then gives the
// thread's module reference back and ends the thread in one call that never returns here: the
// host may have let go of the library meanwhile, so this reference may be the last. The runtime's
// state for this thread is released either way: by the loader as the thread ends while the module
// stays, or as the module's last static object goes when this reference was the last.
//
// A plain system thread rather than std::thread: winpthread's thread routine would run on after
// the body, inside the module, with no way to give the reference back after it.
void RunAndRelease(DetachedStart* raw) noexcept {
    HMODULE module = nullptr;
    {
        std::unique_ptr<DetachedStart> start(raw);
        module = start->module;
        start->body();
    }
    FreeLibraryAndExitThread(module, 0);
}

DWORD WINAPI DetachedThreadMain(LPVOID parameter) {
    RunAndRelease(static_cast<DetachedStart*>(parameter));
    return 0;
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
    auto start = std::make_unique<DetachedStart>();
    start->body = std::move(body);
    start->module = ReferenceThisModule();
    if (start->module == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "no reference to the library for a detached thread");
    }
    HANDLE thread = CreateThread(nullptr, 0, &DetachedThreadMain, start.get(), 0, nullptr);
    if (thread == nullptr) {
        const DWORD error = GetLastError();
        FreeLibrary(start->module);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "detached thread not started");
    }
    start.release();  // the thread owns it now
    CloseHandle(thread);
}

}  // namespace vireo
