/*
 * Averages the source colour into the target wherever the source depth is the greater, four pixels
 * at a time. Both buffers must share one layout, so pixels are matched by index alone and the tile
 * order never has to be decoded. blendBuffers checks this, then splits the padded area into as
 * many jobs as there are threads. Only target colours are written; both depth buffers stay as they
 * were.
 */
#include "softrenderer/effects/srDepthDrivenBlending.h"

#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace sr {

namespace {

struct tBlendingJob {
    const float* sourceDepth;
    const std::uint32_t* sourceColor;
    const float* targetDepth;
    std::uint32_t* targetColor;
    // Whole tiles, padding included, not the screen size.
    unsigned paddedWidth;
    unsigned paddedHeight;
    unsigned jobCount;
};

} // namespace

struct tBlendingFunctor {
    void operator()(unsigned job, unsigned, void* data) const
    {
        const auto& record = *static_cast<const tBlendingJob*>(data);
        // Rounded up to whole groups of four, then to whole groups per job. A padded area of 128 x
        // 64 gives 2048 groups; three jobs take 683 each, and the last stops at 2048 after 682.
        const std::size_t groups = (std::size_t(record.paddedWidth) * record.paddedHeight + 3) / 4;
        const std::size_t perJob = (groups + record.jobCount - 1) / record.jobCount;
        // Rounding up can use up the groups early: with 4 groups and 3 jobs, two jobs take 2 each
        // and the third gets the empty range 4 to 4.
        const std::size_t first = std::min(groups, job * perJob);
        const std::size_t end = std::min(groups, first + perJob);
        // Clears the lowest bit of each byte before the shift. For bytes 5 and 8 the common bits
        // are 0 and the differing bits 13, masked to 12 and halved to 6, so the mean is 6.
        const __m128i lowBits = _mm_set1_epi32(int(0xFEFEFEFEu));
        for (std::size_t g = first; g < end; ++g) {
            // The comparison is strict, so equal depths keep the target's colour. These loads and
            // the colour loads need 16-byte aligned buffers.
            const __m128 front = _mm_cmplt_ps(_mm_load_ps(record.targetDepth + 4 * g),
                                              _mm_load_ps(record.sourceDepth + 4 * g));
            // With no source pixel in front, the colours are neither read nor written.
            if (_mm_movemask_ps(front) == 0)
                continue;
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(record.sourceColor) + g);
            __m128i* targetGroup = reinterpret_cast<__m128i*>(record.targetColor) + g;
            const __m128i b = _mm_load_si128(targetGroup);
            // Per byte, rounded down: no byte's lowest bit moves into the byte below.
            const __m128i mean =
                _mm_add_epi32(_mm_and_si128(a, b), _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(a, b), lowBits), 1));
            // Each lane is all ones or all zeros, so the store takes the mean where the source is
            // in front and puts the old colour back elsewhere.
            const __m128i mask = _mm_castps_si128(front);
            _mm_store_si128(targetGroup, _mm_or_si128(_mm_and_si128(mask, mean), _mm_andnot_si128(mask, b)));
        }
    }
};

struct srDepthDrivenBlending::State {
    srThreadPool<tBlendingFunctor> pool{tBlendingFunctor(), 1, nullptr};
    unsigned threadCount = 1;
    const srDrawBuffer* source = nullptr;
    srDrawBuffer* target = nullptr;
};

srDepthDrivenBlending::srDepthDrivenBlending()
    : mState(std::make_unique<State>())
{}

srDepthDrivenBlending::~srDepthDrivenBlending() = default;

void srDepthDrivenBlending::setNoThreads(unsigned n)
{
    mState->threadCount = n;
    mState->pool.setNoThreads(n);
}

void srDepthDrivenBlending::setBuffers(const srDrawBuffer* source, srDrawBuffer* target)
{
    mState->source = source;
    mState->target = target;
}

void srDepthDrivenBlending::blendBuffers()
{
    State& state = *mState;
    // Zero threads would mean zero jobs, and the functor divides by the job count.
    if (!state.source || !state.target || state.threadCount == 0)
        return;
    const srDrawBuffer& source = *state.source;
    srDrawBuffer& target = *state.target;
    // Buffers that disagree in layout would mix unrelated pixels or run past
    // the smaller one.
    if (source.getScreenWidth() != target.getScreenWidth() || source.getScreenHeight() != target.getScreenHeight() ||
        source.getTilePixelSize() != target.getTilePixelSize())
        return;
    const float* sourceDepth = source.getScreenBuffer().getDepth();
    float* targetDepth = target.editScreenBuffer().editDepth();
    const auto* sourceColor = reinterpret_cast<const std::uint32_t*>(source.getColorBuffer().getData());
    auto* targetColor = reinterpret_cast<std::uint32_t*>(target.editColorBuffer().editData());
    if (!sourceDepth || !targetDepth || !sourceColor || !targetColor)
        return;
    const unsigned T = source.getTilePixelSize();
    tBlendingJob job{sourceDepth,
                     sourceColor,
                     targetDepth,
                     targetColor,
                     source.getNoTilesX() * T,
                     source.getNoTilesY() * T,
                     state.threadCount};
    // The number of jobs started must equal the record's jobCount, since each job works out its
    // share from it; fewer would leave the end of the image unblended.
    state.pool.setJobsData(state.threadCount, &job);
    state.pool.start();
}

} // namespace sr
