/*
 * Checks how oxLagrangePolynome samples a curve through its control points, and how adding, moving
 * and removing points affect it. The second test is one long sequence in which each step relies on
 * the points left by the one before.
 */
#include "scenegraph/math/oxLagrangePolynome.h"

#include <gtest/gtest.h>

using Pt = ox::oxLagrangePolynome::Point;

TEST(LagrangePolynomeTest, TwoPointsGiveTheRefinedLine)
{
    ox::oxLagrangePolynome curve;
    EXPECT_EQ(curve.getValue(0.3), 0.0);
    curve.initializePolynome({Pt(0, 0), Pt(1, 1)});
    const auto& q = curve.getCurve();
    // Each gap between neighbouring control points gives 1024 steps, plus one closing point: 1025
    // here, 2049 for three points.
    ASSERT_EQ(q.size(), 1025u);
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_DOUBLE_EQ(q[i].X(), q[i].Y());
        if (i > 0) {
            EXPECT_GT(q[i].X(), q[i - 1].X());
        }
    }
    EXPECT_DOUBLE_EQ(q[512].X(), 0.5);
    // Samples are not evenly spaced in X: a quarter of the way by index is 0.21875, not 0.25.
    EXPECT_DOUBLE_EQ(q[256].X(), 0.21875);
    EXPECT_DOUBLE_EQ(curve.getValue(0.5), 0.5);
    // Outside the control points' X range the nearest end value is returned.
    EXPECT_DOUBLE_EQ(curve.getValue(-3.0), 0.0);
    EXPECT_DOUBLE_EQ(curve.getValue(1.0), 1.0);
    EXPECT_DOUBLE_EQ(curve.getValue(7.0), 1.0);
}

TEST(LagrangePolynomeTest, EditingKeepsOrderAndBounds)
{
    ox::oxLagrangePolynome curve;
    curve.initializePolynome({Pt(0, 0), Pt(2, 1)});
    EXPECT_EQ(curve.addPoint(Pt(1, 5)), 1);
    EXPECT_EQ(curve.getCurve().size(), 2u * 1024 + 1);
    curve.movePoint(1, Pt(3, 0)); // past its right neighbour: stays
    EXPECT_EQ(curve.getControlPoint(1).X(), 1.0);
    curve.movePoint(1, Pt(1.5, 2));
    EXPECT_EQ(curve.getControlPoint(1).X(), 1.5);
    // An index past the last point yields an X of -1.
    EXPECT_EQ(curve.getControlPoint(3).X(), -1.0);
    curve.addPoint(Pt(3, 3));
    curve.removePoint(5); // outside: the last goes
    EXPECT_EQ(curve.getControlPointsNumber(), 3);
    EXPECT_EQ(curve.getControlPoint(2).X(), 2.0);
    curve.removePoint(0);
    curve.removePoint(0); // two left: nothing removed
    EXPECT_EQ(curve.getControlPointsNumber(), 2);
    const double before = curve.getValue(1.8);
    curve.clearPoints();
    curve.addPoint(Pt(1.8, 100)); // one point: curve kept
    EXPECT_EQ(curve.getValue(1.8), before);
    // A second point rebuilds the curve, now flat at 100 from 0 to 1.8.
    curve.addPoint(Pt(0, 100));
    EXPECT_DOUBLE_EQ(curve.getValue(1.8), 100.0);
}
