/*
 * Pins down how the 2D box treats its limits: what an empty box looks like, which queries count
 * the border as inside, and how boxes combine. The tests share no state; each builds its boxes
 * from literals or from unitSquare(). expectSquare compares the four bounds exactly, without
 * tolerance, so a combination has to return the very values expected. The segment test runs a
 * table of cases against the unit square, each in both directions.
 */
#include "addons/box/oxBBox2D.h"

#include <gtest/gtest.h>

#include <limits>

using ox::oxBBox2D;
using V2 = Wm4::Vector2<float>;

namespace {

oxBBox2D unitSquare()
{
    return oxBBox2D::Make(0, 0, 1, 1);
}

void expectSquare(const oxBBox2D& box, float x0, float y0, float x1, float y1, const char* name)
{
    EXPECT_EQ(box.xMin(), x0) << name;
    EXPECT_EQ(box.yMin(), y0) << name;
    EXPECT_EQ(box.xMax(), x1) << name;
    EXPECT_EQ(box.yMax(), y1) << name;
}

} // namespace

TEST(BBox2D, ConstructionAndQueries)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The default box is inverted, with its minimum at plus infinity and its maximum at minus
    // infinity. These bounds are neutral for min and max, so a first union or expand yields
    // exactly the other operand.
    expectSquare(oxBBox2D(), inf, inf, -inf, -inf, "default");
    EXPECT_TRUE(oxBBox2D().isEmpty());
    EXPECT_FALSE(oxBBox2D().overlaps(unitSquare()));
    expectSquare(oxBBox2D::RobustMake(V2(4, 1), V2(2, 3)), 2, 1, 4, 3, "robust");
    expectSquare(oxBBox2D::RobustMake(4, 1, 2, 3), 2, 1, 4, 3, "robust floats");
    // Make stores the corners as given, so x runs from 4 down to 2 and the box counts as empty.
    // RobustMake sorts each axis first.
    EXPECT_TRUE(oxBBox2D::Make(V2(4, 1), V2(2, 3)).isEmpty()) << "make keeps corners";

    const oxBBox2D point(V2(1, 2));
    EXPECT_FALSE(point.isEmpty());
    EXPECT_FALSE(point.hasExtent());
    EXPECT_TRUE(point.contains(V2(1, 2)));
    EXPECT_FALSE(point.strictlyContains(V2(1, 2)));

    const oxBBox2D box = oxBBox2D::Make(1, 2, 4, 3);
    EXPECT_EQ(box.area(), 3.0f);
    EXPECT_EQ(box.extentX(), 3.0f);
    EXPECT_EQ(box.extentY(), 1.0f);
    EXPECT_EQ(box.getCenter(), V2(2.5f, 2.5f));
    // Projection clamps each axis on its own: x 0 rises to 1 and y 5 drops to 3.
    EXPECT_EQ(box.projectOntoBBox(V2(0, 5)), V2(1, 3));
    // The two boxes share only the edge x = 1, which counts as an overlap but not as a strict one.
    EXPECT_TRUE(unitSquare().overlaps(oxBBox2D::Make(1, 0, 2, 1)));
    EXPECT_FALSE(unitSquare().strictlyOverlaps(oxBBox2D::Make(1, 0, 2, 1)));
    EXPECT_TRUE(unitSquare().strictlyOverlaps(oxBBox2D::Make(0.5f, 0.5f, 2, 1)));
}

TEST(BBox2D, CombinationsInBothForms)
{
    const oxBBox2D a = oxBBox2D::Make(0, 0, 2, 2);
    const oxBBox2D b = oxBBox2D::Make(1, -1, 3, 1);
    expectSquare(a.bboxUnion(b), 0, -1, 3, 2, "union");
    expectSquare(a.bboxIntersection(b), 1, 0, 2, 1, "intersection");
    expectSquare(oxBBox2D().bboxUnion(b), 1, -1, 3, 1, "union with empty");
    expectSquare(oxBBox2D().expand(V2(1, 2)), 1, 2, 1, 2, "empty expanded");
    // Shrinking doesn't stop at the centre: 0 + 1.5 = 1.5 and 2 - 1.5 = 0.5, so the bounds cross
    // and are kept that way.
    expectSquare(a.grow(-1.5f), 1.5f, 1.5f, 0.5f, 0.5f, "shrunk past half");
    EXPECT_TRUE(a.bboxIntersection(oxBBox2D::Make(5, 5, 6, 6)).isEmpty());
    oxBBox2D c = a;
    // Comparing addresses proves that the self forms return the box they changed, not a copy, so
    // calls can be chained.
    EXPECT_EQ(&c.selfUnion(b), &c);
    expectSquare(c, 0, -1, 3, 2, "selfUnion");
    c = a;
    EXPECT_EQ(&c.selfIntersection(b), &c);
    expectSquare(c, 1, 0, 2, 1, "selfIntersection");
    c = a;
    EXPECT_EQ(&c.selfExpand(V2(-1, 3)), &c);
    expectSquare(c, -1, 0, 2, 3, "selfExpand");
    c = a;
    EXPECT_EQ(&c.selfGrow(1), &c);
    expectSquare(c, -1, -1, 3, 3, "selfGrow");
}

TEST(BBox2D, SegmentIntersection)
{
    struct Row {
        const char* name;
        V2 p0, p1;
        bool hit;
    } rows[] = {
        {"parallel to x, crossing", V2(-1, 0.5f), V2(2, 0.5f), true},
        {"ending just before the box", V2(-1, 0.5f), V2(-0.001f, 0.5f), false},
        {"starting just after the box", V2(1.001f, 0.5f), V2(3, 0.5f), false},
        {"ending on a face", V2(-1, 0.5f), V2(0, 0.5f), true},
        {"inside", V2(0.2f, 0.2f), V2(0.8f, 0.7f), true},
        {"diagonal missing a corner", V2(0.5f, 2), V2(2, 0.6f), false},
        {"diagonal through", V2(-1, -1), V2(2, 2), true},
        {"along a face", V2(-1, 1), V2(2, 1), true},
        {"parallel, outside", V2(-1, 1.5f), V2(2, 1.5f), false},
        {"a point inside", V2(0.5f, 0.5f), V2(0.5f, 0.5f), true},
        {"a point outside", V2(1.5f, 0.5f), V2(1.5f, 0.5f), false},
    };
    for (const Row& row : rows) {
        // The diagonal that misses the corner is the row that bounding ranges alone can't decide:
        // its x and y ranges both overlap the square, yet at x = 1 the segment is still at y =
        // 1.53.
        EXPECT_EQ(unitSquare().intersectSegment(row.p0, row.p1), row.hit) << row.name;
        EXPECT_EQ(unitSquare().intersectSegment(row.p1, row.p0), row.hit) << row.name << " reversed";
    }
}
