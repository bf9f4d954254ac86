/*
 * Runs edge extraction, feature refitting and picking on small meshes and polylines whose lines,
 * arcs and corners can be worked out by hand. Meshes go through computeEdgeFeatures, hand-made
 * segments go straight to installChains; both fill an EdgeData, which is then read with getFeature
 * and, for the cube and the empty mesh, pickFeature. A feature index is a running number in the
 * low bits, plus optional high bits that ask for an end point instead of the whole feature. One
 * static camera serves the picks and screenOf repeats its projection by hand, so the two must
 * change together.
 */
#include "measure/edges/oxEdgeFeaturesData.h"
#include "measure/tests/oxMeasureTestFeatures.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <tuple>

using namespace ox::measuretest;
using ox::oxEdgeFeaturesData;

namespace {

// The extraction steps are the worker's; the tests drive them directly.
class EdgeData : public oxEdgeFeaturesData {
public:
    using oxEdgeFeaturesData::computeEdgeFeatures;
    using oxEdgeFeaturesData::installChains;
    using oxEdgeFeaturesData::setWorldInverse;
};

const float kPi = 3.14159265f;

// Looks at the origin from (0, 0, 10) down -Z; the viewport is 200 x 200 pixels over 2 x 2 units at z = 0.
ox::oxCamera& frontCamera()
{
    // Shared by the tests for the whole run; each call sets the same frame and frustum again, so a
    // change made by one test does not reach the next.
    static ox::oxCamera camera;
    camera.SetFrame(Vec3(0, 0, 10), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    camera.SetFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 1.0f, 100.0f);
    camera.updateMatrices();
    return camera;
}

// Projects p to pixels for points in front of the camera, that is with z below 10; at z = 10 the
// division has no finite result. The corner (0.5, 0.5, 0.5) gets the scale 10 / 9.5 = 1.0526 and
// lands at 100 + 50 * 1.0526 = 152.6 on both axes.
Wm4::Vector2<float> screenOf(const Vec3& p)
{
    // Near plane at distance 1 spans 0.2: at distance 10 the view spans 2 units.
    const float scale = 1.0f / (10.0f - p[2]) * 10.0f;
    return Wm4::Vector2<float>(100.0f + p[0] * 100.0f * scale, 100.0f + p[1] * 100.0f * scale);
}

// A ring of vertices at height z with radial normals, side triangles between two rings.
ox::oxPointer<ox::oxTriMesh> openCylinder(int segments, float radius)
{
    // Vertex i lies on the lower ring and vertex segments + i right above it. Neighbouring quads
    // share their vertices and there are no caps, so the two rims are the only open edges.
    std::vector<Vec3> positions, normals;
    std::vector<int> indices;
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < segments; ++i) {
            const float a = 2.0f * kPi * float(i) / float(segments);
            positions.emplace_back(radius * std::cos(a), radius * std::sin(a), float(ring));
            normals.emplace_back(std::cos(a), std::sin(a), 0.0f);
        }
    for (int i = 0; i < segments; ++i) {
        // The last quad wraps round to vertex 0; without the modulo j would be the first vertex of
        // the upper ring.
        const int j = (i + 1) % segments;
        indices.insert(indices.end(), {i, j, segments + j, i, segments + j, segments + i});
    }
    return ctr::test::makeMesh(positions, indices, normals);
}

} // namespace

