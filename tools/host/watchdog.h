// Ends the program when a run of many threads is not done by its deadline: a deadlock must fail
// the run, not hang it. Shared by the host program's stress run and the stress test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vireo_host {

class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (!finished_.wait_for(lock, limit_, [this] { return done_; })) {
            std::fprintf(stderr, "stress: the calls did not finish within %lld s: deadlock\n",
                         static_cast<long long>(limit_.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;  // last: it starts watching once the members above exist
};

}  // namespace vireo_host
