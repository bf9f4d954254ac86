/*
 * Runs a recording batch through oxThreadBatch and checks that run calls each unit exactly once
 * and returns only after the slowest has ended. Units may run at the same time, so calls and
 * finished are atomic and mMutex guards mSeen, also when the test reads it.
 */
#include "meshlib/quadremesh/oxThreadBatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace ox;

namespace {

class TbRecordingBatch : public oxThreadBatch {
public:
    explicit TbRecordingBatch(unsigned n) : oxThreadBatch(n), mSeen(n, 0) {}
    std::vector<int> seen()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }
    std::atomic<int> calls{0};
    std::atomic<int> finished{0};
    // The largest unsigned value matches no unit index, so nothing sleeps unless a test names a
    // unit.
    unsigned slowUnit = ~0u;

protected:
    void runUnit(unsigned unit) override
    {
        ++calls;
        if (unit == slowUnit)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (unit < mSeen.size())
                ++mSeen[unit];
        }
        ++finished;
    }

private:
    std::mutex mMutex;
    std::vector<int> mSeen;
};

} // namespace

TEST(ThreadBatch, EveryUnitRunsOncePerRunAndRunWaitsForTheSlowest)
{
    TbRecordingBatch batch(8);
    batch.slowUnit = 3;
    batch.run();
    // run returned: the slow unit must have finished too.
    EXPECT_EQ(batch.finished.load(), 8);
    EXPECT_EQ(batch.seen(), std::vector<int>(8, 1));

    batch.slowUnit = 7;
    batch.run();
    EXPECT_EQ(batch.finished.load(), 16);
    EXPECT_EQ(batch.seen(), std::vector<int>(8, 2));
}

TEST(ThreadBatch, NoUnitsReturnsAtOnceAndTheCountIsCopied)
{
    TbRecordingBatch batch(0);
    EXPECT_EQ(batch.getNoThreads(), 0u);
    batch.run();
    EXPECT_EQ(batch.calls.load(), 0);

    batch.setNoThreads(3);
    EXPECT_EQ(batch.getNoThreads(), 3u);
    TbRecordingBatch other(1);
    // The assignment goes through base references because the recording class holds a mutex and
    // atomics and so cannot be assigned itself; the count changes from 1 to 3.
    static_cast<oxThreadBatch&>(other) = static_cast<const oxThreadBatch&>(batch);
    EXPECT_EQ(other.getNoThreads(), 3u);
}
