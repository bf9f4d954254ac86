// The geometry behind the cut-plane handles: one polygon pass against a
// plane and the 2D line/box query of the guide lines, each against a
// double-precision reference.

#include "viewer/cutplanes/CutPlaneHandleGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kyd::test {
namespace {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;

struct HandlePoint {
    double x, y, z;
};

// Walks the edges from previous to current corner, starting with the closing edge, and keeps
// corners whose plane value is above zero. A corner exactly on the plane counts as out.
std::vector<HandlePoint> referenceClip(const std::vector<Vec3>& corners, const Vec4& plane)
{
    auto value = [&](const Vec3& p) {
        return double(plane[0]) * p.X() + double(plane[1]) * p.Y() + double(plane[2]) * p.Z() + double(plane[3]);
    };
    std::vector<HandlePoint> out;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3& p = corners[(i + corners.size() - 1) % corners.size()];
        const Vec3& c = corners[i];
        const double vp = value(p);
        const double vc = value(c);
        if ((vc > 0.0) != (vp > 0.0)) {
            // One value is above zero and the other is not, so the divisor is never zero. For "one
            // corner out", the values 1.5 and -0.5 give t = 0.75, the point (0, 0.5, 1).
            const double t = vp / (vp - vc);
            out.push_back({p.X() + t * (c.X() - p.X()), p.Y() + t * (c.Y() - p.Y()), p.Z() + t * (c.Z() - p.Z())});
        }
        // Added after the crossing, so the output keeps the polygon's winding.
        if (vc > 0.0)
            out.push_back({c.X(), c.Y(), c.Z()});
    }
    return out;
}

TEST(CutPlaneHandleGeometry, PolygonPassMatchesADoublePrecisionReference)
{
    const std::vector<Vec3> square = {Vec3(0, 1, 1), Vec3(0, 1, -1), Vec3(0, -1, -1), Vec3(0, -1, 1)};
    struct Row {
        const char* name;
        Vec4 plane;
        size_t count;
    };
    // In "through a corner, the rest in" the corner on the plane is out, but both its edges cross
    // there (t = 1, then t = 0). It is listed twice, which makes 3 + 2 = 5.
    const Row rows[] = {
        {"all in", Vec4(0, 1, 0, 2), 4},
        {"all out", Vec4(0, -1, 0, -2), 0},
        {"one corner out", Vec4(0, -1, -1, 1.5f), 5},
        {"half out", Vec4(0, 0, 1, 0), 4},
        {"through a corner, the rest in", Vec4(0, 1, 1, 2), 5},
        {"through a corner, the rest out", Vec4(0, -1, -1, -2), 0},
        {"through two corners", Vec4(0, 1, 0, -1), 0},
        {"oblique", Vec4(0.3f, 0.7f, -0.4f, 0.25f), 4},
    };
    for (const Row& row : rows) {
        std::array<Vec3, kHandleMaxCorners> out{};
        const int count = clipPolygonByPlane(square.data(), int(square.size()), row.plane, out.data());
        const std::vector<HandlePoint> reference = referenceClip(square, row.plane);
        // Stops here on a mismatch, because the loop below indexes both results by the reference's
        // size.
        ASSERT_EQ(size_t(count), reference.size()) << row.name;
        // The count written in the table catches a mistake shared by both implementations.
        EXPECT_EQ(size_t(count), row.count) << row.name;
        for (size_t i = 0; i < reference.size(); ++i) {
            EXPECT_NEAR(out[i].X(), reference[i].x, 1e-6) << row.name << " corner " << i;
            EXPECT_NEAR(out[i].Y(), reference[i].y, 1e-6) << row.name << " corner " << i;
            EXPECT_NEAR(out[i].Z(), reference[i].z, 1e-6) << row.name << " corner " << i;
            const double side = double(row.plane[0]) * out[i].X() + double(row.plane[1]) * out[i].Y() +
                                double(row.plane[2]) * out[i].Z() + double(row.plane[3]);
            EXPECT_GE(side, -1e-6) << row.name << " corner " << i << " on the kept side";
        }
    }
}

