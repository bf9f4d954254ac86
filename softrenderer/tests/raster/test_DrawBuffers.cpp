#include "softrenderer/raster/srDrawBuffer.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(buffer.getScreenBuffer().getContents(), 0x0F);
}