TEST(EdgeFeatures, CubeGivesTwelveLinesAndPickableCorners)
{
    auto cube = box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    auto data = std::make_unique<EdgeData>();
    ASSERT_TRUE(data->computeEdgeFeatures(cube->getVertexBuffer(), cube->getIndexBuffer(), {}, nullptr, 5.0f));
    EXPECT_EQ(data->getNbLines(), 12u);
    EXPECT_EQ(data->getNbArcs(), 0u);
    // Each corner is reached from three edges, so 12 * 2 = 24 end points fold into 8 entries. The
    // set compares exact floats: a corner that came back with a rounding error would be counted
    // again.
    std::set<std::tuple<float, float, float>> ends;
    for (unsigned f = 0; f < data->getNbFeatures(); ++f) {
        for (unsigned bit : {oxEdgeFeaturesData::kStartPoint, oxEdgeFeaturesData::kEndPoint}) {
            ox::oxPointer<ox::oxSingleFeature> point(data->getFeature(f | bit));
            ASSERT_TRUE(point && point->getFeatureType() == ox::FEATURE_POINT);
            const Vec3& p = static_cast<const ox::oxPointFeature*>(point.get())->getPointData().position;
            ends.emplace(p[0], p[1], p[2]);
        }
    }
    EXPECT_EQ(ends.size(), 8u) << "24 end points on the 8 corners";

    // Exactly at the nearest corner: an end point, not the line.
    const Vec3 corner(0.5f, 0.5f, 0.5f);
    // The depth goes in as the farthest hit still accepted and comes out as the depth of the hit.
    // Infinity sets no limit; with the camera at z = 10 and the corner at z = 0.5 the result is
    // 9.5.
    float depth = std::numeric_limits<float>::infinity();
    const std::uint32_t picked = data->pickFeature(&frontCamera(), {200, 200}, screenOf(corner), {}, 5.0f, &depth);
    ASSERT_NE(picked, oxEdgeFeaturesData::kNothing);
    // Three lines meet in this corner, so the test leaves open which line and which of its ends is
    // reported.
    EXPECT_NE(picked & (oxEdgeFeaturesData::kStartPoint | oxEdgeFeaturesData::kEndPoint), 0u);
    EXPECT_NEAR(depth, 9.5f, 1e-3f);
    // Between two corners on an edge of the front face: the line itself.
    float lineDepth = std::numeric_limits<float>::infinity();
    // The middle of the edge projects to x = 100 and the corners to 47.4 and 152.6. At about 53
    // pixels they are too far away for an end point to take the pick.
    const std::uint32_t line =
        data->pickFeature(&frontCamera(), {200, 200}, screenOf({0.0f, 0.5f, 0.5f}), {}, 5.0f, &lineDepth);
    ASSERT_NE(line, oxEdgeFeaturesData::kNothing);
    EXPECT_EQ(line & ~oxEdgeFeaturesData::kFeatureMask, 0u);
    // The depth limit: nothing nearer than 1 unit from the camera.
    float limit = 1.0f;
    EXPECT_EQ(data->pickFeature(&frontCamera(), {200, 200}, screenOf(corner), {}, 5.0f, &limit),
              oxEdgeFeaturesData::kNothing);
    // A miss leaves the caller's limit as it was.
    EXPECT_EQ(limit, 1.0f);
}

TEST(EdgeFeatures, CylinderRimGivesOneFullArc)
{
    auto cylinder = openCylinder(64, 2.0f);
    auto data = std::make_unique<EdgeData>();
    ASSERT_TRUE(data->computeEdgeFeatures(cylinder->getVertexBuffer(), cylinder->getIndexBuffer(), {}, nullptr, 5.0f));
    // Neighbouring side facets differ by 360 / 64 = 5.625 degrees, more than the 5 passed in, yet
    // no lines are expected between them: they share vertices with radial normals, which makes the
    // side smooth.
    EXPECT_EQ(data->getNbLines(), 0u);
    ASSERT_EQ(data->getNbArcs(), 2u) << "one arc per rim";
    for (unsigned f = 0; f < 2; ++f) {
        ox::oxPointer<ox::oxSingleFeature> feature(data->getFeature(f));
        ASSERT_TRUE(feature && feature->getFeatureType() == ox::FEATURE_ARC_OF_CIRCLE);
        const auto& arc = static_cast<const ox::oxArcOfCircleFeature*>(feature.get())->getCircleData();
        EXPECT_NEAR(arc.angle, 360.0f, 1e-3f);
        // The expected radius is the mean of the vertex radius 2 and the distance of the chord
        // middles from the axis, 2 * cos(pi / 64) = 1.9976, which gives 1.9988.
        EXPECT_NEAR(arc.radius, 2.0f * (1.0f + std::cos(kPi / 64.0f)) / 2.0f, 2e-3f);
        // The direction of travel round a rim is not fixed, so the normal may point either way
        // along Z.
        EXPECT_NEAR(std::fabs(arc.normal[2]), 1.0f, 1e-5f);
        EXPECT_NEAR(arc.center[0], 0.0f, 1e-4f);
        unsigned first = 0, end = 0;
        data->getIndexPosition(f, first, end);
        // getIndexPosition counts in segments, and each segment takes two entries of the index
        // buffer, hence the factor 2.
        const Vec3 start = data->getLineVertexBuffer()->Position3(data->getLineIndexBuffer()->getData()[2 * first]);
        // The step along axisU uses the vertex's own distance from the centre and not arc.radius,
        // which is slightly smaller, so that only the direction is tested.
        EXPECT_LT((arc.center + arc.axisU * (start - arc.center).Length() - start).Length(), 1e-4f)
            << "axisU points to the first vertex";
    }
}

