#include "system/oxParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Shape {
    std::size_t count;
    std::size_t grain;
    unsigned threads;
};

// Every item is visited exactly once, chunk indices follow the item order,
// and the polls add up to the count, whatever the split.
TEST(ParallelFor, VisitsEveryItemOnceInNumberedChunks)
{
    const Shape shapes[] = {{0, 4, 4}, {1, 4, 4}, {7, 1, 3}, {1000, 64, 8}, {1000, 1000, 2}, {1001, 10, 1}, {5, 0, 2}};
    for (const Shape& shape : shapes) {
        std::vector<std::atomic<int>> visits(shape.count);
        const std::size_t chunks = ox::parallelChunkCount(shape.count, shape.grain);
        std::vector<std::atomic<int>> chunkSeen(chunks);
        std::size_t polled = 0;
        const bool done = ox::parallelFor(
            shape.count, shape.grain,
            [&](const ox::ParallelChunk& chunk) {
                const std::size_t grain = shape.grain == 0 ? 1 : shape.grain;
                EXPECT_EQ(chunk.begin, chunk.index * grain);
                chunkSeen[chunk.index]++;
                for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                    visits[i]++;
            },
            [&](std::size_t finished) {
                polled += finished;
                return true;
            },
            shape.threads);
        EXPECT_TRUE(done);
        EXPECT_EQ(polled, shape.count) << shape.count << "/" << shape.grain;
        for (std::size_t i = 0; i < shape.count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << "item " << i << " of " << shape.count;
        for (std::size_t c = 0; c < chunks; ++c)
            ASSERT_EQ(chunkSeen[c].load(), 1);
    }
}

// A refusing poll stops the loop: no chunk starts after it on the caller, and
// the answer says the work is incomplete.
TEST(ParallelFor, RefusedPollStopsAndAnswersFalse)
{
    for (unsigned threads : {1u, 4u}) {
        std::atomic<std::size_t> ran{0};
        int polls = 0;
        const bool done = ox::parallelFor(
            10000, 10,
            [&](const ox::ParallelChunk&) {
                // Slow enough that the helpers cannot finish every chunk before the caller polls again.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ran++;
            },
            [&](std::size_t) { return ++polls < 3; }, threads);
        EXPECT_FALSE(done);
        EXPECT_EQ(polls, 3);
        EXPECT_LT(ran.load(), 1000u) << "threads " << threads;
        if (threads == 1) {
            EXPECT_EQ(ran.load(), 2u);
        }
    }
}


// Sums 0..count-1 through parallelFor, with one partial sum per chunk.
std::size_t parallelSum(std::size_t count, std::size_t grain, unsigned threads = 0)
{
    std::vector<std::size_t> partial(ox::parallelChunkCount(count, grain));
    const bool done = ox::parallelFor(
        count, grain,
        [&](const ox::ParallelChunk& chunk) {
            for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                partial[chunk.index] += i;
        },
        {}, threads);
    EXPECT_TRUE(done);
    std::size_t sum = 0;
    for (std::size_t value : partial)
        sum += value;
    return sum;
}

std::size_t expectedSum(std::size_t count)
{
    return count * (count - 1) / 2;
}

// Loops in quick succession reuse the same helpers instead of starting new
// threads, and each sees all of its own items, none of the previous loop's.
TEST(ParallelFor, BackToBackLoopsReuseTheirHelpers)
{
    // Thread ids come back after a join; a thread's own storage never does.
    static thread_local bool seen = false;
    std::atomic<std::size_t> threadsSeen{0};
    for (int round = 0; round < 200; ++round) {
        const std::size_t count = 64 + std::size_t(round % 7) * 100;
        std::vector<std::atomic<int>> visits(count);
        ASSERT_TRUE(ox::parallelFor(count, 8, [&](const ox::ParallelChunk& chunk) {
            if (!seen) {
                seen = true;
                threadsSeen++;
            }
            for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                visits[i]++;
        }));
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << "round " << round << " item " << i;
    }
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_LE(threadsSeen.load(), std::size_t(hardware)) << "the caller and at most one helper per other core";
}

// Loops started at once from several threads, each nesting loops in its
// chunks, all finish with the right results: a caller that finds the helpers
// busy runs with fewer of them, never waits for one.
TEST(ParallelFor, ConcurrentAndNestedLoopsFinish)
{
    constexpr int kCallers = 4;
    std::vector<std::size_t> wrong(kCallers, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&wrong, c] {
            for (int round = 0; round < 20; ++round) {
                std::atomic<std::size_t> innerWrong{0};
                std::vector<std::size_t> partial(ox::parallelChunkCount(64, 4));
                const bool done = ox::parallelFor(64, 4, [&](const ox::ParallelChunk& chunk) {
                    if (parallelSum(300, 16) != expectedSum(300))
                        innerWrong++;
                    for (std::size_t i = chunk.begin; i < chunk.end; ++i)
                        partial[chunk.index] += i;
                });
                std::size_t sum = 0;
                for (std::size_t value : partial)
                    sum += value;
                if (!done || sum != expectedSum(64) || innerWrong.load() != 0)
                    ++wrong[std::size_t(c)];
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (int c = 0; c < kCallers; ++c)
        EXPECT_EQ(wrong[std::size_t(c)], 0u) << "caller " << c;
}

// A body that throws on the calling thread ends the loop: the exception
// reaches the caller only once no helper runs a chunk any more.
TEST(ParallelFor, ThrowOnTheCallerEndsTheLoopFirst)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<std::size_t> ran{0};
    bool caught = false;
    try {
        (void)ox::parallelFor(100000, 1, [&](const ox::ParallelChunk&) {
            if (std::this_thread::get_id() == caller)
                throw std::runtime_error("stop");
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            ran++;
        }, {}, 4);
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    const std::size_t ranAtCatch = ran.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran.load(), ranAtCatch);
    EXPECT_LT(ranAtCatch, 100000u);
}

// A forked child has no helper threads behind the pool's copy: its loops run
// on its own thread and still finish.
TEST(ParallelFor, ForkedChildRunsItsLoops)
{
    ASSERT_EQ(parallelSum(10000, 10), expectedSum(10000)); // the helpers exist before the fork
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(parallelSum(10000, 10) == expectedSum(10000) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
