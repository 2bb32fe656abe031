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

#include <random>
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

    // The thread that runs one task, which ends before this returns.
    static DWORD ThreadOfATask() {
        DWORD thread = 0;
        auto task = [&] { thread = GetCurrentThreadId(); };
        TaskThread run(task);
        EXPECT_TRUE(run.WaitFor(60s));
        return thread;
    }

    // Whether the thread ends within a minute; a thread already gone has ended.
    static bool Ends(DWORD threadId) {
        HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
        if (thread == nullptr) {
            return true;
        }
        const bool ended = WaitForSingleObject(thread, 60'000) == WAIT_OBJECT_0;
        CloseHandle(thread);
        return ended;
    }

    const std::chrono::milliseconds kDefaultLifetime = vireo::ParkedWorkerLifetime();
};

TEST_F(ParkedWorkers, TheNextTaskRunsOnTheThreadThatRanTheLast) {
    vireo::SetParkedWorkerLifetime(10min);
    const DWORD first = ThreadOfATask();
    EXPECT_EQ(ThreadOfATask(), first);

    // Two tasks at once need two threads; both park and take the next two.
    Gate gate;
    DWORD threads[2] = {};
    auto holdFirst = [&] {
        threads[0] = GetCurrentThreadId();
        gate.Pass();
    };
    auto second = [&] { threads[1] = GetCurrentThreadId(); };
    {
        TaskThread held(holdFirst);
        TaskThread other(second);
        EXPECT_TRUE(other.WaitFor(60s));
        gate.Open();
    }
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_TRUE(threads[0] == first || threads[1] == first) << "the parked thread was not taken";
}

TEST_F(ParkedWorkers, AWorkerEndsOnceItsLifetimeHasPassedAndTheNextTaskGetsANewOne) {
    vireo::SetParkedWorkerLifetime(1ms);
    const DWORD parked = ThreadOfATask();
    EXPECT_TRUE(Ends(parked)) << "a parked worker outlived its lifetime";
    std::atomic<bool> ran{false};
    auto task = [&] { ran = true; };
    TaskThread next(task);
    EXPECT_TRUE(next.WaitFor(60s));
    EXPECT_TRUE(ran);
}

// A worker may be taken at the moment its lifetime ends: the task runs either on it or, if its end
// has come, on a new thread, and never on a thread that is ending.
TEST_F(ParkedWorkers, ATaskHandedOverAsTheWorkersLifetimeEndsStillRuns) {
    vireo::SetParkedWorkerLifetime(1ms);
    std::minstd_rand pause(7);
    int ran = 0;
    for (int task = 0; task < 300; ++task) {
        auto count = [&] { ++ran; };
        TaskThread run(count);
        ASSERT_TRUE(run.WaitFor(60s)) << "task " << task;
        std::this_thread::sleep_for(std::chrono::microseconds(pause() % 2000));
    }
    EXPECT_EQ(ran, 300);
}
#endif

}  // namespace
