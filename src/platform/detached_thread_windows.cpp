#include <memory>
#include <system_error>
#include <utility>

#include "platform/detached_thread.h"
#include "platform/platform.h"

namespace vireo {
namespace {

struct DetachedStart {
    std::function<void()> body;
    HMODULE module = nullptr;
};

// Runs the body and everything it owns down while the module is surely loaded, then gives the
// thread's module reference back and ends the thread in one call that never returns here: the
// host may have let go of the library meanwhile, so this reference may be the last.
//
// A plain system thread rather than std::thread: winpthread's thread routine would run on after
// the body, inside the module, and its per-thread cleanup would then come too late. The little
// per-thread state that the runtime may still hold for this thread is left to the process when
// the library is gone by then.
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

// A reference to the module that holds this code, so it stays loaded while the thread runs.
HMODULE ReferenceThisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&DetachedThreadMain), &module)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "no reference to the library for a detached thread");
    }
    return module;
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
    auto start = std::make_unique<DetachedStart>();
    start->body = std::move(body);
    start->module = ReferenceThisModule();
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
