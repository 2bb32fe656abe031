// The scan's task threads and the probe's answer channel: waits that end when the task or the
// value comes and never before their limit, tasks joined on every way out, a task's exception
// kept with it. Every outcome follows from a gate the test holds, not from the machine's speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/one_shot_value.h"
#include "platform/task_thread.h"
#include "test_gate.h"

#if defined(_WIN32)
#include <windows.h>

#include <functional>
#include <vector>

#include "platform/parked_worker_windows.h"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vireo::OneShotValue;
using vireo::TaskThread;

using Gate = vireo::test::TestGate;

TEST(TaskThread, WaitEndsWithTheTaskAndNotBeforeItsLimit) {
    Gate gate;
    std::atomic<bool> ran{false};
    auto task = [&] {
        gate.Pass();
        ran = true;
    };
    TaskThread thread(task);

    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(thread.WaitFor(30ms)) << "the task is still held";
    EXPECT_GE(Clock::now() - start, 30ms) << "the wait ended before its limit";
    EXPECT_FALSE(thread.HasEnded());

    gate.Open();
    EXPECT_TRUE(thread.WaitFor(60s));
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(thread.WaitFor(0ns)) << "an ended task stays ended";
}

TEST(TaskThread, LeavingTheScopeJoinsATaskThatIsStillRunning) {
    Gate gate;
    std::atomic<bool> finished{false};
    // Opened from elsewhere once the owner has already started to let go.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.Open();
    });
    {
        auto task = [&] {
            gate.Pass();
            finished = true;
        };
        TaskThread thread(task);
    }
    EXPECT_TRUE(finished) << "the owner went before its task had ended";
    opener.join();
}

TEST(TaskThread, AnExceptionEndsTheTaskAndStaysWithIt) {
    auto task = [] { throw std::runtime_error("radio gone"); };
    {
        TaskThread thread(task);
        EXPECT_TRUE(thread.WaitFor(60s));
        EXPECT_TRUE(thread.HasEnded());
        thread.Join();
    }
    // Reaching this line is the test: nothing was rethrown and nothing terminated the process.
    SUCCEED();
}

TEST(OneShotValue, WaitGivesTheFirstValueSetOrNothingOnceTheLimitHasPassed) {
    OneShotValue unset;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(unset.WaitFor(30ms), std::nullopt);
    EXPECT_GE(Clock::now() - start, 30ms) << "the wait ended before its limit";
    EXPECT_EQ(unset.WaitFor(0ns), std::nullopt);

    OneShotValue set;
    set.Set(196);
    set.Set(7);
    EXPECT_EQ(set.WaitFor(0ns), 196) << "the first value stands";
    EXPECT_EQ(set.WaitFor(60s), 196);
}

TEST(OneShotValue, ValueFromAnotherThreadWakesTheWaiterAndEitherMayLetGoLast) {
    auto channel = std::make_shared<OneShotValue>();
    Gate gate;
    std::thread writer([channel, &gate] {
        gate.Pass();
        channel->Set(-61);
    });
    gate.Open();
    EXPECT_EQ(channel->WaitFor(60s), -61);
    writer.join();

    // The reader gives up and lets go first; the writer's value then goes nowhere.
    auto late = std::make_shared<OneShotValue>();
    Gate lateGate;
    std::thread lateWriter([late, &lateGate]() mutable {
        lateGate.Pass();
        late->Set(1);
        late.reset();
    });
    EXPECT_EQ(late->WaitFor(1ms), std::nullopt);
    late.reset();
    lateGate.Open();
    lateWriter.join();
}

#if defined(_WIN32)
// On Windows a task's thread parks after the task and takes the next one; it ends by itself once
// it has been parked for its lifetime.
class ParkedWorkers : public ::testing::Test {
  protected:
    void TearDown() override { vireo::SetParkedWorkerLifetime(kDefaultLifetime); }

