// Threads that nobody joins: the signal probe's workers, which may outlive the call, the scan
// and even the host's use of the library.
#pragma once

#include <functional>

namespace vireo {

// Starts `body` on a new thread and detaches it. The thread keeps the library's code loaded until
// `body` has returned, so a host that unloads the library meanwhile is safe. Throws
// std::system_error when the thread cannot be started.
void StartDetachedThread(std::function<void()> body);

}  // namespace vireo
