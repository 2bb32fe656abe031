// A gate that threads wait at until a test opens it: an interleaving that follows from what the
// test holds, never from how fast the machine runs.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vireo::test {

struct TestGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
};

}  // namespace vireo::test