// A finely revolved cap rounded off by two facets (7.5 and 22.5 degrees from
// the cap), each band with vertices and normals of its own: every crease ring
// is a whole circle, also the one between the cap and the shallow facet, whose
// chords lean on the facet's normals by less than 1/1024 of their length.
TEST(EdgeFeatures, FinelyRevolvedCreaseRingsAreWholeCircles)
{
    constexpr int kAround = 480;
    // Tilts against the cap. Neighbouring surfaces therefore differ by 7.5 and 15 degrees, both
    // above the 5 passed to computeEdgeFeatures.
    const float tilt[2] = {7.5f * kPi / 180.0f, 22.5f * kPi / 180.0f};
    // The profile (r, z): the cap's rim, then the ends of the two facets.
    std::vector<std::pair<float, float>> profile{{1.0f, 0.0f}};
    // Each facet is 0.1 long and begins where the one before it ends, which gives the radii 1,
    // 1.0991 and 1.1915.
    for (const float a : tilt)
        profile.emplace_back(profile.back().first + 0.1f * std::cos(a), profile.back().second + 0.1f * std::sin(a));
    std::vector<Vec3> positions, normals;
    std::vector<int> indices;
    auto ringPoint = [](std::pair<float, float> rz, int k) {
        const float phi = 2.0f * kPi * float(k) / float(kAround);
        return Vec3(rz.first * std::cos(phi), rz.first * std::sin(phi), rz.second);
    };
    positions.emplace_back(0.0f, 0.0f, 0.0f);
    normals.emplace_back(0.0f, 0.0f, -1.0f);
    for (int k = 0; k < kAround; ++k) {
        positions.push_back(ringPoint(profile[0], k));
        normals.emplace_back(0.0f, 0.0f, -1.0f);
        // The later rim vertex comes first, so that the triangle faces -Z like its vertex normals.
        indices.insert(indices.end(), {0, 1 + (k + 1) % kAround, 1 + k});
    }
    // Each band adds 2 * 480 vertices, even on a ring that already exists. The copies coincide in
    // place but differ in normal and index, so the two sides of a crease can be matched by
    // position only.
    for (int band = 0; band < 2; ++band) {
        const int first = int(positions.size());
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < kAround; ++k) {
                const float phi = 2.0f * kPi * float(k) / float(kAround);
                // Side 0 takes profile[band] and side 1 profile[band + 1]. The same profile entry
                // and k give the same floats, so the rings of two neighbouring bands match
                // exactly.
                positions.push_back(ringPoint(profile[size_t(band + side)], k));
                normals.emplace_back(std::sin(tilt[band]) * std::cos(phi), std::sin(tilt[band]) * std::sin(phi),
                                     -std::cos(tilt[band]));
            }
        for (int k = 0; k < kAround; ++k) {
            // a and b lie on the inner ring, c and d on the outer one. At k = 0 the order a, b, c
            // yields the direction (sin, 0, -cos) of the tilt, the same as the vertex normals.
            const int a = first + k, b = first + (k + 1) % kAround, c = a + kAround, d = b + kAround;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    }
    auto mesh = ctr::test::makeMesh(positions, indices, normals);
    auto data = std::make_unique<EdgeData>();
    ASSERT_TRUE(data->computeEdgeFeatures(mesh->getVertexBuffer(), mesh->getIndexBuffer(), {}, nullptr, 5.0f));
    EXPECT_EQ(data->getNbLines(), 0u);
    ASSERT_EQ(data->getNbArcs(), 3u) << "the two creases and the open rim";
    std::set<float> radii;
    for (unsigned f = 0; f < data->getNbFeatures(); ++f) {
        ox::oxPointer<ox::oxSingleFeature> feature(data->getFeature(f));
        ASSERT_TRUE(feature && feature->getFeatureType() == ox::FEATURE_ARC_OF_CIRCLE);
        const auto& arc = static_cast<const ox::oxArcOfCircleFeature*>(feature.get())->getCircleData();
        EXPECT_NEAR(arc.angle, 360.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(arc.normal[2]), 1.0f, 1e-5f);
        // Rounding to thousandths absorbs float noise and the height of the chords, about 0.00002
        // at 480 segments. The set also shows that the three arcs lie on three different rings.
        radii.insert(std::round(arc.radius * 1000.0f) / 1000.0f);
    }
    EXPECT_EQ(radii, (std::set<float>{std::round(profile[0].first * 1000.0f) / 1000.0f,
                                      std::round(profile[1].first * 1000.0f) / 1000.0f,
                                      std::round(profile[2].first * 1000.0f) / 1000.0f}));
}

