/*
 * Checks the memory behind a frame: the depth hierarchy of each tile, the screen planes and the
 * colour buffer. The draw buffer ties them together, since its tile size and screen size decide
 * how many tiles exist and how far the planes are padded. Changing either size lays the storage
 * out again, so the tests set them in both orders. Pixels are stored tile by tile, and in Morton
 * order within a tile.
 */
#include "softrenderer/raster/srDrawBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace sr;

TEST(DrawBuffers, NewBufferOwnsNothing)
{
    const srDrawBuffer buffer;
    EXPECT_EQ(buffer.getTilePixelSize(), 128u);
    EXPECT_EQ(buffer.getScreenWidth(), 0u);
    EXPECT_EQ(buffer.getNoTilesX(), 0u);
    EXPECT_EQ(buffer.getNoTilesY(), 0u);
    EXPECT_EQ(buffer.getTiles(), nullptr);
    EXPECT_EQ(buffer.getColorBuffer().getData(), nullptr);
    for (int p = 0; p < srScreenBuffer::kPlaneCount; ++p)
        EXPECT_EQ(buffer.getScreenBuffer().getPlane(p), nullptr);
    // Bit p asks for plane p, so 0x0F selects planes 0 to 3. The choice is there before any memory
    // is, and takes effect once a screen size is set.
    EXPECT_EQ(buffer.getScreenBuffer().getContents(), 0x0F);
}

TEST(DrawBuffers, LevelOffsetsAndTileSizes)
{
    // Level n holds 4^(n + 1) entries, so each offset is the sum of the levels before it: level 2
    // starts at 4 + 16 = 20.
    const unsigned offsets[] = {0, 4, 20, 84, 340, 1364, 5460, 21844};
    for (unsigned level = 0; level < 8; ++level)
        EXPECT_EQ(srTileHierarchy::GetLevelOffset(level), offsets[level]) << "level " << level;

    struct Case {
        unsigned asked, size, levels;
    };
    // The size asked for is rounded up to a power of two and kept within 4 ... 256. Each doubling
    // adds a level, starting from one level at size 4.
    const Case cases[] = {{4, 4, 1}, {3, 4, 1}, {0, 4, 1}, {8, 8, 2}, {100, 128, 6}, {128, 128, 6}, {256, 256, 7},
                          {1000, 256, 7}};
    for (const Case& c : cases) {
        srTileHierarchy tile;
        tile.setTilePixelSize(c.asked);
        EXPECT_EQ(tile.getTilePixelSize(), c.size) << "asked " << c.asked;
        EXPECT_EQ(tile.getNoLevels(), c.levels) << "asked " << c.asked;
        tile.clear();
        // Index 3 exists on every level, as even the smallest has four entries.
        tile.editTile(c.levels - 1, 3) = 2.5f;
        EXPECT_EQ(tile.getTile(c.levels - 1, 3), 2.5f);
        EXPECT_EQ(&tile.getData()[srTileHierarchy::GetLevelOffset(c.levels - 1) + 3], &tile.editTile(c.levels - 1, 3));
    }
}

TEST(DrawBuffers, ScreensAreCoveredByWholeTiles)
{
    struct Case {
        unsigned width, height, tilesX, tilesY, planeWidth, planeHeight;
    };
    // A width of 129 needs a second tile, and the planes are padded to 256 to match; a height of
    // 257 needs three tiles, or 384 rows.
    const Case cases[] = {{1, 1, 1, 1, 128, 128}, {129, 128, 2, 1, 256, 128}, {129, 1, 2, 1, 256, 128},
                          {256, 257, 2, 3, 256, 384}};
    for (const Case& c : cases) {
        srDrawBuffer buffer;
        buffer.setScreenSize(c.width, c.height);
        EXPECT_EQ(buffer.getNoTilesX(), c.tilesX) << c.width << "x" << c.height;
        EXPECT_EQ(buffer.getNoTilesY(), c.tilesY) << c.width << "x" << c.height;
        EXPECT_EQ(buffer.getScreenBuffer().getWidth(), c.planeWidth);
        EXPECT_EQ(buffer.getScreenBuffer().getHeight(), c.planeHeight);
        EXPECT_EQ(buffer.getColorBuffer().getBufferWidth(), c.planeWidth);
        ASSERT_NE(buffer.getTiles(), nullptr);
        EXPECT_EQ(buffer.getTiles()[c.tilesX * c.tilesY - 1].getNoLevels(), 6u);
        for (int p = 0; p < 4; ++p)
            EXPECT_NE(buffer.getScreenBuffer().getPlane(p), nullptr);
        EXPECT_EQ(buffer.getScreenBuffer().getPlane(4), nullptr);
    }
}

