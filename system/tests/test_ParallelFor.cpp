#include "system/oxParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstddef>
#include <vector>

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

} // namespace