TEST(EdgeFeatures, ChainsAreCutByFlagAndTest)
{
    // The flag straight is given to every segment of the row, and segments counts all of them,
    // whether or not they end up in a feature.
    struct Row {
        const char* name;
        std::vector<Vec3> positions;
        bool straight;
        unsigned lines, arcs, segments;
    };
    // A polyline turning by 0.5 degrees at every vertex.
    std::vector<Vec3> bending{{0, 0, 0}};
    float heading = 0.0f;
    for (int i = 0; i < 5; ++i) {
        // The heading changes after the step, so the five segments point at 0, 0.5, 1, 1.5 and 2
        // degrees.
        bending.push_back(bending.back() + Vec3(std::cos(heading), std::sin(heading), 0.0f));
        heading += 0.5f * kPi / 180.0f;
    }
    // Without the flag no line is made. With it, a bend of 0.5 degrees is enough to cut the chain
    // at every vertex, while three collinear segments merge into one line.
    const std::vector<Row> rows = {
        {"unflagged 90 degree corner", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, 0, 0, 2},
        {"flagged polyline turning 0.5 degrees", bending, true, 5, 0, 5},
        {"flagged straight polyline", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, true, 1, 0, 3},
    };
    for (const Row& row : rows) {
        std::vector<std::uint32_t> segments;
        for (std::uint32_t i = 0; i + 1 < row.positions.size(); ++i)
            segments.insert(segments.end(), {i, i + 1});
        auto data = std::make_unique<EdgeData>();
        // There is one flag per segment, so half as many flags as indices. Success is expected
        // even for the first row, which yields no feature at all.
        ASSERT_TRUE(
            data->installChains(row.positions, segments, std::vector<bool>(segments.size() / 2, row.straight), nullptr))
            << "case " << row.name;
        EXPECT_EQ(data->getNbLines(), row.lines) << "case " << row.name;
        EXPECT_EQ(data->getNbArcs(), row.arcs) << "case " << row.name;
        EXPECT_EQ(data->getLineIndexBuffer()->GetIndexQuantity(), int(2 * row.segments))
            << "case " << row.name << ": leftovers are kept";
    }
}

