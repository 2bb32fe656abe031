#include <thread>

#include "platform/detached_thread.h"

namespace vireo {

// The shared object is linked with -z nodelete, so dlclose never unmaps code that a detached
// worker may still run.
void StartDetachedThread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

}  // namespace vireo
