#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include "system/oxSystem.h"

#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Locks, threads and pools are meant to be made after a full start.
using oxWaitCondition = ox::test::oxTestFullStart;

TEST_F(oxWaitCondition, TimeOutGivesFalseAndKeepsTheMutexHeld)
{
    ox::oxMutex mutex;
    ox::oxWaitCondition condition;
    mutex.lock();
    EXPECT_FALSE(condition.wait(&mutex, 0));
    EXPECT_FALSE(condition.wait(&mutex, 20));
    bool otherCouldLock = true;
    std::thread([&] {
        otherCouldLock = mutex.tryLock();
        if (otherCouldLock)
            mutex.unlock();
    }).join();
    EXPECT_FALSE(otherCouldLock);
    mutex.unlock();
}

TEST_F(oxWaitCondition, NullMutexIsRefused)
{
    ox::oxWaitCondition condition;
    EXPECT_FALSE(condition.wait(nullptr, 0));
}

TEST_F(oxWaitCondition, WakeOneWithoutWaiterLeavesNothingBehind)
{
    ox::oxMutex mutex;
    ox::oxWaitCondition condition;
    condition.wakeOne();
    condition.wakeAll();
    ox::oxMutexLocker locker(mutex);
    EXPECT_FALSE(condition.wait(&mutex, 30));
}

TEST_F(oxWaitCondition, InfiniteWaitEndsOnWakeUp)
{
    ox::oxMutex mutex;
    ox::oxWaitCondition condition;
    bool waiting = false;
    bool ready = false;
    bool result = false;
    std::thread waiter([&] {
        ox::oxMutexLocker locker(mutex);
        waiting = true;
        while (!ready)
            result = condition.wait(&mutex, ox::oxWaitCondition::kInfinite);
    });
    for (;;) {
        ox::oxMutexLocker locker(mutex);
        if (waiting) {
            // The waiter sleeps (it released the mutex inside wait).
            ready = true;
            condition.wakeOne();
            break;
        }
        locker.unlock();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_TRUE(result);
}

TEST_F(oxWaitCondition, WakeAllReleasesEveryWaiter)
{
    ox::oxMutex mutex;
    ox::oxWaitCondition condition;
    int waiting = 0;
    bool go = false;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            ox::oxMutexLocker locker(mutex);
            ++waiting;
            while (!go)
                condition.wait(&mutex);
            ++released;
        });
    for (;;) {
        ox::oxMutexLocker locker(mutex);
        if (waiting == 3)
            break;
        locker.unlock();
        std::this_thread::yield();
    }
    {
        ox::oxMutexLocker locker(mutex);
        go = true;
        condition.wakeAll();
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 3);
}

TEST_F(oxWaitCondition, ImplementationChoiceKeepsWorking)
{
    ox::oxWaitCondition::FindBestImplementation();
    ox::oxMutex mutex;
    ox::oxWaitCondition condition;
    ox::oxMutexLocker locker(mutex);
    EXPECT_FALSE(condition.wait(&mutex, 1));
}

} // namespace
