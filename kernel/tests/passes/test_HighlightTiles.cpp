/*
 * Tests two steps in finding the screen pixels to work on: CoverWithTiles, which covers areas
 * grown by a margin with a limited number of disjoint rectangles, and ProjectBox, which turns a
 * box into the pixels it spans on the view. The covers are checked pixel by pixel through
 * coverCounts instead of against fixed rectangles, so a different but valid split still passes.
 */
#include "kernel/passes/kydHighlightTiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kyd {
namespace {

using Rect = ox::oxSurfaceRectangle;

// How many of the rectangles hold each pixel of a width x height view.
std::vector<int> coverCounts(const std::vector<Rect>& rectangles, int width, int height)
{
    // Row-major, one counter per pixel. The loops below clip each rectangle to the view, so parts
    // hanging outside are ignored rather than written out of range.
    std::vector<int> counts(std::size_t(width) * std::size_t(height), 0);
    for (const Rect& r : rectangles)
        for (int y = std::max(0, r.y); y < std::min(height, r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(width, r.x + r.width); ++x)
                ++counts[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    return counts;
}

TEST(HighlightTiles, CoverEveryGrownAreaOnceInFewRectanglesOfWholeTiles)
{
    constexpr int kWidth = 200;
    constexpr int kHeight = 120;
    struct Row {
        const char* name;
        std::vector<Rect> areas;
        int margin;
        std::size_t maxRectangles;
        // 0 means that no exact number is checked, only the maximum.
        std::size_t expectedRectangles;
    };
    const std::vector<Row> rows = {
        {"one area inside", {{50, 40, 10, 10}}, 4, 16, 1},
        {"at the corner, cut to the view", {{-5, -5, 12, 12}}, 4, 16, 1},
        {"two far apart stay apart", {{10, 10, 4, 4}, {170, 90, 6, 6}}, 4, 16, 2},
        // Two areas side by side make one span per row pair: no pixel twice.
        {"overlapping", {{20, 20, 30, 10}, {40, 25, 30, 10}}, 2, 16, 0},
        {"more than allowed: coarser tiles", {{5, 5, 2, 2}, {45, 5, 2, 2}, {85, 5, 2, 2}, {125, 5, 2, 2},
                                              {165, 5, 2, 2}, {5, 60, 2, 2}, {85, 60, 2, 2}, {165, 100, 2, 2}},
         2, 3, 0},
        {"an empty area is nothing", {{30, 30, 0, 5}}, 4, 16, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Rect> out = CoverWithTiles(row.areas, row.margin, 8, kWidth, kHeight, row.maxRectangles);
        if (row.expectedRectangles) {
            EXPECT_EQ(out.size(), row.expectedRectangles);
        }
        EXPECT_LE(out.size(), row.maxRectangles);
        const std::vector<int> counts = coverCounts(out, kWidth, kHeight);
        EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 1) << "disjoint";
        for (const Rect& r : out) {
            EXPECT_FALSE(r.empty());
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= kWidth && r.y + r.height <= kHeight);
        }
        // Every pixel of each area grown by the margin is covered.
        std::vector<Rect> grown;
        // Grows the areas independently of the tested code: {-5, -5, 12, 12} with margin 4 becomes
        // {-9, -9, 20, 20}, of which coverCounts keeps pixels 0 to 10 on each axis. Empty areas
        // are skipped first, since the margin would otherwise give them a size.
        for (const Rect& a : row.areas)
            if (!a.empty())
                grown.push_back({a.x - row.margin, a.y - row.margin, a.width + 2 * row.margin,
                                 a.height + 2 * row.margin});
        const std::vector<int> wanted = coverCounts(grown, kWidth, kHeight);
        int missed = 0;
        int extra = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            missed += wanted[i] > 0 && counts[i] == 0;
            extra += wanted[i] == 0 && counts[i] > 0;
        }
        EXPECT_EQ(missed, 0);
        // The bound is 2 * 8 * (200 + 120) = 5120 pixels. It applies to single areas only, as
        // coarser tiles may cover far more.
        if (row.areas.size() == 1 && row.maxRectangles > 1) {
            EXPECT_LT(extra, 2 * 8 * (kWidth + kHeight)) << "no more than a tile's rim around it";
        }
    }
    EXPECT_TRUE(CoverWithTiles({{10, 10, 5, 5}}, 4, 8, 0, 100, 16).empty()) << "an empty view";
}

TEST(HighlightTiles, ABoxOnTheViewIsThePixelsOfItsCornersOrUnknownBehindTheEye)
{
    using Vec3 = Wm4::Vector3<float>;
    // Row vectors: w = z, the eye at the origin looking down +z.
    Wm4::Matrix4<float> perspective = Wm4::Matrix4<float>::IDENTITY;
    // With row vectors this entry copies z into w, and clearing [3][3] drops the constant 1. The
    // point (1, 1, 2) gets w = 2 and lands at (0.5, 0.5) after the division.
    perspective[2][3] = 1.0f;
    perspective[3][3] = 0.0f;
    struct Row {
        const char* name;
        Wm4::Matrix4<float> viewProjection;
        Vec3 low;
        Vec3 high;
        // Unknown is expected where corners have a negative w, since dividing by it would mirror
        // them. A box wholly behind the eye is Unknown too, not Outside.
        BoxOnView expected;
        Rect pixels;
    };
    // On the 100 x 50 view x runs from -1 at pixel 0 to 1 at 100, and y likewise to 50 without a
    // flip. In the first row x from -0.5 to 0 gives pixels 25 to 50, both included, so the width
    // is 26; y from 12.5 to 37.5 gives rows 12 to 37, also 26. In the row in front of the eye the
    // corners at z = 2 land at -0.5 and 0.5, hence 25 to 75, a width of 51.
    const std::vector<Row> rows = {
        {"flat, inside", Wm4::Matrix4<float>::IDENTITY, Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.0f, 0.5f, 0.0f),
         BoxOnView::Shown, {25, 12, 26, 26}},
        {"cut to the view", Wm4::Matrix4<float>::IDENTITY, Vec3(0.5f, -3.0f, 0.0f), Vec3(4.0f, 0.0f, 0.0f),
         BoxOnView::Shown, {75, 0, 25, 26}},
        {"right of the view", Wm4::Matrix4<float>::IDENTITY, Vec3(1.5f, 0.0f, 0.0f), Vec3(2.0f, 0.5f, 0.0f),
         BoxOnView::Outside, {}},
        {"left of the view", Wm4::Matrix4<float>::IDENTITY, Vec3(-3.0f, 0.0f, 0.0f), Vec3(-1.5f, 0.5f, 0.0f),
         BoxOnView::Outside, {}},
        // Its far corners narrow towards the middle; the near ones hold it.
        {"in front of the eye", perspective, Vec3(-1.0f, -1.0f, 2.0f), Vec3(1.0f, 1.0f, 4.0f), BoxOnView::Shown,
         {25, 12, 51, 26}},
        {"around the eye", perspective, Vec3(-1.0f, -1.0f, -1.0f), Vec3(1.0f, 1.0f, 1.0f), BoxOnView::Unknown, {}},
        {"behind the eye", perspective, Vec3(-1.0f, -1.0f, -4.0f), Vec3(1.0f, 1.0f, -2.0f), BoxOnView::Unknown, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rect pixels;
        EXPECT_EQ(ProjectBox(row.low, row.high, row.viewProjection, 100, 50, pixels), row.expected);
        // The rectangle is compared for shown boxes only; for the other results nothing is
        // expected of it.
        if (row.expected == BoxOnView::Shown) {
            EXPECT_EQ(pixels, row.pixels) << pixels.x << ", " << pixels.y << " of " << pixels.width << " x "
                                          << pixels.height;
        }
    }
}

} // namespace
} // namespace kyd
