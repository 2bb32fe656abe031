#include "platform/win32/call_guard.h"

#include <cstdint>

namespace vireo::win32 {
namespace {

#if defined(_WIN32)
// A slot of the system's, not a thread_local: the GCC runtime keeps a thread_local through
// winpthread, whose state for each thread that enters a call costs Wine five server requests
// (an event, a copy of the thread's handle, its priority, and closing both as the thread ends).
// Taken at load; the simulated stack stays loaded as long as the process uses it.
const DWORD depthSlot = TlsAlloc();

int Depth() noexcept {
    // TlsGetValue sets the last error to 0 on success; the call's own error stays as it was.
    const DWORD lastError = GetLastError();
    const auto depth = static_cast<int>(reinterpret_cast<std::intptr_t>(TlsGetValue(depthSlot)));
    SetLastError(lastError);
    return depth;
}

void SetDepth(int depth) noexcept {
    TlsSetValue(depthSlot, reinterpret_cast<void*>(static_cast<std::intptr_t>(depth)));
}
#else
thread_local int callDepth = 0;

int Depth() noexcept {
    return callDepth;
}

void SetDepth(int depth) noexcept {
    callDepth = depth;
}
#endif

}  // namespace

CallDepthGuard::CallDepthGuard() noexcept {
    SetDepth(Depth() + 1);
}

CallDepthGuard::~CallDepthGuard() {
    SetDepth(Depth() - 1);
}

int CallDepthOnThisThread() noexcept {
    return Depth();
}

}  // namespace vireo::win32