TEST(EdgeFeatures, FeatureIndexBitsAndFailedRefit)
{
    // Line 0 from (0,0,0) to (2,0,0); then a planar arc chain.
    std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    std::vector<std::uint32_t> segments{0, 1, 1, 2};
    std::vector<bool> straight{true, true};
    for (int i = 0; i <= 6; ++i) {
        // Seven vertices in steps of 0.2 radians on the unit circle around (5, 0) make six
        // unflagged segments that span 1.2 radians, or 68.75 degrees.
        const float a = float(i) * 0.2f;
        positions.emplace_back(5 + std::cos(a), std::sin(a), 0.0f);
        if (i > 0) {
            // No segment is added for i = 0, so nothing joins vertex 2 of the line to vertex 3 and
            // the arc becomes a chain of its own.
            segments.insert(segments.end(), {std::uint32_t(positions.size() - 2), std::uint32_t(positions.size() - 1)});
            straight.push_back(false);
        }
    }
    auto data = std::make_unique<EdgeData>();
    ASSERT_TRUE(data->installChains(positions, segments, straight, nullptr));
    ASSERT_EQ(data->getNbLines(), 1u);
    ASSERT_EQ(data->getNbArcs(), 1u);
    EXPECT_EQ(data->getFeature(oxEdgeFeaturesData::kNothing), nullptr);
    // Lines are numbered before arcs: 0 is the line, 1 the arc, and 2 is the first number past the
    // end.
    EXPECT_EQ(data->getFeature(2), nullptr);
    // Bits 31 and 30 are both set here, which asks for both ends at once; the start point is
    // expected.
    ox::oxPointer<ox::oxSingleFeature> both(data->getFeature(0 | 0xC0000000u));
    ASSERT_TRUE(both);
    EXPECT_EQ(static_cast<const ox::oxPointFeature*>(both.get())->getPointData().position, Vec3(0, 0, 0))
        << "bit 31 wins";
    ox::oxPointer<ox::oxSingleFeature> end(data->getFeature(0 | oxEdgeFeaturesData::kEndPoint));
    EXPECT_EQ(static_cast<const ox::oxPointFeature*>(end.get())->getPointData().position, Vec3(2, 0, 0));
    ox::oxPointer<ox::oxSingleFeature> line(data->getFeature(0));
    ASSERT_TRUE(line && line->getFeatureType() == ox::FEATURE_STRAIGHT_LINE);
    EXPECT_FLOAT_EQ(static_cast<const ox::oxLineFeature*>(line.get())->getLineData().length, 2.0f);
    ox::oxPointer<ox::oxSingleFeature> arc(data->getFeature(1));
    ASSERT_TRUE(arc && arc->getFeatureType() == ox::FEATURE_ARC_OF_CIRCLE);
    EXPECT_NEAR(static_cast<const ox::oxArcOfCircleFeature*>(arc.get())->getCircleData().radius, 1.0f, 1e-3f);
    EXPECT_NEAR(static_cast<const ox::oxArcOfCircleFeature*>(arc.get())->getCircleData().angle, 1.2f * 180.0f / kPi,
                0.05f);

    // The same arc, its last vertex moved off the plane after classification: the refit fails.
    data->getLineVertexBuffer()->Position3(int(positions.size()) - 1)[2] = 0.5f;
    // getFeature fits the arc anew to the current vertices, so a valid index does not guarantee a
    // feature and callers have to handle null.
    EXPECT_EQ(data->getFeature(1), nullptr);
}

TEST(EdgeFeatures, MeshWithoutCreasesExtractsNothing)
{
    // Without triangles there is no crease edge.
    auto empty = ctr::test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    auto data = std::make_unique<EdgeData>();
    // False means that nothing was extracted. The object can still be queried and answers with a
    // count of zero, null and kNothing.
    EXPECT_FALSE(data->computeEdgeFeatures(empty->getVertexBuffer(), empty->getIndexBuffer(), {}, nullptr, 5.0f));
    EXPECT_EQ(data->getNbFeatures(), 0u);
    EXPECT_EQ(data->getFeature(0), nullptr);
    // The depth pointer may be null when the caller needs neither a limit nor the depth of the
    // hit.
    EXPECT_EQ(data->pickFeature(&frontCamera(), {200, 200}, {100, 100}, {}, 5.0f, nullptr),
              oxEdgeFeaturesData::kNothing);
    EXPECT_EQ(data->getCPUSize(), 8u + data->getBVH().getMemoryUsed());
}
