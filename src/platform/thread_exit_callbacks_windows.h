// The thread-exit work of the runtime linked into a module, run for the calling thread while it
// lives on: for a thread that may end where the module is no longer loaded, and so would never
// get the loader's call.
#pragma once

#include "platform/platform.h"

namespace vireo {

// Runs the module's TLS callbacks with DLL_THREAD_DETACH for the calling thread: winpthread's
// closes the handles it made for a thread that was not its own (a copy of the thread's handle, an
// event, its lock's semaphore) and the runtime runs the thread's key destructors. Run again for
// the same thread, the callbacks find nothing left to do; state made after a run is made anew.
void RunThreadExitCallbacks(HMODULE module) noexcept;

}  // namespace vireo
