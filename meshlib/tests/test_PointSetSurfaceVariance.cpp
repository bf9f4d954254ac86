/*
 * Checks which boxes around sampled surfaces are reported as having high variance. Small
 * generators build oriented point sets (a flat sheet, a roof, a thin plate, a patch of exact size,
 * a sheet with some flipped normals), and a table pairs each with a box and an expected answer.
 * The loop wraps every set in a prepared query, builds a surface on it and asks about the box.
 * Several rows come in pairs that differ in one thing, so a changed threshold shows up as one
 * failing row.
 */
#include "meshlib/pointset/oxAPSSSurface.h"
#include "meshlib/tests/oxPointSetSurfaceSamples.h"

#include "addons/box/oxBBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ox {
namespace {

using Vec3 = Wm4::Vector3<float>;

// A grid over x, y in [-1, 1] with spacing 0.05 on the surface z = f(x),
// normals from n(x).
template <class Height, class Normal>
test::OrientedPoints varianceSheet(Height&& height, Normal&& normal)
{
    test::OrientedPoints points;
    for (int j = 0; j <= 40; ++j)
        for (int i = 0; i <= 40; ++i) {
            // Computed from the index rather than by adding 0.05 repeatedly, so rounding does not
            // build up; i = 20 gives the middle column at x = 0. The full sheet has 41 * 41 = 1681
            // points.
            const float x = -1.0f + 0.05f * float(i), y = -1.0f + 0.05f * float(j);
            points.push_back({Vec3(x, y, height(x)), normal(x)});
        }
    return points;
}

test::OrientedPoints varianceFlat()
{
    return varianceSheet([](float) { return 0.0f; }, [](float) { return Vec3(0.0f, 0.0f, 1.0f); });
}

// Two planes falling away from a ridge along x = 0. Points on the ridge itself take the right-hand
// normal, because the test is x < 0.
test::OrientedPoints varianceRoof()
{
    const float h = std::sqrt(0.5f);
    return varianceSheet([](float x) { return -std::fabs(x); },
                         [h](float x) { return x < 0.0f ? Vec3(-h, 0.0f, h) : Vec3(h, 0.0f, h); });
}

// Two parallel sheets 0.04 apart with opposite normals. They never meet, yet a box of half height
// 0.1 holds both.
test::OrientedPoints varianceThinPlate()
{
    test::OrientedPoints top = varianceSheet([](float) { return 0.02f; }, [](float) { return Vec3(0.0f, 0.0f, 1.0f); });
    const test::OrientedPoints bottom =
        varianceSheet([](float) { return -0.02f; }, [](float) { return Vec3(0.0f, 0.0f, -1.0f); });
    top.insert(top.end(), bottom.begin(), bottom.end());
    return top;
}

// `count` points of a flat grid 24 wide, all well inside a unit box.
test::OrientedPoints varianceCountedPatch(int count)
{
    test::OrientedPoints points;
    // Rows fill one after the other: 480 points are 20 full rows, and point 481 starts row 20 at y
    // = 0.2. The patch stays flat with equal normals, so only the count can change the answer.
    for (int k = 0; k < count; ++k)
        points.push_back({Vec3(0.01f * float(k % 24), 0.01f * float(k / 24), 0.0f), Vec3(0.0f, 0.0f, 1.0f)});
    return points;
}

// The flat sheet with `flipped` points facing down near the origin.
test::OrientedPoints varianceFlatWithFlipped(int flipped)
{
    test::OrientedPoints points = varianceFlat();
    // Cell centres of the sheet's 0.05 grid, so no flipped point coincides with a sheet point. The
    // table has four entries, which is the upper limit for `flipped`.
    const float at[4][2] = {{0.025f, 0.025f}, {-0.025f, 0.025f}, {0.025f, -0.025f}, {-0.025f, -0.025f}};
    for (int k = 0; k < flipped; ++k)
        points.push_back({Vec3(at[k][0], at[k][1], 0.0f), Vec3(0.0f, 0.0f, -1.0f)});
    return points;
}

TEST(PointSetSurfaceVariance, BoxesAreComplexOnlyForManyPointsOrSheetsThatDoNotMeetInside)
{
    // The limits sit between neighbouring rows: 480 against 481 points, three against four flipped
    // ones. The roof is accepted while its ridge runs through the box, but not when the box starts
    // at x = 0.05 and leaves the ridge outside.
    const struct {
        std::string name;
        test::OrientedPoints points;
        Vec3 low, high;
        bool expected;
    } rows[] = {
        {"a box without points", varianceFlat(), Vec3(0.2f, 0.2f, 0.5f), Vec3(0.3f, 0.3f, 0.6f), false},
        {"a single point", {{Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)}}, Vec3(-1, -1, -1), Vec3(1, 1, 1), false},
        {"a flat patch", varianceFlat(), Vec3(-0.1f, -0.1f, -0.1f), Vec3(0.1f, 0.1f, 0.1f), false},
        {"a thin plate", varianceThinPlate(), Vec3(-0.1f, -0.1f, -0.1f), Vec3(0.1f, 0.1f, 0.1f), true},
        {"480 flat points", varianceCountedPatch(480), Vec3(-1, -1, -1), Vec3(1, 1, 1), false},
        {"481 flat points", varianceCountedPatch(481), Vec3(-1, -1, -1), Vec3(1, 1, 1), true},
        {"an edge through the box", varianceRoof(), Vec3(-0.1f, -0.1f, -0.1f), Vec3(0.1f, 0.1f, 0.1f), false},
        {"an edge beside the box", varianceRoof(), Vec3(0.05f, -0.1f, -0.3f), Vec3(0.3f, 0.1f, 0.3f), true},
        {"three flipped points", varianceFlatWithFlipped(3), Vec3(-0.05f, -0.05f, -0.05f), Vec3(0.05f, 0.05f, 0.05f),
         false},
        {"four flipped points", varianceFlatWithFlipped(4), Vec3(-0.05f, -0.05f, -0.05f), Vec3(0.05f, 0.05f, 0.05f),
         true},
    };
    for (const auto& row : rows) {
        test::PreparedSet set(row.points);
        const oxAPSSSurface surface(set.query.get());
        // Rows give corners in the coordinates of their points; toQuery takes them to those of the
        // query the surface works on.
        const oxBBox box = oxBBox::Make(set.toQuery(row.low), set.toQuery(row.high));
        EXPECT_EQ(surface.hasHighVarianceInside(box), row.expected) << "case " << row.name;
    }
}

} // namespace
} // namespace ox
