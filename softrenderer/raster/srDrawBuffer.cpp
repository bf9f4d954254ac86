/*
 * Keeps the tile grid, the depth pyramids, the planes and the colour at matching sizes. Both
 * setters store the new size first, then rebuild the tiles and resize the planes, because the tile
 * counts are computed from the stored sizes. With T = 128, a 300 x 200 screen gets 3 x 2 tiles and
 * planes of 384 x 256.
 */
#include "softrenderer/raster/srDrawBuffer.h"

#include <bit>
#include <utility>

namespace sr {

srDrawBuffer::srDrawBuffer()
    : mScreen(0x0F)
{}

srDrawBuffer::~srDrawBuffer() = default;

void srDrawBuffer::updateTiles(unsigned previousCount)
{
    const unsigned count = getNoTiles();
    if (count != previousCount || (count != 0 && !mTiles)) {
        mTiles.reset();
        if (count != 0)
            mTiles = std::make_unique<srTileHierarchy[]>(count);
    }
    mTileCount = count;
    for (unsigned t = 0; t < count; ++t)
        mTiles[t].setTilePixelSize(mTileSize);
}

void srDrawBuffer::resizePlanes()
{
    const unsigned width = getNoTilesX() * mTileSize;
    const unsigned height = getNoTilesY() * mTileSize;
    if (width == 0 || height == 0)
        return;
    mScreen.resize(width, height);
    mColor.resize(width, height);
}

void srDrawBuffer::setScreenSize(unsigned width, unsigned height)
{
    const unsigned previous = mTileCount;
    mScreenWidth = width;
    mScreenHeight = height;
    updateTiles(previous);
    resizePlanes();
}

void srDrawBuffer::setTilePixelSize(unsigned tileSize)
{
    // The cap comes first because std::bit_ceil is undefined when its result does not fit. 100
    // becomes 128, and 0 becomes 1, then 4.
    unsigned size = tileSize > 256 ? 256u : std::bit_ceil(tileSize);
    if (size < 4)
        size = 4;
    const unsigned previous = mTileCount;
    mTileSize = size;
    updateTiles(previous);
    resizePlanes();
}

void srDrawBuffer::clearTileHierarchies()
{
    for (unsigned t = 0; t < mTileCount; ++t)
        mTiles[t].clear();
}

std::size_t srDrawBuffer::pixelIndex(unsigned x, unsigned y) const
{
    const unsigned tilesX = getNoTilesX();
    const unsigned tx = x / mTileSize, ty = y / mTileSize;
    // With T = 128 and three tiles across, pixel (130, 5) is in tile 1 at (2, 5): 16384 + 38 =
    // 16422.
    return (std::size_t(ty) * tilesX + tx) * mTileSize * mTileSize + srMorton(x % mTileSize, y % mTileSize);
}

bool srDrawBuffer::swapDepthAndColor(srDrawBuffer& other)
{
    if (mScreenWidth != other.mScreenWidth || mScreenHeight != other.mScreenHeight || mTileSize != other.mTileSize ||
        mTileCount != other.mTileCount)
        return false;
    mScreen.swapPlane(0, other.mScreen);
    mColor.swapPixels(other.mColor);
    std::swap(mTiles, other.mTiles);
    return true;
}

} // namespace sr
