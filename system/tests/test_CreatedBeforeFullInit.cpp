/*
 * Checks that locks, wait conditions and threads built before the full start each log a critical
 * complaint yet still work, and that they are silent after it. A single test goes through the
 * light start, the full start and the two stops in that order, with the records passed through the
 * handler's data pointer into a local vector.
 */
#include "system/ConcurrentPool.h"
#include "system/oxLog.h"
#include "system/oxMutex.h"
#include "system/oxSystem.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string text;
    ox::oxLogType type;
};

void collect(const std::string& text, ox::oxLogType type, const std::string&, void* data)
{
    static_cast<std::vector<Record>*>(data)->push_back({text, type});
}

class NoopThread : public ox::oxThread {
protected:
    void run() override {}
};

int countCritical(const std::vector<Record>& records, const std::string& text)
{
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const Record& r) {
        return r.type == ox::oxLogType::CRITICAL && r.text.find(text) != std::string::npos;
    }));
}

TEST(CreatedBeforeFullInit, LocksAndThreadsComplainOnlyBeforeTheFullStart)
{
    const std::string mutexText = "Mutex created before full init of oxSystem";
    const std::string conditionText = "WaitCondition created before full init of oxSystem";
    const std::string threadText = "Thread create before full init of oxSystem";

    ox::initializeOxSystem(ox::InitType::SystemLight);
    ASSERT_NE(ox::oxLog::msInstance, nullptr);
    // No pool yet shows that the light start alone does not count as the full one.
    EXPECT_EQ(ox::concurrent::GetConcurrentPoolPointer(), nullptr);
    std::vector<Record> records;
    ox::oxLog::msInstance->installCustomHandler(&collect, &records);
    {
        ox::oxMutex mutex;
        ox::oxMutex2 mutex2;
        ox::oxMutexSystem system("oxtest/before-init");
        ox::oxWaitCondition condition;
        NoopThread thread;
        thread.startThread("early"); // works all the same
        EXPECT_TRUE(thread.waitThread());
        mutex.lock();
        // Nothing signals the condition, so the wait runs out and returns false.
        EXPECT_FALSE(condition.wait(&mutex, 1));
        mutex.unlock();
    }
    // One for each of the three lock types. The exact count also shows that the condition and the
    // thread add no mutex complaint of their own.
    EXPECT_EQ(countCritical(records, mutexText), 3);
    EXPECT_EQ(countCritical(records, conditionText), 1);
    EXPECT_EQ(countCritical(records, threadText), 1);

    ox::initializeOxSystem(ox::InitType::SystemFull);
    ASSERT_NE(ox::concurrent::GetConcurrentPoolPointer(), nullptr);
    records.clear();
    {
        ox::oxMutex mutex;
        ox::oxWaitCondition condition;
        NoopThread thread;
    }
    EXPECT_EQ(countCritical(records, mutexText), 0);
    EXPECT_EQ(countCritical(records, conditionText), 0);
    EXPECT_EQ(countCritical(records, threadText), 0);

    // The handler points at the local vector, so it is detached before the vector goes away.
    ox::oxLog::msInstance->installCustomHandler(nullptr, nullptr);
    ox::terminateOxSystem();
    // Two starts need two stops; the pool is expected to be gone after the second.
    ox::terminateOxSystem();
    EXPECT_EQ(ox::concurrent::GetConcurrentPoolPointer(), nullptr);
}

} // namespace