TEST(DrawBuffers, PixelsAreMortonOrderedInsideTheirTile)
{
    srDrawBuffer buffer;
    buffer.setTilePixelSize(8);
    buffer.setScreenSize(24, 16); // 3 x 2 tiles
    // Tile 5 is column 2, row 1; pixel (3, 2) inside it is Morton 13.
    EXPECT_EQ(buffer.pixelIndex(2 * 8 + 3, 8 + 2), 5u * 64 + 13);
    // The bits of x go to the even places and those of y to the odd ones: x = 11 and y = 10 in
    // binary interleave to 1101, which is 13.
    EXPECT_EQ(srMorton(3, 2), 13u);
    // A 2 x 2 quad is four consecutive words.
    EXPECT_EQ(buffer.pixelIndex(4, 6) + 1, buffer.pixelIndex(5, 6));
    // One step in y adds 2. This holds for a quad that starts at even x and y, as (4, 6) does.
    EXPECT_EQ(buffer.pixelIndex(4, 6) + 2, buffer.pixelIndex(4, 7));
    EXPECT_EQ(buffer.pixelIndex(4, 6) + 3, buffer.pixelIndex(5, 7));
}

TEST(DrawBuffers, TileSizeIsRoundedLikeTheHierarchies)
{
    srDrawBuffer buffer;
    buffer.setScreenSize(100, 50);
    buffer.setTilePixelSize(100);
    EXPECT_EQ(buffer.getTilePixelSize(), 128u);
    EXPECT_EQ(buffer.getNoTilesX(), 1u);
    EXPECT_EQ(buffer.getTiles()[0].getTilePixelSize(), 128u);
    buffer.setTilePixelSize(3);
    EXPECT_EQ(buffer.getTilePixelSize(), 4u);
    EXPECT_EQ(buffer.getNoTilesX(), 25u);
    EXPECT_EQ(buffer.getScreenBuffer().getWidth(), 100u);
    // Height 50 takes 13 rows of 4, so there are 25 x 13 = 325 tiles, and index 312 exists only
    // after the new layout.
    EXPECT_EQ(buffer.getTiles()[24 * 13].getNoLevels(), 1u);
    buffer.setTilePixelSize(4096);
    EXPECT_EQ(buffer.getTilePixelSize(), 256u);
    EXPECT_EQ(buffer.getScreenBuffer().getWidth(), 256u);
}

TEST(DrawBuffers, ContentsAndClearing)
{
    srDrawBuffer buffer;
    buffer.setScreenSize(10, 10);
    srScreenBuffer& screen = buffer.editScreenBuffer();
    screen.editPlane(2)[7] = 99;
    screen.setContents(0x0F);
    EXPECT_EQ(screen.getPlane(2)[7], 99u) << "the same mask keeps the planes";
    // A changed mask leaves the planes zeroed, even plane 2, which both masks contain.
    screen.setContents(0x1F);
    EXPECT_EQ(screen.getPlane(2)[7], 0u);
    ASSERT_NE(screen.getPlane(4), nullptr);
    screen.editPlane(0)[3] = 5;
    screen.editPlane(1)[3] = 6;
    screen.clearBuffers(0x01);
    EXPECT_EQ(screen.getPlane(0)[3], 0u);
    EXPECT_EQ(screen.getPlane(1)[3], 6u);

    srColorBuffer& color = buffer.editColorBuffer();
    color.clear(Wm4::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(color.getData());
    // The word is alpha, red, green, blue from the highest byte down. Channels are scaled by 255
    // and cut off, so 0.5 gives 127.5 and then 0x7F.
    EXPECT_EQ(pixels[0], 0xFFFF7F00u);
    // The clear covers the padded 128 x 128 area, not just the 10 x 10 screen.
    EXPECT_EQ(pixels[128 * 128 - 1], 0xFFFF7F00u);
    color.clear(Wm4::ColorRGBA(2.0f, -1.0f, std::nanf(""), 0.25f));
    // Values are limited to 0 ... 1 first, with NaN taken as 0; alpha 0.25 gives 63.75 and then
    // 0x3F.
    EXPECT_EQ(pixels[5], 0x3FFF0000u);

    buffer.editTiles()[0].editTile(0, 2) = 1.0f;
    buffer.clearTileHierarchies();
    EXPECT_EQ(buffer.getTiles()[0].getTile(0, 2), 0.0f);
}

TEST(DrawBuffers, FailedAllocationThrowsAndKeepsNoBlock)
{
    srAlignedArray<float> block;
    block.allocate(8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 16, 0u);
    // 2^62 floats are 2^64 bytes, which wraps to 0 in a 64-bit size. An unchecked product would
    // ask for nothing and appear to succeed. The earlier block is gone as well, so the array ends
    // up empty.
    EXPECT_THROW(block.allocate(std::size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
}
