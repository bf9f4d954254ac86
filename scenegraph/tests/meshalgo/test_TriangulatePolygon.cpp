#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace ox;
using Wm4::Vector3;

namespace {

using TriangulationTriple = std::array<int, 3>;

std::vector<TriangulationTriple> triangulationTriples(const std::vector<int>& output)
{
    std::vector<TriangulationTriple> triples;
    for (size_t i = 0; i + 2 < output.size(); i += 3)
        triples.push_back({output[i], output[i + 1], output[i + 2]});
    return triples;
}

double triangulationSignedArea(const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c)
{
    return 0.5 *
           ((double(b.X()) - a.X()) * (double(c.Y()) - a.Y()) - (double(b.Y()) - a.Y()) * (double(c.X()) - a.X()));
}

double triangulationPolygonArea(const std::vector<Vector3<float>>& points)
{
    double area = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector3<float>& a = points[i];
        const Vector3<float>& b = points[(i + 1) % points.size()];
        area += double(a.X()) * b.Y() - double(b.X()) * a.Y();
    }
    return 0.5 * area;
}

std::vector<Vector3<float>> triangulationPlanar(std::initializer_list<std::array<float, 2>> xy)
{
    std::vector<Vector3<float>> points;
    for (const auto& p : xy)
        points.emplace_back(p[0], p[1], 0.0f);
    return points;
}

std::vector<int> triangulationIota(size_t n)
{
    std::vector<int> polygon(n);
    for (size_t i = 0; i < n; ++i)
        polygon[i] = int(i);
    return polygon;
}

std::vector<Vector3<float>> triangulationPentagon(bool clockwise)
{
    std::vector<Vector3<float>> points;
    for (int k = 0; k < 5; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / 5.0 * (clockwise ? -1.0 : 1.0);
        points.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
    }
    return points;
}

// A 3m x 6 rectangle with m notches from its top edge, each touching the
// bottom edge: more corners than one bit-set word holds, area 12m.
std::vector<Vector3<float>> triangulationComb(int notches)
{
    const float width = 3.0f * float(notches);
    std::vector<Vector3<float>> points = {{0.0f, 0.0f, 0.0f}, {width, 0.0f, 0.0f}, {width, 6.0f, 0.0f}};
    for (int i = notches - 1; i >= 0; --i) {
        points.emplace_back(3.0f * float(i) + 2.5f, 6.0f, 0.0f);
        points.emplace_back(3.0f * float(i) + 1.5f, 0.0f, 0.0f);
        points.emplace_back(3.0f * float(i) + 0.5f, 6.0f, 0.0f);
    }
    points.emplace_back(0.0f, 6.0f, 0.0f);
    return points;
}

} // namespace

TEST(TriangulatePolygon, TableOfShapes)
{
    struct Row {
        const char* name;
        std::vector<Vector3<float>> points;
        bool simple;
        std::vector<TriangulationTriple> expected;
    };
    const std::vector<Row> rows = {
        {"triangle", triangulationPlanar({{0, 0}, {1, 0}, {0, 1}}), true, {{1, 2, 0}}},
        {"convex pentagon counter-clockwise", triangulationPentagon(false), true, {{0, 1, 2}, {0, 2, 3}, {3, 4, 0}}},
        {"convex pentagon clockwise", triangulationPentagon(true), true, {{0, 1, 2}, {0, 2, 3}, {3, 4, 0}}},
        {"bow-tie", triangulationPlanar({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), false, {{0, 1, 2}, {2, 3, 0}}},
        {"collinear vertex",
         triangulationPlanar({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}),
         true,
         {{1, 2, 3}, {0, 1, 3}, {3, 4, 0}}},
        {"L-shape",
         triangulationPlanar({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}),
         true,
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {4, 5, 0}}},
    };
    for (const Row& row : rows) {
        const size_t n = row.points.size();
        // Polygon entries that differ from their positions show that the
        // output names the caller's indices.
        std::vector<Vector3<float>> points(n + 10, Vector3<float>(9.0f, 9.0f, 9.0f));
        std::vector<int> polygon(n);
        for (size_t k = 0; k < n; ++k) {
            polygon[k] = int(n + 9 - k);
            points[size_t(polygon[k])] = row.points[k];
        }
        std::vector<int> output(3 * (n - 2), -1);
        EXPECT_EQ(oxMeshUtils::TriangulatePolygon(points.data(), unsigned(points.size()), polygon.data(), output.data(),
                                                  unsigned(n)),
                  row.simple)
            << "case " << row.name;
        std::vector<TriangulationTriple> expected;
        for (const TriangulationTriple& t : row.expected)
            expected.push_back({polygon[size_t(t[0])], polygon[size_t(t[1])], polygon[size_t(t[2])]});
        EXPECT_EQ(triangulationTriples(output), expected) << "case " << row.name;

        // Triangles keep the outline's winding.
        if (row.simple) {
            const double outline = triangulationPolygonArea(row.points);
            for (const TriangulationTriple& t : triangulationTriples(output))
                EXPECT_GT(triangulationSignedArea(points[size_t(t[0])], points[size_t(t[1])], points[size_t(t[2])]) *
                              outline,
                          0.0)
                    << "case " << row.name;
        }
    }
}

