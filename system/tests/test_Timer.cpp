/*
 * Checks a millisecond timer, a high-resolution timer and the generator of ordered stamps. Time
 * checks mostly use lower bounds, because a sleep may last longer than asked. The stamp tests
 * cover order and validity first, then uniqueness when several threads share one generator.
 */
#include "system/oxTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The elapsed time reported by a timer that has not been snapped.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(oxTimer, UnsnappedTimerIsAlwaysElapsed)
{
    ox::oxTimer timer(false);
    EXPECT_FALSE(timer.isTimeSnapped());
    EXPECT_EQ(timer.getElapsedMs(), kMax);
    // Even kMax counts as elapsed. The comparison is strict for a running timer, so kMax against
    // kMax needs a case of its own.
    for (std::int64_t value : {std::int64_t{0}, std::int64_t{1000}, kMax})
        EXPECT_TRUE(timer.isElapsedMs(value) && timer.isElapsedSec(value)) << value;
}

TEST(oxTimer, SnappedTimerCountsFromTheSnap)
{
    ox::oxTimer timer(true);
    EXPECT_TRUE(timer.isTimeSnapped());
    EXPECT_GE(timer.getElapsedMs(), 0);
    EXPECT_FALSE(timer.isElapsedMs(1000000000));
    EXPECT_FALSE(timer.isElapsedSec(1000000));
    // Seconds whose milliseconds do not fit in 64 bits.
    EXPECT_FALSE(timer.isElapsedSec(kMax));
    // The lowest value does not fit once turned into milliseconds either, yet any negative limit
    // has passed.
    EXPECT_TRUE(timer.isElapsedSec(std::numeric_limits<std::int64_t>::min()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(timer.isElapsedMs(1)); // strictly more than 1 ms after 5 ms
    timer.clearTime();
    EXPECT_EQ(timer.getElapsedMs(), kMax);
}

TEST(oxTimer, ResnapReturnsTheOldElapsedTime)
{
    ox::oxTimer timer(false);
    // With true, the call returns the time up to now and then snaps anew. The first result is kMax
    // since there was no earlier snap.
    EXPECT_EQ(timer.getElapsedMs(true), kMax);
    EXPECT_TRUE(timer.isTimeSnapped());

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(timer.getElapsedMs(true), 5);
    EXPECT_TRUE(timer.isTimeSnapped());
}

TEST(oxHighResTimer, MeasuresFromStartToFirstStop)
{
    oxHighResTimer timer;
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getElapsedTimeInMicroSec(), 0.0);

    timer.start();
    EXPECT_TRUE(timer.isRunning());
    const double running1 = timer.getElapsedTimeInMicroSec();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double running2 = timer.getElapsedTimeInMicroSec();
    EXPECT_GE(running1, 0.0);
    EXPECT_GT(running2, running1); // a running timer reports up to now

    timer.stop();
    const double stopped = timer.getElapsedTimeInMicroSec();
    // The 2 ms sleep lies between start and stop, hence at least 2000 microseconds.
    EXPECT_GE(stopped, 2000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.stop(); // second stop changes nothing
    EXPECT_EQ(timer.getElapsedTimeInMicroSec(), stopped);
    // Exact equality holds because both sides do the same multiplication; a division by 1000 could
    // differ in the last bit.
    EXPECT_EQ(timer.getElapsedTimeInMilliSec(), stopped * 0.001);
    EXPECT_EQ(timer.getElapsedTimeInSec(), stopped * 0.000001);

    timer.clearTimer();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getElapsedTimeInMicroSec(), 0.0);
}

TEST(Stamp, GeneratorCountsFromOneAndInvalidIsOldest)
{
    ox::StampGenerator generator;
    const ox::Stamp a = generator.generateStamp();
    const ox::Stamp b = generator.generateStamp();
    const ox::Stamp c = generator.generateStamp();
    EXPECT_EQ(a.getValue(), 1u);
    EXPECT_EQ(b.getValue(), 2u);
    EXPECT_EQ(c.getValue(), 3u);
    EXPECT_TRUE(c.isMoreRecentThan(b) && c > a && a < b);
    // The comparison is strict, so a stamp is not more recent than itself.
    EXPECT_FALSE(a.isMoreRecentThan(a));
    EXPECT_FALSE(ox::Stamp::Invalid.isValid());
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(ox::Stamp::Invalid < a);
    ox::Stamp copy = ox::Stamp::Invalid;
    copy = b;
    EXPECT_TRUE(copy == b);
}

TEST(Stamp, StampsFromManyThreadsAreUniqueAndIncreasing)
{
    ox::StampGenerator generator;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    // Sized up front so that each thread appends to its own inner vector without a lock and the
    // outer one never moves.
    std::vector<std::vector<std::uint64_t>> values(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                values[t].push_back(generator.generateStamp().getValue());
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<std::uint64_t> all;
    for (const auto& list : values) {
        // Each thread on its own must see its stamps grow.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    // With 4 * 5000 = 20000 distinct values, a lowest of 1 and a highest of 20000 prove that no
    // stamp was skipped.
    EXPECT_EQ(all.front(), 1u);
    EXPECT_EQ(all.back(), static_cast<std::uint64_t>(kThreads * kPerThread));
}

} // namespace
