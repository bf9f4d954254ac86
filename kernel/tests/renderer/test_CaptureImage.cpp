/*
 * Checks, on images built in memory, the steps that turn a read-back into a picture of the
 * requested size. The first test runs findContentBox on a painted picture, hands the box to fit
 * and measures where the opaque pixels land. Others give fit boundary input and check the byte and
 * row order of fromReadBack. The resize is compared with a slow reference written here, which
 * shares the kernel function keys with it, so an error inside keys itself would not show up. Its
 * callers size a buffer with getBufferSize, allocate it, resize and then free it.
 */
#include "kernel/renderer/kydCaptureImage.h"
#include "kernel/renderer/kydImageResize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kyd::test {
namespace {

using Box = kydCaptureImage::Box;

QImage transparent(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so without the fill stray alpha would count as content.
    image.fill(0);
    return image;
}

void paint(QImage& image, int x0, int y0, int x1, int y1, uint32_t argb)
{
    // Both ends are painted, and nothing is clipped: the caller keeps the rectangle inside the
    // image.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            image.setPixel(x, y, argb);
}

// The bounding box of the pixels whose alpha is not 0, inclusive;
// (-1, -1, -1, -1) without any.
Box opaqueBounds(const QImage& image)
{
    Box box{-1, -1, -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                // The -1 start means not found yet for the minima, and lets std::max take the
                // first hit for the maxima.
                if (box.x0 < 0 || x < box.x0)
                    box.x0 = x;
                if (box.y0 < 0 || y < box.y0)
                    box.y0 = y;
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

TEST(CaptureImage, ContentBoxAndFittingKeepTheContentInProportionAndCentred)
{
    struct Case {
        const char* name;
        int w, h;
        Box content; // painted opaque, inclusive; x0 < 0 for none
        Box expectedBox;
        int width, height;    // request
        // Three sentinels: x0 = -1 with y0 = 0 and x0 = -2 both ask for a filled picture, while -1
        // in all four matches what opaqueBounds returns for a fully transparent result.
        Box expectedPlacement; // opaque area of the result; x0 < 0 for the whole picture filled
    };
    // Worked through for wide content: the box 7..56 by 27..36 is 50 x 10, so 100 x 100 allows a
    // factor of 2. The 100 x 20 result starts at row 40, which puts the content on columns 2..97
    // and rows 42..57. The expected values lie one pixel further out for the spread of the cubic.
    const Case cases[] = {
        // Two rows are never scanned: the box is the first pixel.
        {"two rows", 10, 2, {0, 0, 9, 1}, {0, 0, 0, 0}, 8, 8, {-1, 0, 0, 0}},
        // Nothing drawn: fitted from the one-pixel box, a picture of its colour (transparent here).
        {"no opaque pixel", 16, 16, {-1, 0, 0, 0}, {0, 0, 0, 0}, 8, 8, {-1, -1, -1, -1}},
        // The outer rows and columns are never looked at, so content there
        // still gives a box that stays inside the picture.
        {"content on the border", 16, 16, {0, 0, 15, 15}, {0, 0, 15, 15}, 16, 16, {-2, 0, 0, 0}},
        {"one-pixel margin", 32, 32, {10, 12, 19, 15}, {9, 11, 20, 16}, 24, 12, {1, 1, 22, 10}},
        {"wide content", 64, 64, {8, 28, 55, 35}, {7, 27, 56, 36}, 100, 100, {1, 41, 98, 58}},
        {"tall content", 64, 64, {28, 8, 35, 55}, {27, 7, 36, 56}, 100, 100, {41, 1, 58, 98}},
        // The capture draws at most 512 pixels across; an opaque background
        // fills it, and the 1024 x 256 request gets it centred unscaled.
        {"512x256 for 1024x256", 512, 256, {0, 0, 511, 255}, {0, 0, 511, 255}, 1024, 256, {256, 0, 767, 255}},
    };
    for (const Case& c : cases) {
        QImage picture = transparent(c.w, c.h);
        if (c.content.x0 >= 0)
            paint(picture, c.content.x0, c.content.y0, c.content.x1, c.content.y1, 0xFF336699u);
        const Box box = kydCaptureImage::findContentBox(picture);
        EXPECT_EQ(box, c.expectedBox) << "case " << c.name << ": " << box.x0 << "," << box.y0 << "," << box.x1 << ","
                                      << box.y1;
        const QImage fitted = kydCaptureImage::fit(picture, box, c.width, c.height);
        ASSERT_EQ(fitted.size(), QSize(c.width, c.height)) << "case " << c.name;
        EXPECT_EQ(fitted.format(), picture.format()) << "case " << c.name;
        const Box placed = opaqueBounds(fitted);
        if (c.expectedPlacement.x0 == -1 && c.expectedPlacement.y0 == 0) {
            EXPECT_EQ(placed, Box({0, 0, c.width - 1, c.height - 1})) << "case " << c.name << ": filled";
        } else if (c.expectedPlacement.x0 == -2) {
            EXPECT_EQ(placed, Box({0, 0, c.width - 1, c.height - 1})) << "case " << c.name;
        } else {
            // The cubic overshoot may reach one pixel into the margin.
            EXPECT_NEAR(placed.x0, c.expectedPlacement.x0, 1) << "case " << c.name;
            EXPECT_NEAR(placed.y0, c.expectedPlacement.y0, 1) << "case " << c.name;
            EXPECT_NEAR(placed.x1, c.expectedPlacement.x1, 1) << "case " << c.name;
            EXPECT_NEAR(placed.y1, c.expectedPlacement.y1, 1) << "case " << c.name;
        }
    }
}

TEST(CaptureImage, NullPictureOrEmptySizeFitsToNothing)
{
    EXPECT_TRUE(kydCaptureImage::fit(QImage(), {}, 32, 32).isNull());
    // One zero side is enough for a null result, even with a valid picture and height.
    EXPECT_TRUE(kydCaptureImage::fit(transparent(8, 8), {}, 0, 32).isNull());
    // A box reaching past the picture is held to it.
    QImage picture = transparent(8, 8);
    paint(picture, 0, 0, 7, 7, 0xFFFF0000u);
    // Held to 0..7, the box is enlarged by 2 and the pixel read below comes from inside the red.
    // Taken as it stands it would be 46 wide, and that pixel would come from about column 19, past
    // the picture.
    const QImage fitted = kydCaptureImage::fit(picture, {-5, -5, 40, 40}, 16, 16);
    ASSERT_FALSE(fitted.isNull());
    EXPECT_EQ(fitted.pixel(8, 8), 0xFFFF0000u);
}

TEST(CaptureImage, ReadBackIsMirroredWithRedAndBlueExchanged)
{
    // Two rows bottom up: the bottom row red, the top row blue.
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 0};
    const QImage image = kydCaptureImage::fromReadBack(rgba, 2, 2);
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    // The second row of the buffer becomes row 0 of the image. The colour stays as it was under
    // alpha 0 and 128, so nothing is premultiplied.
    EXPECT_EQ(image.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(1, 0), 0x000000FFu);
    EXPECT_EQ(image.pixel(0, 1), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(1, 1), 0x80FF0000u);
}

// The resize in double precision, straight from the definition.
uint8_t referenceSample(const std::vector<uint8_t>& src, int sw, int sh, const kydImageResize::Rect& r, int dx, int dy,
                        double fx, double fy, int channel)
{
    // Maps pixel centres, not corners. Enlarging 37 to 100, dx = 0 gives 0.5 / 2.703 - 0.5 =
    // -0.315, so bx is -1 and the taps are -2..1, which clamp to columns 0, 0, 0 and 1.
    const double sx = (dx + 0.5) / fx - 0.5;
    const double sy = (dy + 0.5) / fy - 0.5;
    const int bx = int(std::floor(sx));
    const int by = int(std::floor(sy));
    double sum = 0.0;
    // The window stays 4 x 4 when reducing too: the kernel is not widened with the step between
    // samples.
    for (int j = by - 1; j <= by + 2; ++j)
        for (int i = bx - 1; i <= bx + 2; ++i) {
            // Clamped to the rectangle before its offset is added, so pixels of the source just
            // outside the rectangle never bleed in.
            const int cx = std::clamp(i, 0, r.width - 1) + r.x;
            const int cy = std::clamp(j, 0, r.height - 1) + r.y;
            sum += kydImageResize::keys(sx - i) * kydImageResize::keys(sy - j) *
                   src[(size_t(cy) * size_t(sw) + size_t(cx)) * 4 + size_t(channel)];
        }
    (void)sh;
    // The kernel has negative lobes, so the sum can leave 0..255; narrowing without the clamp
    // would turn -3 into 253.
    return uint8_t(std::clamp(std::lround(sum), 0L, 255L));
}

TEST(CaptureImage, ResizeMatchesTheDoublePrecisionKeysReferenceWithinOneStep)
{
    struct Case {
        const char* name;
        int sw, sh;
        kydImageResize::Rect rect;
        int dw, dh;
    };
    const Case cases[] = {
        {"enlarge", 37, 23, {0, 0, 37, 23}, 100, 61},
        {"reduce", 64, 48, {0, 0, 64, 48}, 21, 17},
        {"rectangle inside", 50, 40, {7, 5, 20, 30}, 33, 19},
        {"one pixel", 4, 4, {2, 1, 1, 1}, 5, 3},
        {"same size", 16, 9, {0, 0, 16, 9}, 16, 9},
    };
    // The fixed seed gives the same bytes on each run. The generator runs on through the cases, so
    // reordering them changes their data.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<uint8_t> src(size_t(c.sw) * size_t(c.sh) * 4);
        for (uint8_t& v : src)
            v = uint8_t(random() & 0xFF);
        std::vector<uint8_t> dst(size_t(c.dw) * size_t(c.dh) * 4, 0);
        // The two factors are independent: the inner rectangle is enlarged across (33 / 20) and
        // reduced down (19 / 30).
        const double fx = double(c.dw) / c.rect.width;
        const double fy = double(c.dh) / c.rect.height;
        const size_t bytes = kydImageResize::getBufferSize(c.rect, c.dw, c.dh);
        void* buffer = kydImageResize::allocate(bytes);
        ASSERT_NE(buffer, nullptr) << "case " << c.name;
        ASSERT_TRUE(kydImageResize::resize(src.data(), c.sw, c.sh, c.sw * 4, c.rect, dst.data(), c.dw * 4, c.dw, c.dh,
                                           fx, fy, buffer, bytes))
            << "case " << c.name;
        // The comparison below runs after this refused call, so it also requires the refusal to
        // leave the earlier result in dst.
        EXPECT_FALSE(kydImageResize::resize(src.data(), c.sw, c.sh, c.sw * 4, c.rect, dst.data(), c.dw * 4, c.dw,
                                            c.dh, fx, fy, buffer, bytes - 1))
            << "case " << c.name << ": a short buffer is refused";
        kydImageResize::free(buffer);
        int worst = 0;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const int got = dst[(size_t(y) * size_t(c.dw) + size_t(x)) * 4 + size_t(ch)];
                    worst = std::max(worst, std::abs(got - referenceSample(src, c.sw, c.sh, c.rect, x, y, fx, fy, ch)));
                }
        EXPECT_LE(worst, 1) << "case " << c.name;
    }
}

TEST(CaptureImage, ResizeRefusesARectangleOutsideTheSource)
{
    std::vector<uint8_t> src(8 * 8 * 4, 0);
    std::vector<uint8_t> dst(4 * 4 * 4, 0);
    // Covers columns 5..8 of a source whose last column is 7. getBufferSize is not told the source
    // size, so the refusal has to come from resize.
    const kydImageResize::Rect outside{5, 0, 4, 4};
    const size_t bytes = kydImageResize::getBufferSize(outside, 4, 4);
    void* buffer = kydImageResize::allocate(bytes);
    EXPECT_FALSE(kydImageResize::resize(src.data(), 8, 8, 32, outside, dst.data(), 16, 4, 4, 1.0, 1.0, buffer, bytes));
    kydImageResize::free(buffer);
    EXPECT_EQ(kydImageResize::getBufferSize({0, 0, 0, 4}, 4, 4), 0u);
}

} // namespace
} // namespace kyd::test
