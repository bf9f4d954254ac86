/*
 * These tests drive oxLegacyThread from creation to destruction with tasks that differ in how they
 * treat the alive flag. The tasks count their runs in atomics, because the test reads the counts
 * while the worker may still be running. Each task is declared before the thread that uses it and
 * so outlives it. Loops that wait for the worker give up after 500 rounds, so a missing step shows
 * up as a failed expectation.
 */
#include "system/oxLegacyThread.h"
#include "system/oxRunnable.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using ox::oxLegacyThread;

// Counts its runs and, like the mesh library's tasks, polls mustEnd and clears
// the alive flag when done.
class PollingTask : public ox::oxRunnable {
public:
    void run() override
    {
        // Counted before polling starts, so a test can see that the run has begun while the task
        // is still waiting for mustEnd.
        ++mRuns;
        while (mThread && !mThread->mustEnd())
            oxLegacyThread::sleep(1);
        // Cleared last: whoever sees isAlive() turn false can rely on the run having been counted.
        if (mThread)
            mThread->setAlive(false);
    }
    // Not owned. Set it before create, since the worker reads it without a lock; while it is null,
    // run returns after counting.
    oxLegacyThread* mThread = nullptr;
    std::atomic<int> mRuns{0};
};

// Returns at once and never touches the alive flag.
class ForgetfulTask : public ox::oxRunnable {
public:
    void run() override { ++mRuns; }
    std::atomic<int> mRuns{0};
};

// Shared by several tests, so each one that checks it resets it to 0 first.
std::atomic<int> gLegacyDerivedRuns{0};

// Overrides run itself and uses no member, so it may be deleted right after create.
class CountingLegacyThread : public oxLegacyThread {
public:
    void run() override { ++gLegacyDerivedRuns; }
};

TEST(LegacyThreadLifecycle, SuspendedStartWaitsAtTheGate)
{
    PollingTask task;
    oxLegacyThread thread(&task);
    task.mThread = &thread;
    ASSERT_TRUE(thread.create(CreateSuspended));
    EXPECT_TRUE(thread.isSuspended());
    EXPECT_TRUE(thread.isAlive());
    EXPECT_NE(thread.getId(), 0u);
    // Gives a worker that wrongly passed the gate time to count itself; checked at once, the 0
    // could merely mean it was not scheduled yet.
    oxLegacyThread::sleep(20);
    EXPECT_EQ(task.mRuns, 0) << "a suspended thread does not run its task";
    EXPECT_TRUE(thread.create(CreateRunning)) << "alive: no second thread";
    thread.resume();
    EXPECT_FALSE(thread.isSuspended());
    for (int i = 0; i < 500 && task.mRuns == 0; ++i)
        oxLegacyThread::sleep(1);
    EXPECT_EQ(task.mRuns, 1);
    // Requests the end, which releases the polling loop, and waits, so the flag can be checked
    // without a loop.
    thread.end(true);
    EXPECT_FALSE(thread.isAlive());
    EXPECT_EQ(task.mRuns, 1);
}

TEST(LegacyThreadLifecycle, EndWithoutWaitOpensTheGate)
{
    PollingTask task;
    oxLegacyThread thread(&task);
    task.mThread = &thread;
    ASSERT_TRUE(thread.create(CreateSuspended));
    // There is no resume here: end itself has to let the worker through. The run still counts 1,
    // because the task increments before it looks at mustEnd.
    thread.end(false);
    EXPECT_FALSE(thread.isSuspended());
    for (int i = 0; i < 500 && thread.isAlive(); ++i)
        oxLegacyThread::sleep(1);
    EXPECT_EQ(task.mRuns, 1);
    EXPECT_FALSE(thread.isAlive());
}

TEST(LegacyThreadLifecycle, EndWithWaitReturnsWhenTheTaskForgetsTheAliveFlag)
{
    ForgetfulTask task;
    oxLegacyThread thread(&task);
    ASSERT_TRUE(thread.create(CreateRunning));
    const auto start = std::chrono::steady_clock::now();
    // The flag stays true with this task, so a wait that relied on it would never finish.
    thread.end(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(task.mRuns, 1);
    EXPECT_TRUE(thread.isAlive()) << "the flag is the task's business";
}

TEST(LegacyThreadLifecycle, CountsFlagsAndRefusals)
{
    // Compared relatively, so thread objects living elsewhere in the process do not matter.
    const unsigned before = oxLegacyThread::getNbThreads();
    {
        oxLegacyThread a(nullptr);
        oxLegacyThread b(nullptr);
        EXPECT_EQ(oxLegacyThread::getNbThreads(), before + 2);
        EXPECT_FALSE(a.create(static_cast<oxThreadCreationFlag>(2)));
        EXPECT_FALSE(a.isAlive());
        EXPECT_EQ(a.getId(), 0u);
        ASSERT_TRUE(b.create(CreateRunning)); // no runnable: the thread ends at once
        b.suspend();                          // running: refused with a CRITICAL record
        EXPECT_FALSE(b.isSuspended());
    }
    EXPECT_EQ(oxLegacyThread::getNbThreads(), before);
}

TEST(LegacyThreadLifecycle, DeletingAnAliveThreadWaitsInsteadOfKilling)
{
    PollingTask task;
    {
        oxLegacyThread thread(&task);
        task.mThread = &thread;
        ASSERT_TRUE(thread.create(CreateRunning));
        for (int i = 0; i < 500 && task.mRuns == 0; ++i)
            oxLegacyThread::sleep(1);
        thread.destroy(); // requests the end, kills nothing
        for (int i = 0; i < 500 && thread.isAlive(); ++i)
            oxLegacyThread::sleep(1);
        EXPECT_FALSE(thread.isAlive());
    }
    EXPECT_EQ(task.mRuns, 1);
}

TEST(LegacyThreadLifecycle, ADerivedThreadDeletedAtOnceRunsItsOwnRun)
{
    // The base destructor resets the virtual table before it waits: the
    // override must have been chosen before create returned.
    gLegacyDerivedRuns = 0;
    // Repeated because a race between the worker's start and the destructor would show only under
    // some schedules.
    for (int i = 0; i < 200; ++i) {
        auto thread = std::make_unique<CountingLegacyThread>();
        ASSERT_TRUE(thread->create(CreateRunning));
    }
    // An exact count right after the loop also shows that each destructor waited for its worker.
    EXPECT_EQ(gLegacyDerivedRuns, 200);
}

TEST(LegacyThreadLifecycle, ASuspendedThreadDeletedUnresumedNeverStarts)
{
    ox::test::oxTestLogCapture log;
    PollingTask task;
    gLegacyDerivedRuns = 0;
    {
        oxLegacyThread thread(&task);
        task.mThread = &thread;
        ASSERT_TRUE(thread.create(CreateSuspended));
        CountingLegacyThread derived;
        ASSERT_TRUE(derived.create(CreateSuspended));
    }
    EXPECT_EQ(task.mRuns, 0);
    EXPECT_EQ(gLegacyDerivedRuns, 0);
    // Read after the block, so that records written by both destructors are included.
    for (const auto& record : log.records())
        EXPECT_NE(record.type, ox::oxLogType::CRITICAL) << record.text;
}

} // namespace
