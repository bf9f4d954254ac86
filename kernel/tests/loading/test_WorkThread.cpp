#include "kernel/loading/WorkThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kyd::test {
namespace {

// Counts its runs; a hand-over may come at any time, also during a run.
class CountingThread : public WorkThread {
public:
    ~CountingThread() override { stopThread(); }
    void handOver()
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        handOverLocked();
    }
    std::atomic<int> runs{0};

protected:
    void runImplementation() override { runs.fetch_add(1, std::memory_order_relaxed); }
};

bool waitIdle(const WorkThread& thread)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!thread.isIdle())
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

TEST(WorkThreadHandOver, ImmediateHandOversAreNeverLost)
{
    CountingThread thread;
    // Before the loop first waits: the job must still run.
    thread.handOver();
    thread.start();
    ASSERT_TRUE(waitIdle(thread));
    EXPECT_EQ(thread.runs.load(), 1);

    // Each hand-over right after the previous job ended, often before the
    // loop is back in its wait.
    for (int i = 0; i < 10000; ++i) {
        thread.handOver();
        ASSERT_TRUE(waitIdle(thread)) << "hand-over " << i;
    }
    EXPECT_EQ(thread.runs.load(), 10001);
}

// Its first run waits until released.
class GatedThread : public WorkThread {
public:
    ~GatedThread() override { stopThread(); }
    void handOver()
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        handOverLocked();
    }
    std::atomic<int> runs{0};
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};

protected:
    void runImplementation() override
    {
        running = true;
        while (!release)
            std::this_thread::yield();
        runs.fetch_add(1);
    }
};

TEST(WorkThreadHandOver, AHandOverDuringARunRunsOnceMoreAndStopJoins)
{
    GatedThread thread;
    thread.start();
    thread.handOver();
    while (!thread.running)
        std::this_thread::yield();
    thread.handOver();
    EXPECT_FALSE(thread.isIdle());
    thread.release = true;
    ASSERT_TRUE(waitIdle(thread));
    EXPECT_EQ(thread.runs.load(), 2);
    // Idle means idle: nothing runs without a hand-over.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.runs.load(), 2);
    thread.stopThread();
    EXPECT_FALSE(thread.isRunning());
}

} // namespace
} // namespace kyd::test