// Liang-Barsky on the infinite line, in doubles.
std::optional<std::pair<HandlePoint, HandlePoint>> referenceLineBox(const Vec2& origin, const Vec2& direction,
                                                                    const Vec2& center, const Vec2& half)
{
    double t0 = -1e300;
    double t1 = 1e300;
    for (int axis = 0; axis < 2; ++axis) {
        const double o = double(origin[axis]) - double(center[axis]);
        const double d = direction[axis];
        const double e = half[axis];
        // A line parallel to this axis's sides has no crossing to divide for: it misses if it lies
        // outside them, and otherwise leaves the range as it is.
        if (d == 0.0) {
            if (std::fabs(o) > e)
                return std::nullopt;
            continue;
        }
        // For "vertical, origin outside", o = -800 and e = 300 give 500 and 1100, so the ends lie
        // at y = 0 and y = 600.
        double a = (-e - o) / d;
        double b = (e - o) / d;
        // A negative direction meets the far side first.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // The strict comparison makes a line that merely touches a corner a miss. In "misses", x
    // allows 10 to 810 and y -700 to -100, so the range is empty.
    if (!(t0 < t1))
        return std::nullopt;
    auto at = [&](double t) {
        return HandlePoint{origin.X() + t * direction.X(), origin.Y() + t * direction.Y(), 0.0};
    };
    return std::make_pair(at(t0), at(t1));
}

TEST(CutPlaneHandleGeometry, LineBoxQueryMatchesADoublePrecisionReference)
{
    // Equal centre and half size make the box run from (0, 0) to (800, 600).
    const Vec2 center(400, 300);
    const Vec2 half(400, 300);
    struct Row {
        const char* name;
        Vec2 origin;
        Vec2 direction;
        bool meets;
    };
    const Row rows[] = {
        {"horizontal through the centre", Vec2(400, 300), Vec2(1, 0), true},
        {"vertical, origin outside", Vec2(100, -500), Vec2(0, 1), true},
        {"oblique", Vec2(120, 80), Vec2(0.6f, 0.8f), true},
        {"diagonal through both corners", Vec2(0, 0), Vec2(0.8f, 0.6f), true},
        {"misses", Vec2(-10, 700), Vec2(1, 1), false},
        {"parallel outside", Vec2(0, -20), Vec2(1, 0), false},
        {"no direction", Vec2(400, 300), Vec2(0, 0), false},
    };
    for (const Row& row : rows) {
        // These start values lie outside the box, so they can't be mistaken for a real end.
        Vec2 end0(-7, -7);
        Vec2 end1(-7, -7);
        const bool meets = clipLineToBox(row.origin, row.direction, center, half, end0, end1);
        ASSERT_EQ(meets, row.meets) << row.name;
        // Without a direction the reference would skip both axes and report a hit over its huge
        // starting range, so this case is answered here.
        const auto reference = row.direction == Vec2::ZERO
                                   ? std::nullopt
                                   : referenceLineBox(row.origin, row.direction, center, half);
        ASSERT_EQ(reference.has_value(), row.meets) << row.name;
        if (!meets) {
            EXPECT_EQ(end0, Vec2(-7, -7)) << row.name << ": ends untouched";
            continue;
        }
        // The ends must also come in order along the direction. The tolerance is wider than for
        // the polygon because floats near 800 are about 6e-5 apart.
        EXPECT_NEAR(end0.X(), reference->first.x, 1e-3) << row.name;
        EXPECT_NEAR(end0.Y(), reference->first.y, 1e-3) << row.name;
        EXPECT_NEAR(end1.X(), reference->second.x, 1e-3) << row.name;
        EXPECT_NEAR(end1.Y(), reference->second.y, 1e-3) << row.name;
    }
}

} // namespace
} // namespace kyd::test
