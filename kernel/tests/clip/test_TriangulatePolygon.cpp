/*
 * Feeds flat outlines to TriangulatePolygon and judges the index triples it writes. Polygon holds
 * the points in a vertex buffer with an identity index map, and triangulate fills an output vector
 * from them. The triples come back with their first two entries exchanged, so ears and signedArea
 * undo that before anything is compared. One test uses a table of small shapes, and the other two
 * use generated outlines and rest on areas: the signed sum must match the outline, and the
 * absolute sum exceeds it if ears overlap or turn the wrong way.
 */
#include "kernel/clip/clipTriangulatePolygon.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace clip::test {
namespace {

using Vec = Wm4::Vector3<float>;

// Needs at least three points. The triangle count is the unsigned difference n - 2, which wraps to
// a huge number below two points.
struct Polygon {
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    std::vector<uint32_t> indexMap;

    // Points in the z = 0 plane, projected onto (x, y).
    explicit Polygon(const std::vector<std::pair<float, float>>& points)
    {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        vertices = new ox::oxVertexBuffer(layout, int(points.size()));
        for (size_t k = 0; k < points.size(); ++k)
            vertices->Position3(int(k)) = Vec(points[k].first, points[k].second, 0.0f);
        // With the identity map, place k is vertex k, so an output index serves both as a place in
        // the outline and as a vertex number. polygonArea relies on it too, since it reads vertex
        // k directly.
        indexMap.resize(points.size());
        std::iota(indexMap.begin(), indexMap.end(), 0u);
    }
    bool triangulate(std::vector<uint32_t>& out) const
    {
        // A pentagon gives 3 * (5 - 2) = 9 slots. The fill value is no valid place, so a test can
        // tell an untouched slot from a written one.
        out.assign(3 * (indexMap.size() - 2), 0xFFFFFFFFu);
        return TriangulatePolygon(0, 1, vertices.get(), indexMap.data(), out.data(), uint32_t(indexMap.size()));
    }
    // Signed area of triangle t as written (the first two exchanged back).
    double signedArea(const std::vector<uint32_t>& out, size_t t) const
    {
        // For the triangle case the written triple is (2, 1, 0), so a, b and c are vertices 1, 2
        // and 0: (1,0), (0,1) and (0,0). The formula gives +0.5, the sign of the counterclockwise
        // outline. Reading the triple unexchanged would flip every sign.
        const Vec a = vertices->Position3(int(out[3 * t + 1])), b = vertices->Position3(int(out[3 * t])),
                  c = vertices->Position3(int(out[3 * t + 2]));
        return 0.5 * (double(b[0] - a[0]) * double(c[1] - a[1]) - double(b[1] - a[1]) * double(c[0] - a[0]));
    }
    double polygonArea() const
    {
        // Shoelace sum, positive for a counterclockwise outline and negative for a clockwise one.
        // The unit square listed clockwise sums to -2 and so has area -1. The modulo closes the
        // outline from the last point back to the first.
        double sum = 0.0;
        const size_t n = indexMap.size();
        for (size_t k = 0; k < n; ++k) {
            const Vec a = vertices->Position3(int(k)), b = vertices->Position3(int((k + 1) % n));
            sum += double(a[0]) * double(b[1]) - double(b[0]) * double(a[1]);
        }
        return 0.5 * sum;
    }
};

// Triangles before the final exchange, as place triples.
std::vector<std::vector<uint32_t>> ears(const std::vector<uint32_t>& out)
{
    std::vector<std::vector<uint32_t>> triangles;
    // Written as t + 2 < size so that an empty vector ends the loop at once; size - 2 would wrap.
    for (size_t t = 0; t + 2 < out.size(); t += 3)
        triangles.push_back({out[t + 1], out[t], out[t + 2]});
    return triangles;
}

TEST(TriangulatePolygon, AcceptsAndRefusesByShape)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> points;
        bool accepted;
        std::vector<std::vector<uint32_t>> expected; // empty: not checked
    };
    // The bridged hole is one outline of 11 points that walks the bridge (0,2)-(2,2) both ways, so
    // two places share each of those positions. Its area is 36 - 4 = 32, to be covered by 9
    // triangles. In the refused case with a touching vertex, (2,0) lies on the edge from (0,0) to
    // (4,0).
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true, {{1, 2, 0}}},
        {"convex pentagon: a fan around place 0",
         {{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}},
         true,
         {{0, 1, 2}, {0, 2, 3}, {3, 4, 0}}},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true, {}},
        {"star with crossing edges", {{0, 0}, {2, 4}, {4, 0}, {-1, 3}, {5, 3}}, false, {}},
        {"vertex inside a non-adjacent edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false, {}},
        {"square with a bridged square hole",
         {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}, {0, 2}},
         true,
         {}},
        {"points on one line: every corner an ear, no check refuses it", {{0, 0}, {1, 0}, {2, 0}}, true, {}},
    };
    for (const Case& c : cases) {
        const Polygon polygon(c.points);
        std::vector<uint32_t> out;
        // Fatal on purpose: after a wrong verdict the output may be fill values, and signedArea
        // would use them as vertex numbers.
        ASSERT_EQ(polygon.triangulate(out), c.accepted) << "case " << c.name;
        if (!c.accepted) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint32_t i) { return i == 0xFFFFFFFFu; }))
                << "case " << c.name << ": nothing written";
            continue;
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(ears(out), c.expected) << "case " << c.name;
        }
        // The ears turn like the polygon: their areas add up to its own.
        double sum = 0.0;
        // The product with the outline's area makes the check independent of direction: for the
        // clockwise square, -0.5 * -1 is positive. Zero is allowed because the collinear case
        // yields a flat triangle. The pentagon's ears are 1, 4 and 2, which add up to its area of
        // 7.
        for (size_t t = 0; t < out.size() / 3; ++t) {
            const double area = polygon.signedArea(out, t);
            EXPECT_GE(area * polygon.polygonArea(), 0.0) << "case " << c.name << " triangle " << t;
            sum += area;
        }
        EXPECT_NEAR(sum, polygon.polygonArea(), 1e-5) << "case " << c.name;
    }
}

