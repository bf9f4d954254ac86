#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/raster/srAlignedArray.h"

namespace sr {

// The depth pyramid of one tile of T x T pixels: L = log2(T) - 1 levels,
// coarsest first, level l of 2^(l+1) x 2^(l+1) cells in Morton order. A cell
// holds the smallest (farthest) depth key of its pixels, 0 while any of them
// is empty; the finest level has one cell per 2 x 2 quad.
class OX_SOFTWARERENDERER_API srTileHierarchy {
public:
    // The n of the largest tile, 2^n = 256 pixels.
    static constexpr unsigned sMaxTilesLevel = 8;

    srTileHierarchy() = default;
    srTileHierarchy(const srTileHierarchy&) = delete;
    srTileHierarchy& operator=(const srTileHierarchy&) = delete;

    // (4^(l+1) - 4) / 3, from one shift of 0x5555; level <= 7.
    static unsigned GetLevelOffset(unsigned level) { return (0x5555u >> (14 - 2 * level)) - 1; }

    // T rounded up to a power of two and held to 4 ... 256; a new size
    // reallocates the levels, not cleared.
    void setTilePixelSize(unsigned tileSize);
    void clear() { mData.zero(); }

    const float* getData() const { return mData.data(); }
    float* editData() { return mData.data(); }
    float getTile(unsigned level, unsigned index) const { return mData[GetLevelOffset(level) + index]; }
    float& editTile(unsigned level, unsigned index) { return mData[GetLevelOffset(level) + index]; }
    unsigned getNoLevels() const { return mLevels; }
    unsigned getTilePixelSize() const { return mTileSize; }

private:
    srAlignedArray<float> mData;
    unsigned mTileSize = 0;
    unsigned mLevels = 0;
};

} // namespace sr