    // A task's thread, held open so that its id is not given to another thread meanwhile.
    struct SeenThread {
        DWORD id = 0;
        HANDLE handle = nullptr;
    };
    static SeenThread ThisThread() {
        return {GetCurrentThreadId(), OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId())};
    }

    // The thread that runs one task, which ends before this returns.
    SeenThread ThreadOfATask(bool throws = false) {
        SeenThread seen;
        auto task = [&] {
            seen = ThisThread();
            if (throws) {
                throw std::runtime_error("radio gone");
            }
        };
        TaskThread run(task);
        EXPECT_TRUE(run.WaitFor(60s));
        seen_.push_back(seen.handle);
        return seen;
    }

    static bool Ends(const SeenThread& thread) {
        return WaitForSingleObject(thread.handle, 60'000) == WAIT_OBJECT_0;
    }
    static bool StillRuns(const SeenThread& thread) {
        return WaitForSingleObject(thread.handle, 0) == WAIT_TIMEOUT;
    }

    ~ParkedWorkers() override {
        for (HANDLE handle : seen_) {
            CloseHandle(handle);
        }
    }

    const std::chrono::milliseconds kDefaultLifetime = vireo::ParkedWorkerLifetime();
    std::vector<HANDLE> seen_;
};

TEST_F(ParkedWorkers, TheNextTaskRunsOnTheThreadThatRanTheLast) {
    vireo::SetParkedWorkerLifetime(10min);
    const SeenThread first = ThreadOfATask();
    EXPECT_EQ(ThreadOfATask().id, first.id);
    EXPECT_EQ(ThreadOfATask(true).id, first.id);
    EXPECT_EQ(ThreadOfATask().id, first.id) << "a task that threw cost its thread";
    EXPECT_TRUE(StillRuns(first));
}

TEST_F(ParkedWorkers, TasksAtOnceRunOnThreadsOfTheirOwnAndAtMostFourStayParked) {
    vireo::SetParkedWorkerLifetime(10min);
    constexpr int kTasks = 5;
    Gate gate;
    SeenThread threads[kTasks];
    {
        std::vector<std::function<void()>> tasks(kTasks);  // outlive the threads that run them
        std::vector<std::unique_ptr<TaskThread>> running;
        for (int i = 0; i < kTasks; ++i) {
            tasks[i] = [&, i] {
                threads[i] = ThisThread();
                gate.Pass();
            };
            running.push_back(std::make_unique<TaskThread>(tasks[i]));
        }
        gate.Open();
    }
    std::vector<HANDLE> handles;
    for (const SeenThread& thread : threads) {
        seen_.push_back(thread.handle);
        handles.push_back(thread.handle);
        for (const SeenThread& other : threads) {
            EXPECT_TRUE(&thread == &other || thread.id != other.id);
        }
    }
    // The one given back when four were parked ends; the four wait out their ten minutes.
    EXPECT_LT(WaitForMultipleObjects(kTasks, handles.data(), FALSE, 60'000),
              WAIT_OBJECT_0 + kTasks);
    int ended = 0;
    for (const SeenThread& thread : threads) {
        ended += StillRuns(thread) ? 0 : 1;
    }
    EXPECT_EQ(ended, 1);
}

TEST_F(ParkedWorkers, AWorkerEndsOnceItsLifetimeHasPassedAndTheNextTaskGetsANewOne) {
    vireo::SetParkedWorkerLifetime(1ms);
    const SeenThread parked = ThreadOfATask();
    EXPECT_TRUE(Ends(parked)) << "a parked worker outlived its lifetime";
    EXPECT_NE(ThreadOfATask().id, parked.id);
}

// A caller may take a worker just as its lifetime runs out, stopping the timer before its thread
// end has run: the worker is ended and waited for, and the task runs on a new thread.
TEST_F(ParkedWorkers, AWorkerWhoseLifetimeRanOutAsItWasTakenEndsAndTheTaskRunsElsewhere) {
    vireo::SetParkedWorkerLifetime(10min);
    const SeenThread parked = ThreadOfATask();
    vireo::ExpireParkedWorkers();
    EXPECT_TRUE(StillRuns(parked)) << "its thread end ran";
    const SeenThread next = ThreadOfATask();
    EXPECT_NE(next.id, parked.id);
    EXPECT_TRUE(Ends(parked));
    EXPECT_EQ(ThreadOfATask().id, next.id);
}
#endif

}  // namespace