TEST(TriangulatePolygon, OutlinesThatWindTwiceAreSplitAndReported)
{
    std::vector<Vector3<float>> star;
    for (int k = 0; k < 5; ++k) {
        const double angle = 2.0 * std::numbers::pi * (2 * k) / 5.0;
        star.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
    }
    const std::vector<Vector3<float>> square = triangulationPlanar({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    std::vector<Vector3<float>> twice = square;
    twice.insert(twice.end(), square.begin(), square.end());
    for (const auto& points : {star, twice}) {
        const size_t n = points.size();
        const std::vector<int> polygon = triangulationIota(n);
        std::vector<int> output(3 * (n - 2), -1);
        EXPECT_FALSE(
            oxMeshUtils::TriangulatePolygon(points.data(), unsigned(n), polygon.data(), output.data(), unsigned(n)))
            << n << " corners";
        for (int index : output) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, int(n));
        }
    }
}

TEST(TriangulatePolygon, ReadsPositionsFromVertexBuffersInAnyPlane)
{
    // The L-shape tilted out of the xy plane, slightly uneven, in a buffer.
    const std::vector<Vector3<float>> flat = triangulationPlanar({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    Vector3<float> axis(1.0f, 2.0f, 3.0f);
    axis.Normalize();
    const Wm4::Matrix3<float> rotation(axis, 0.7f);
    std::vector<Vector3<float>> tilted;
    for (size_t k = 0; k < flat.size(); ++k)
        tilted.push_back(rotation * (flat[k] + Vector3<float>(0.0f, 0.0f, k % 2 ? 0.001f : -0.001f)) +
                         Vector3<float>(5.0f, -3.0f, 2.0f));
    oxPointer<oxVertexBuffer> buffer = test::makePositionBuffer(tilted);
    std::vector<int> polygon = triangulationIota(flat.size());
    std::vector<int> output(12, -1);
    EXPECT_TRUE(oxMeshUtils::TriangulatePolygon(buffer.get(), polygon.data(), output.data(), 6));
    EXPECT_EQ(triangulationTriples(output),
              (std::vector<TriangulationTriple>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {4, 5, 0}}));

    // The reader's way: the corner list itself is overwritten.
    std::vector<int> inPlace = {0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(oxMeshUtils::TriangulatePolygon(buffer.get(), inPlace.data(), inPlace.data(), 6));
    EXPECT_EQ(inPlace, output);

    // A corner without a position is fanned and reported.
    polygon[3] = 99;
    EXPECT_FALSE(oxMeshUtils::TriangulatePolygon(buffer.get(), polygon.data(), output.data(), 6));
    EXPECT_EQ(triangulationTriples(output),
              (std::vector<TriangulationTriple>{{0, 1, 2}, {0, 2, 99}, {0, 99, 4}, {0, 4, 5}}));
    EXPECT_FALSE(oxMeshUtils::TriangulatePolygon(nullptr, polygon.data(), output.data(), 6));
}

TEST(TriangulatePolygon, RandomSimplePolygonsGiveTrianglesThatCoverThemExactly)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto area3 = [](const Vector3<double>& a, const Vector3<double>& b, const Vector3<double>& c) {
        return 0.5 * (b - a).Cross(c - a).Length();
    };
    for (int trial = 0; trial < 400; ++trial) {
        // A star-shaped outline (increasing angles, random radii), in a
        // random plane for every other trial.
        const unsigned n = 3 + unsigned(random() % 150);
        std::vector<double> angles(n);
        for (double& angle : angles)
            angle = unit(random);
        std::sort(angles.begin(), angles.end());
        Vector3<float> axis(float(unit(random)) + 0.1f, float(unit(random)), float(unit(random)));
        axis.Normalize();
        const Wm4::Matrix3<float> rotation(axis, trial % 2 ? float(3.0 * unit(random)) : 0.0f);
        std::vector<Vector3<float>> points;
        for (double t : angles) {
            const double angle = 2.0 * std::numbers::pi * (t + double(points.size())) / double(n);
            const double radius = 0.2 + unit(random);
            points.push_back(rotation *
                             Vector3<float>(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0.0f));
        }
        if (trial % 4 >= 2)
            std::reverse(points.begin(), points.end());
        std::vector<Vector3<double>> exact;
        for (const Vector3<float>& p : points)
            exact.emplace_back(p.X(), p.Y(), p.Z());
        Vector3<double> normal(0.0, 0.0, 0.0);
        for (size_t i = 0; i < n; ++i)
            normal += exact[i].Cross(exact[(i + 1) % n]);
        const double outline = 0.5 * normal.Length();

        const std::vector<int> polygon = triangulationIota(n);
        std::vector<int> output(3 * (n - 2), -1);
        EXPECT_TRUE(oxMeshUtils::TriangulatePolygon(points.data(), n, polygon.data(), output.data(), n))
            << "trial " << trial;
        double covered = 0.0;
        for (const TriangulationTriple& t : triangulationTriples(output)) {
            ASSERT_TRUE(t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < int(n) && t[1] < int(n) && t[2] < int(n))
                << "trial " << trial;
            covered += area3(exact[size_t(t[0])], exact[size_t(t[1])], exact[size_t(t[2])]);
        }
        EXPECT_NEAR(covered, outline, 1e-4 * outline) << "trial " << trial << ", " << n << " corners";
    }
}

// Outlines that touch themselves without crossing: a vertex on another edge,
// or two corners at one place. Their triangles must cover exactly the outline
// (no triangle bridging the pinch, none turned against the outline).
TEST(TriangulatePolygon, SelfTouchingOutlinesAreCoveredExactly)
{
    struct Row {
        const char* name;
        std::vector<Vector3<float>> points;
        double area;
    };
    const std::vector<Row> rows = {
        {"notch touching the opposite edge",
         triangulationPlanar({{0, 0}, {6, 0}, {6, 6}, {4, 6}, {3, 0}, {2, 6}, {0, 6}}), 30.0},
        {"the same listed from the touching corner",
         triangulationPlanar({{3, 0}, {2, 6}, {0, 6}, {0, 0}, {6, 0}, {6, 6}, {4, 6}}), 30.0},
        {"the same clockwise", triangulationPlanar({{0, 6}, {2, 6}, {3, 0}, {4, 6}, {6, 6}, {6, 0}, {0, 0}}), -30.0},
        {"notch touching a corner of the opposite edge",
         triangulationPlanar({{0, 0}, {3, 0}, {6, 0}, {6, 6}, {4, 6}, {3, 0}, {2, 6}, {0, 6}}), 30.0},
        {"two notches touching one edge",
         triangulationPlanar({{0, 0}, {9, 0}, {9, 6}, {7, 6}, {6, 0}, {5, 6}, {4, 6}, {3, 0}, {2, 6}, {0, 6}}), 42.0},
        {"notch from the side touching the far edge",
         triangulationPlanar({{0, 0}, {6, 0}, {6, 2}, {0, 3}, {6, 4}, {6, 6}, {0, 6}}), 30.0},
        {"two squares sharing a corner",
         triangulationPlanar({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}), 2.0},
        {"square with a hole through a bridge",
         triangulationPlanar({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}), 12.0},
        {"comb of 30 notches touching one edge", triangulationComb(30), 360.0},
    };
    for (const Row& row : rows) {
        const size_t n = row.points.size();
        ASSERT_NEAR(triangulationPolygonArea(row.points), row.area, 1e-9) << "case " << row.name;
        const std::vector<int> polygon = triangulationIota(n);
        std::vector<int> output(3 * (n - 2), -1);
        const bool simple =
            oxMeshUtils::TriangulatePolygon(row.points.data(), unsigned(n), polygon.data(), output.data(), unsigned(n));
        double covered = 0.0;
        for (const TriangulationTriple& t : triangulationTriples(output)) {
            ASSERT_TRUE(t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < int(n) && t[1] < int(n) && t[2] < int(n))
                << "case " << row.name;
            const double area =
                triangulationSignedArea(row.points[size_t(t[0])], row.points[size_t(t[1])], row.points[size_t(t[2])]);
            EXPECT_GE(area * row.area, -1e-9) << "case " << row.name << ": a triangle turned against the outline";
            covered += std::fabs(area);
        }
        EXPECT_NEAR(covered, std::fabs(row.area), 1e-4) << "case " << row.name;
        EXPECT_TRUE(simple) << "case " << row.name << ": the outline turns once";
    }
}
