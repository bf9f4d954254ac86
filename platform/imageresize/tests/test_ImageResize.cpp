// The shrink averages exactly the area each destination pixel covers.

#include "platform/imageresize/oxImageResize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<uint8_t> resizeShrink(const std::vector<uint8_t>& source, int width, int height, int toWidth, int toHeight)
{
    const ox::IppiRect from{0, 0, width, height}, to{0, 0, toWidth, toHeight};
    int bytes = 0;
    EXPECT_EQ(ox::ippiResizeGetBufSize(from, to, 4, ox::IPPI_INTER_LINEAR | ox::IPPI_SMOOTH_EDGE, &bytes),
              ox::ippStsNoErr);
    auto* buffer = static_cast<uint8_t*>(ox::ippMalloc(bytes));
    std::vector<uint8_t> out(size_t(toWidth) * toHeight * 4, 7);
    EXPECT_EQ(ox::ippiResizeSqrPixel_8u_C4R(source.data(), {width, height}, width * 4, from, out.data(), toWidth * 4,
                                            to, double(toWidth) / width, double(toHeight) / height, 0, 0,
                                            ox::IPPI_INTER_LINEAR | ox::IPPI_SMOOTH_EDGE, buffer),
              ox::ippStsNoErr);
    ox::ippFree(buffer);
    return out;
}

TEST(ImageResize, EachDestinationPixelIsTheAverageOfTheAreaItCovers)
{
    // 4 x 2 pixels: channel 0 counts 0..7, the others constant.
    std::vector<uint8_t> source;
    for (int i = 0; i < 8; ++i)
        source.insert(source.end(), {uint8_t(i * 10), 100, 200, 255});
    // Halving: 2 x 1, each the mean of a 2 x 2 block.
    const std::vector<uint8_t> half = resizeShrink(source, 4, 2, 2, 1);
    EXPECT_EQ(half, (std::vector<uint8_t>{25, 100, 200, 255, 45, 100, 200, 255}));
    // A third: 4 pixels into 3 columns. With the rows averaged, channel 0
    // reads 20, 30, 40, 50 across; column 0 covers pixel 0 and a third of
    // pixel 1, column 1 two thirds of pixels 1 and 2, column 2 the rest.
    const std::vector<uint8_t> third = resizeShrink(source, 4, 2, 3, 1);
    EXPECT_NEAR(third[0], (20.0 + 30.0 / 3) / (4.0 / 3), 0.51);
    EXPECT_NEAR(third[4], 35.0, 0.51);
    EXPECT_NEAR(third[8], (40.0 / 3 + 50.0) / (4.0 / 3), 0.51);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(third[size_t(4 * i + 3)], 255);
}

TEST(ImageResize, BadArgumentsAreRefused)
{
    int bytes = 0;
    EXPECT_EQ(ox::ippiResizeGetBufSize({0, 0, 4, 4}, {0, 0, 0, 2}, 4, 0, &bytes), ox::ippStsSizeErr);
    EXPECT_EQ(ox::ippiResizeGetBufSize({0, 0, 4, 4}, {0, 0, 2, 2}, 4, 0, nullptr), ox::ippStsNullPtrErr);
    uint8_t pixels[64] = {};
    uint8_t buffer[64] = {};
    EXPECT_EQ(ox::ippiResizeSqrPixel_8u_C4R(pixels, {2, 2}, 8, {0, 0, 2, 2}, pixels, 4, {0, 0, 1, 1}, 0, 0.5, 0, 0, 0,
                                            buffer),
              ox::ippStsResizeFactorErr);
    EXPECT_EQ(ox::ippiResizeSqrPixel_8u_C4R(nullptr, {2, 2}, 8, {0, 0, 2, 2}, pixels, 4, {0, 0, 1, 1}, 0.5, 0.5, 0, 0,
                                            0, buffer),
              ox::ippStsNullPtrErr);
}

} // namespace
