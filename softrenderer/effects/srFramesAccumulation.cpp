/*
 * Keeps a running average of frames in place: the pixels are cut into groups of four, and each
 * pool job blends one contiguous run of groups from source into target. addCurrentFrame checks the
 * buffers, copies the first frame outright and hands later ones to the pool. Both buffers are
 * handled in whole 16-byte groups, so their storage must reach up to the next multiple of four
 * pixels and be 16-byte aligned.
 */
#include "softrenderer/effects/srFramesAccumulation.h"

#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "system/oxAssert.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace sr {

namespace {

struct tAccumulatorJob {
    const unsigned char* source;
    unsigned char* target;
    unsigned width;
    unsigned height;
    unsigned frame;
    unsigned jobCount;
};

// One running-mean step on eight 16-bit lanes.
inline __m128i accumulateLanes(__m128i target, __m128i source, __m128i frame, __m128i half, __m128i reciprocal)
{
    // The sum has to fit 16 unsigned bits. The largest case is frame 255 with both bytes 255:
    // 65025 + 255 + 128 = 65408. With frame 2, target 100 and source 130 it is 331, and 331 *
    // 21845 / 65536 gives 110.
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(target, frame), source), half);
    return _mm_mulhi_epu16(sum, reciprocal);
}

} // namespace

struct tAccumulatorFunctor {
    void operator()(unsigned job, unsigned, void* data) const
    {
        const auto& record = *static_cast<const tAccumulatorJob*>(data);
        const std::size_t groups = (std::size_t(record.width) * record.height + 3) / 4;
        // Rounded up so that no group is left over; 5 groups over 4 jobs give 2 each, and the
        // clamps below leave the last job an empty range.
        const std::size_t perJob = (groups + record.jobCount - 1) / record.jobCount;
        const std::size_t first = std::min(groups, job * perJob);
        const std::size_t end = std::min(groups, first + perJob);
        const __m128i zero = _mm_setzero_si128();
        const __m128i frame = _mm_set1_epi16(short(record.frame));
        const __m128i half = _mm_set1_epi16(short((record.frame + 1) / 2));
        const __m128i reciprocal = _mm_set1_epi16(short(65536u / (record.frame + 1)));
        for (std::size_t g = first; g < end; ++g) {
            const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(record.source) + g);
            __m128i* targetGroup = reinterpret_cast<__m128i*>(record.target) + g;
            const __m128i t = _mm_load_si128(targetGroup);
            const __m128i low = accumulateLanes(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(s, zero), frame, half,
                                                reciprocal);
            const __m128i high = accumulateLanes(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(s, zero), frame, half,
                                                 reciprocal);
            _mm_store_si128(targetGroup, _mm_packus_epi16(low, high));
        }
    }
};

struct srFramesAccumulation::State {
    srThreadPool<tAccumulatorFunctor> pool{tAccumulatorFunctor(), 1, nullptr};
    unsigned threadCount = 1;
    const srColorBuffer* source = nullptr;
    srColorBuffer* target = nullptr;
};

srFramesAccumulation::srFramesAccumulation()
    : mState(std::make_unique<State>())
{}

srFramesAccumulation::~srFramesAccumulation() = default;

void srFramesAccumulation::setNoThreads(unsigned n)
{
    mState->threadCount = n;
    mState->pool.setNoThreads(n);
}

unsigned srFramesAccumulation::getNoThreads() const
{
    return mState->threadCount;
}

void srFramesAccumulation::setBuffers(const srColorBuffer* source, srColorBuffer* target)
{
    mState->source = source;
    mState->target = target;
}

void srFramesAccumulation::addCurrentFrame(unsigned n)
{
    OX_ASSERT(n < 256);
    State& state = *mState;
    if (!state.source || !state.target || !state.source->getData() || !state.target->editData())
        return;
    // A target of another size would be read and written past its end.
    if (state.source->getBufferWidth() != state.target->getBufferWidth() ||
        state.source->getBufferHeight() != state.target->getBufferHeight())
        return;
    const std::size_t pixels = std::size_t(state.source->getBufferWidth()) * state.source->getBufferHeight();
    // With n = 0 the reciprocal 65536 would wrap to 0 in 16 bits and blank the target, so the
    // first frame is copied instead.
    if (n == 0) {
        std::memcpy(state.target->editData(), state.source->getData(), (pixels + 3) / 4 * 16);
        return;
    }
    // A count of zero would divide by zero in perJob.
    if (state.threadCount == 0)
        return;
    // The jobs read this record through a pointer to the stack, so it has to stay alive until they
    // have finished.
    tAccumulatorJob record{state.source->getData(),
                           state.target->editData(),
                           state.source->getBufferWidth(),
                           state.source->getBufferHeight(),
                           n,
                           state.threadCount};
    state.pool.setJobsData(state.threadCount, &record);
    state.pool.start();
}

} // namespace sr
