/*
 * Rewrites a tiled colour buffer as rows of pixels, one pool job per tile. Each job first unwinds
 * its tile's Morton order into a scratch slice picked by its thread number, then copies the
 * visible rows to the destination, turned upside down. The setters only store what the next
 * conversion will use, so buffers and offsets must be set, and the buffers still be alive, when
 * convertBufferOrdering runs.
 */
#include "softrenderer/effects/srBufferMortonToRowMajor.h"

#include "softrenderer/raster/srAlignedArray.h"
#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srThreadPool.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sr {

namespace {

constexpr unsigned kMaxThreads = 8;
// Bounds the scratch slices: a tile side above this would run past the space allocated for eight
// threads.
constexpr unsigned kMaxTileSize = 256;

struct tUnwrapJob {
    const std::uint32_t* source;
    std::uint32_t* destination;
    std::uint32_t* scratch;
    unsigned tileSize;
    unsigned tilesX;
    unsigned tilesY;
    unsigned width;
    unsigned height;
    unsigned screenWidth;
    unsigned screenHeight;
    unsigned xOffset;
    unsigned yOffset;
};

// The even bits of v, packed.
inline unsigned compactBits(unsigned v)
{
    // Each step closes the gaps between kept bits by half. For v = 13 (binary 1101) the mask
    // leaves 0101, and the next step packs that into 11, so the result is 3.
    v &= 0x55555555u;
    v = (v | (v >> 1)) & 0x33333333u;
    v = (v | (v >> 2)) & 0x0F0F0F0Fu;
    v = (v | (v >> 4)) & 0x00FF00FFu;
    v = (v | (v >> 8)) & 0x0000FFFFu;
    return v;
}

// Tiles cover separate destination rectangles, so jobs can write without a lock. The tile side
// must be a power of two, at least 4, for the Morton index and the groups of eight to fit.
void unwrapTile(unsigned tile, unsigned thread, const tUnwrapJob& job)
{
    const unsigned T = job.tileSize;
    const unsigned row = tile / job.tilesX;
    const unsigned column = tile % job.tilesX;
    const unsigned yStart = T * row + job.yOffset;
    const unsigned xStart = T * column + job.xOffset;
    // Must come before the sizes below: height - yStart and width - xStart are unsigned and would
    // wrap for a tile that starts outside the destination.
    if (yStart >= job.height || xStart >= job.width)
        return;
    const std::uint32_t* source = job.source + std::size_t(tile) * T * T;
    std::uint32_t* scratch = job.scratch + std::size_t(thread) * T * T;
    // Eight Morton pixels are two rows of four: (m, m+1, m+4, m+5) below,
    // (m+2, m+3, m+6, m+7) above.
    for (unsigned m = 0; m < T * T; m += 8) {
        // x comes from the even bits of m and y from the odd ones: m = 24 (binary 11000) gives x =
        // 4 and y = 2, so pixels 24 to 31 fill columns 4 to 7 of rows 2 and 3.
        const unsigned x = compactBits(m);
        const unsigned y = compactBits(m >> 1);
        // The aligned loads need the source colours to start on a 16-byte boundary.
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(source + m));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(source + m + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch + y * T + x), _mm_unpacklo_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch + (y + 1) * T + x), _mm_unpackhi_epi64(a, b));
    }
    // The padding of the last tile column and row lies outside the picture:
    // the destination keeps its own pixels there.
    const unsigned rows = std::min({job.height - yStart, T, job.screenHeight - T * row});
    // With T = 64 and a screen 100 pixels wide, a tile in column 1 copies at most 100 - 64 = 36
    // pixels a row.
    const unsigned length = std::min({job.width - xStart, T, job.screenWidth - T * column});
    for (unsigned i = 0; i < rows; ++i)
        std::memcpy(job.destination + std::size_t(job.height - 1 - (yStart + i)) * job.width + xStart,
                    scratch + std::size_t(i) * T, std::size_t(length) * 4);
}

} // namespace

struct tMortonUnwrapFunctor {
    void operator()(unsigned tile, unsigned thread, void* data) const
    {
        unwrapTile(tile, thread, *static_cast<const tUnwrapJob*>(data));
    }
};

struct srBufferMortonToRowMajor::State {
    srAlignedArray<std::uint32_t> scratch;
    srThreadPool<tMortonUnwrapFunctor> pool{tMortonUnwrapFunctor(), 1, nullptr};
    unsigned threadCount = 1;
    const srDrawBuffer* source = nullptr;
    srColorBuffer* destination = nullptr;
    unsigned xOffset = 0;
    unsigned yOffset = 0;
};

srBufferMortonToRowMajor::srBufferMortonToRowMajor()
    : mState(std::make_unique<State>())
{
    // Allocated once for the largest case, so neither a new thread count nor a new tile size needs
    // a reallocation.
    mState->scratch.allocate(std::size_t(kMaxThreads) * kMaxTileSize * kMaxTileSize);
}

srBufferMortonToRowMajor::~srBufferMortonToRowMajor() = default;

void srBufferMortonToRowMajor::setNoThreads(unsigned n)
{
    n = std::clamp(n, 1u, kMaxThreads);
    if (n == mState->threadCount)
        return;
    mState->threadCount = n;
    mState->pool.setNoThreads(n);
}

unsigned srBufferMortonToRowMajor::getNoThreads() const
{
    return mState->threadCount;
}

void srBufferMortonToRowMajor::setBuffers(const srDrawBuffer* source, srColorBuffer* destination, unsigned xOffset,
                                          unsigned yOffset)
{
    mState->source = source;
    mState->destination = destination;
    mState->xOffset = xOffset;
    mState->yOffset = yOffset;
}

void srBufferMortonToRowMajor::convertBufferOrdering()
{
    State& state = *mState;
    if (!state.source || !state.destination || !state.destination->editData() ||
        !state.source->getColorBuffer().getData())
        return;
    tUnwrapJob job{reinterpret_cast<const std::uint32_t*>(state.source->getColorBuffer().getData()),
                   reinterpret_cast<std::uint32_t*>(state.destination->editData()),
                   state.scratch.data(),
                   state.source->getTilePixelSize(),
                   state.source->getNoTilesX(),
                   state.source->getNoTilesY(),
                   state.destination->getBufferWidth(),
                   state.destination->getBufferHeight(),
                   state.source->getScreenWidth(),
                   state.source->getScreenHeight(),
                   state.xOffset,
                   state.yOffset};
    // The job record lives on this stack frame, so the pool must be finished with it before this
    // method returns.
    state.pool.setJobsData(job.tilesX * job.tilesY, &job);
    state.pool.start();
}

} // namespace sr