TEST(TriangulatePolygon, RandomSimplePolygonsGiveNMinusTwoTrianglesOfTheirArea)
{
    // The fixed seed repeats the same engine sequence on each run, so the round and n in a failure
    // message are enough to find the outline again.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        // Star-shaped about the origin: one point per sector, jittered, so
        // that no gap between angles reaches pi and the outline is simple.
        const int n = 4 + int(random() % 60);
        // Jitter below 0.8 of a sector keeps the angles in increasing order and bounds the gap
        // between neighbours by 1.8 sectors. In the worst case, n = 4, that is 1.8 * 90 = 162
        // degrees, still under a half turn.
        std::uniform_real_distribution<float> jitter(0.0f, 0.8f), radius(0.2f, 5.0f);
        std::vector<std::pair<float, float>> points;
        for (int k = 0; k < n; ++k) {
            const float a = (float(k) + jitter(random)) * 6.2831853f / float(n);
            const float r = radius(random);
            points.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        // Odd rounds run clockwise, so both directions are covered. polygonArea is then negative,
        // which is why the tolerances below take its absolute value.
        if (round % 2)
            std::reverse(points.begin(), points.end());
        const Polygon polygon(points);
        std::vector<uint32_t> out;
        ASSERT_TRUE(polygon.triangulate(out)) << "round " << round << " n " << n;
        // Both sums are needed. Triangles of 12 and -2 over an outline of area 10 would pass the
        // signed sum, but their absolute sum is 14.
        double sum = 0.0, absolute = 0.0;
        for (size_t t = 0; t < out.size() / 3; ++t) {
            sum += polygon.signedArea(out, t);
            absolute += std::fabs(polygon.signedArea(out, t));
        }
        EXPECT_NEAR(sum, polygon.polygonArea(), 1e-4 * std::fabs(polygon.polygonArea())) << "round " << round;
        EXPECT_NEAR(absolute, std::fabs(polygon.polygonArea()), 1e-4 * std::fabs(polygon.polygonArea()))
            << "round " << round << ": no triangle turned the other way";
    }
}

TEST(TriangulatePolygon, LongOutlinesWithManyReflexCornersStayExact)
{
    // Hundreds of reflex corners put the ear tests on their tree of boxes:
    // a box wrongly left out lets an ear swallow a corner, and the ears then
    // overlap, which the sum of their absolute areas shows.
    std::mt19937 random(29);
    struct Shape {
        const char* name;
        int n;
        float inner; // radius of every other point, the outer being 1
        bool jitter;
    };
    // Each n is even, so outer and inner points still alternate where the outline closes. An
    // unjittered inner point is reflex when its radius is below the cosine of one step; 0.7 is far
    // below it for the gear, which gives 300 reflex corners.
    const Shape shapes[] = {
        {"gear", 600, 0.7f, false},
        {"jittered star", 1500, 0.5f, true},
        {"chord midpoints of a circle", 2000, 0.0f, false},
    };
    for (const Shape& shape : shapes) {
        // At most 0.3 of a step either way leaves neighbouring angles at least 0.4 of a step
        // apart, so the outline cannot cross itself.
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        std::vector<std::pair<float, float>> points;
        for (int k = 0; k < shape.n; ++k) {
            const float a = (float(k) + (shape.jitter ? jitter(random) : 0.0f)) * 6.2831853f / float(shape.n);
            float r = k % 2 ? shape.inner : 1.0f;
            // An inner radius of 0 is a marker in the table, not a radius to use: the real one is
            // computed here from the step.
            if (shape.inner == 0.0f) {
                // The midpoint of the chord between its neighbours: all but
                // collinear, reflex or not by rounding alone.
                const float step = 6.2831853f / float(shape.n);
                r = k % 2 ? std::cos(step) : 1.0f;
            }
            points.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        const Polygon polygon(points);
        std::vector<uint32_t> out;
        ASSERT_TRUE(polygon.triangulate(out)) << "case " << shape.name;
        double sum = 0.0, absolute = 0.0;
        for (size_t t = 0; t < out.size() / 3; ++t) {
            sum += polygon.signedArea(out, t);
            absolute += std::fabs(polygon.signedArea(out, t));
        }
        // The tolerance is relative to the area, and the signed sum is compared by size alone; the
        // absolute sum then shows whether the ears agree in direction.
        const double area = std::fabs(polygon.polygonArea());
        EXPECT_NEAR(std::fabs(sum), area, 1e-4 * area) << "case " << shape.name;
        EXPECT_NEAR(absolute, area, 1e-4 * area) << "case " << shape.name << ": no two ears overlap";
    }
}

} // namespace
} // namespace clip::test
