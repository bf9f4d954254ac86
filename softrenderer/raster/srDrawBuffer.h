#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srScreenBuffer.h"
#include "softrenderer/raster/srTileHierarchy.h"

#include <memory>

namespace sr {

// The rasteriser's target: a grid of T x T tiles, each one contiguous block of
// every plane and of the colour, pixels in Morton order inside a tile, and
// one depth pyramid per tile. Planes and colour cover whole tiles, so the last
// tile column and row may reach past the screen size.
//
// Pixel (x, y) of tile t = ty * tilesX + tx is element t * T^2 + morton(x, y)
// (x bits at even, y bits at odd positions).
class OX_SOFTWARERENDERER_API srDrawBuffer {
public:
    srDrawBuffer();
    ~srDrawBuffer();
    srDrawBuffer(const srDrawBuffer&) = delete;
    srDrawBuffer& operator=(const srDrawBuffer&) = delete;

    // Recreates the tiles only when their number changes, then sizes planes
    // and colour to whole tiles (nothing is resized to a zero area).
    void setScreenSize(unsigned width, unsigned height);
    // T is rounded up to a power of two and held to 4 ... 256, as each tile
    // hierarchy does, so the planes and the pyramids always agree.
    void setTilePixelSize(unsigned tileSize);
    void clearTileHierarchies();
    // Exchanges the depth plane, the colour pixels and the depth pyramids with
    // a buffer of the same screen and tile size, so that one pass pair can
    // draw into either; false, and nothing exchanged, when the sizes differ.
    bool swapDepthAndColor(srDrawBuffer& other);

    unsigned getScreenWidth() const { return mScreenWidth; }
    unsigned getScreenHeight() const { return mScreenHeight; }
    unsigned getTilePixelSize() const { return mTileSize; }
    unsigned getNoTilesX() const { return (mScreenWidth + mTileSize - 1) / mTileSize; }
    unsigned getNoTilesY() const { return (mScreenHeight + mTileSize - 1) / mTileSize; }
    unsigned getNoTiles() const { return getNoTilesX() * getNoTilesY(); }

    srScreenBuffer& editScreenBuffer() { return mScreen; }
    const srScreenBuffer& getScreenBuffer() const { return mScreen; }
    srColorBuffer& editColorBuffer() { return mColor; }
    const srColorBuffer& getColorBuffer() const { return mColor; }
    // Null while the buffer has no tiles.
    srTileHierarchy* editTiles() { return mTiles.get(); }
    const srTileHierarchy* getTiles() const { return mTiles.get(); }

    // Element index of pixel (x, y) of the padded screen.
    std::size_t pixelIndex(unsigned x, unsigned y) const;

private:
    void updateTiles(unsigned previousCount);
    void resizePlanes();

    srScreenBuffer mScreen;
    srColorBuffer mColor;
    std::unique_ptr<srTileHierarchy[]> mTiles;
    unsigned mTileCount = 0;
    unsigned mScreenWidth = 0;
    unsigned mScreenHeight = 0;
    unsigned mTileSize = 128;
};

// Interleaves x (even bits) and y (odd bits), each below 2^16.
inline unsigned srMorton(unsigned x, unsigned y)
{
    auto spread = [](unsigned v) {
        v &= 0xFFFFu;
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    };
    return spread(x) | (spread(y) << 1);
}

} // namespace sr
