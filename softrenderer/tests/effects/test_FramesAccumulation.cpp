/*
 * Tests srFramesAccumulation, which folds a new frame into a running mean kept in the target
 * buffer. setBuffers() names the source and the target; addCurrentFrame(n) then replaces the
 * target by the mean of n + 1 frames, where n = 0 is a plain copy. The checks are hand-computed
 * values, a long random run with several thread counts, and a pair of buffers of unequal size.
 */
#include "softrenderer/effects/srFramesAccumulation.h"
#include "softrenderer/raster/srColorBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// bytes must hold width * height * 4 values, since the copy takes its length from the vector and
// not from the buffer.
void fillBuffer(sr::srColorBuffer& buffer, unsigned width, unsigned height, const std::vector<std::uint8_t>& bytes)
{
    buffer.resize(width, height);
    std::memcpy(buffer.editData(), bytes.data(), bytes.size());
}

TEST(FramesAccumulation, HandComputedSteps)
{
    struct Row {
        const char* name;
        unsigned frame;
        std::uint8_t target;
        std::uint8_t source;
        std::uint8_t expected;
    };
    // The expected bytes follow from integer arithmetic: 31 * 32768 >> 16 cuts 15.5 to 15, and 766
    // * 21845 >> 16 gives 255, so full white is not lowered.
    const Row rows[] = {
        {"frame 0 copies", 0, 200, 7, 7},
        {"(10 + 20 + 1) * 32768 >> 16", 1, 10, 20, 15},
        {"(510 + 255 + 1) * 21845 >> 16", 2, 255, 255, 255},
        {"zero stays zero", 24, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Five pixels: the count is not a multiple of four, every byte alike (alpha too).
        sr::srColorBuffer source, target;
        fillBuffer(source, 5, 1, std::vector<std::uint8_t>(20, row.source));
        fillBuffer(target, 5, 1, std::vector<std::uint8_t>(20, row.target));
        sr::srFramesAccumulation accumulation;
        accumulation.setNoThreads(2);
        accumulation.setBuffers(&source, &target);
        accumulation.addCurrentFrame(row.frame);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(target.getData()[i], row.expected) << row.name << " byte " << i;
    }
}

TEST(FramesAccumulation, EachStepIsTheRoundedMeanOrOneBelow)
{
    // 25 random frames of 37 x 3 pixels: after each step every byte, alpha
    // included, is the rounded mean of the previous average and the new frame,
    // or one below it, whatever the number of jobs.
    for (unsigned threads : {1u, 3u, 8u}) {
        std::mt19937 rng(threads);
        std::uniform_int_distribution<int> byte(0, 255);
        const unsigned width = 37, height = 3;
        const std::size_t bytes = std::size_t(width) * height * 4;
        sr::srColorBuffer source, target;
        source.resize(width, height);
        target.resize(width, height);
        sr::srFramesAccumulation accumulation;
        accumulation.setNoThreads(threads);
        accumulation.setBuffers(&source, &target);
        for (unsigned n = 0; n < 25; ++n) {
            // before is taken ahead of the step because the target is overwritten in place.
            // Comparing with the actual previous average keeps the errors of one from adding up
            // over the 25 frames.
            std::vector<std::uint8_t> frame(bytes), before(target.getData(), target.getData() + bytes);
            for (auto& value : frame)
                value = std::uint8_t(byte(rng));
            std::memcpy(source.editData(), frame.data(), bytes);
            accumulation.addCurrentFrame(n);
            for (std::size_t i = 0; i < bytes; ++i) {
                // With n = 1, before 10 and frame 21 the mean 15.5 rounds to 16, so 15 and 16
                // pass.
                const int exact = n == 0 ? frame[i] : int((n * before[i] + frame[i]) / double(n + 1) + 0.5);
                const int got = target.getData()[i];
                ASSERT_TRUE(got == exact || got == exact - 1)
                    << "threads " << threads << " frame " << n << " byte " << i << ": " << got << " for " << exact;
            }
        }
    }
}

TEST(FramesAccumulation, BuffersOfAnotherSizeAreLeftAlone)
{
    sr::srColorBuffer source, target;
    fillBuffer(source, 4, 4, std::vector<std::uint8_t>(64, 9));
    fillBuffer(target, 2, 2, std::vector<std::uint8_t>(16, 3));
    sr::srFramesAccumulation accumulation;
    accumulation.setBuffers(&source, &target);
    accumulation.addCurrentFrame(0);
    // A later frame number tries the averaging case as well as the copy of frame 0.
    accumulation.addCurrentFrame(3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(target.getData()[i], 3);
}

} // namespace
