#include "softrenderer/effects/srBufferMortonToRowMajor.h"
#include "softrenderer/raster/srColorBuffer.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::uint32_t* tiledPixels(sr::srDrawBuffer& buffer)
{
    return reinterpret_cast<std::uint32_t*>(buffer.editColorBuffer().editData());
}

const std::uint32_t* rowMajorPixels(const sr::srColorBuffer& buffer)
{
    return reinterpret_cast<const std::uint32_t*>(buffer.getData());
}

TEST(MortonToRowMajor, OneTileComesOutRowByRowTopRowFirst)
{
    sr::srDrawBuffer source;
    source.setTilePixelSize(4);
    source.setScreenSize(4, 4);
    for (std::uint32_t m = 0; m < 16; ++m)
        tiledPixels(source)[m] = m;
    sr::srColorBuffer destination;
    destination.resize(4, 4);
    sr::srBufferMortonToRowMajor converter;
    converter.setBuffers(&source, &destination, 0, 0);
    converter.convertBufferOrdering();
    // Bottom row first: 0 1 4 5 / 2 3 6 7 / 8 9 12 13 / 10 11 14 15; stored top first.
    const std::vector<std::uint32_t> expected{10, 11, 14, 15, 8, 9, 12, 13, 2, 3, 6, 7, 0, 1, 4, 5};
    EXPECT_EQ(std::vector<std::uint32_t>(rowMajorPixels(destination), rowMajorPixels(destination) + 16), expected);
}

TEST(MortonToRowMajor, PicturePlacedAtTheViewportOriginAndCutAtTheEdges)
{
    // A 10 x 7 screen in tiles of 4 (3 x 2 tiles, the last column and row
    // padded), each pixel holding x + 100 y, placed at an origin in a picture:
    // what crosses the picture's right or top edge is cut, the tiles' padding
    // is not copied, and every other destination pixel keeps its value.
    struct Row {
        const char* name;
        unsigned xOffset, yOffset, width, height;
        unsigned threads;
    };
    const Row rows[] = {
        {"at the corner", 0, 0, 10, 7, 1},
        {"inside a larger picture", 3, 2, 14, 10, 3},
        {"over the right and top edges", 3, 2, 11, 8, 8},
        {"tiles wholly outside", 9, 6, 12, 8, 2},
    };
    for (const Row& row : rows) {
        sr::srDrawBuffer source;
        source.setTilePixelSize(4);
        source.setScreenSize(10, 7);
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 12; ++x)
                tiledPixels(source)[source.pixelIndex(x, y)] = x + 100 * y;
        sr::srColorBuffer destination;
        destination.resize(row.width, row.height);
        auto* out = reinterpret_cast<std::uint32_t*>(destination.editData());
        for (unsigned i = 0; i < row.width * row.height; ++i)
            out[i] = 0xDEADBEEFu;
        sr::srBufferMortonToRowMajor converter;
        converter.setNoThreads(row.threads);
        converter.setBuffers(&source, &destination, row.xOffset, row.yOffset);
        converter.convertBufferOrdering();
        for (unsigned dy = 0; dy < row.height; ++dy)
            for (unsigned dx = 0; dx < row.width; ++dx) {
                // Destination row 0 is the top; the picture's row 0 is its bottom.
                const unsigned up = row.height - 1 - dy;
                const bool inside = dx >= row.xOffset && up >= row.yOffset && dx - row.xOffset < 10 &&
                                    up - row.yOffset < 7;
                const std::uint32_t expected =
                    inside ? (dx - row.xOffset) + 100 * (up - row.yOffset) : 0xDEADBEEFu;
                ASSERT_EQ(out[dy * row.width + dx], expected) << row.name << " at (" << dx << ", " << dy << ")";
            }
    }
}

TEST(MortonToRowMajor, ThreadCountsAreHeldToOneToEight)
{
    sr::srBufferMortonToRowMajor converter;
    const unsigned asked[] = {0, 1, 8, 9, 100};
    const unsigned expected[] = {1, 1, 8, 8, 8};
    for (int i = 0; i < 5; ++i) {
        converter.setNoThreads(asked[i]);
        EXPECT_EQ(converter.getNoThreads(), expected[i]) << asked[i];
    }
}

} // namespace
