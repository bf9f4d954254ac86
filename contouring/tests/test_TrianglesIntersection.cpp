#include "contouring/lines/LineSegmentSet.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/occlusion/TrianglesIntersection.h"
#include "contouring/occlusion/detail/IntersectionFilters.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using ctr::BakedTriangles;
using ctr::DiscreteProjectionSpace;
using ctr::LineSegmentSet;
using ctr::TrianglesIntersection;
using ctr::test::Vec3;

namespace {

// Two triangles crossing in an X along x = 0, z = 0: A spans y in [-0.5, 0.5] there, B [-0.4, 0.6].
ox::oxPointer<ox::oxTriMesh> crossingPair()
{
    return ctr::test::makeMesh({{-0.5f, -0.5f, -0.1f},
                                {0.5f, -0.5f, 0.1f},
                                {0.0f, 0.5f, 0.0f},
                                {-0.5f, -0.4f, 0.1f},
                                {0.5f, -0.4f, -0.1f},
                                {0.0f, 0.6f, 0.0f}},
                               {0, 1, 2, 3, 4, 5}, {});
}

std::unique_ptr<LineSegmentSet> intersect(const BakedTriangles& baked, ox::oxProgressNotifierInterface* notifier)
{
    TrianglesIntersection intersection(baked);
    intersection.setProgressNotifier(notifier);
    return std::unique_ptr<LineSegmentSet>(intersection.computeIntersectionEdges());
}

// The y range of a set of segments lying on x = 0, z = 0.
std::pair<float, float> spanOnY(const LineSegmentSet& set)
{
    float lo = 9.0f, hi = -9.0f;
    for (int v = 0; v < set.getVertexBuffer()->GetVertexQuantity(); ++v) {
        const Vec3 p = set.getVertexBuffer()->Position3(v);
        EXPECT_NEAR(p[0], 0.0f, 1e-5f);
        EXPECT_NEAR(p[2], 0.0f, 1e-5f);
        lo = std::min(lo, p[1]);
        hi = std::max(hi, p[1]);
    }
    return {lo, hi};
}

} // namespace

TEST(TrianglesIntersection, CrossingTrianglesMeetAlongTheOverlapOfTheirSpans)
{
    const DiscreteProjectionSpace space;
    auto pair = crossingPair();
    const BakedTriangles baked = ctr::test::bakeMeshes(space, {pair.get()});
    const auto edges = intersect(baked, nullptr);
    ASSERT_TRUE(edges);
    ASSERT_EQ(edges->getSegmentQuantity(), 1u);
    const auto [lo, hi] = spanOnY(*edges);
    EXPECT_NEAR(lo, -0.4f, 1e-5f);
    EXPECT_NEAR(hi, 0.5f, 1e-5f);

    // A third triangle in front covers y above 0.2 on the line: only the lower part stays.
    auto front = ctr::test::makeMesh({{-0.3f, 0.2f, -0.5f}, {0.3f, 0.2f, -0.5f}, {0.0f, 0.9f, -0.5f}}, {0, 1, 2}, {});
    const BakedTriangles covered = ctr::test::bakeMeshes(space, {pair.get(), front.get()});
    const auto visible = intersect(covered, nullptr);
    ASSERT_TRUE(visible);
    ASSERT_EQ(visible->getSegmentQuantity(), 1u);
    const auto [vlo, vhi] = spanOnY(*visible);
    EXPECT_NEAR(vlo, -0.4f, 1e-5f);
    EXPECT_NEAR(vhi, 0.2f, 1e-5f);

    // Wholly behind a front triangle: nothing visible.
    auto wall = ctr::test::makeMesh({{-0.9f, -0.9f, -0.5f}, {0.9f, -0.9f, -0.5f}, {0.0f, 0.9f, -0.5f}}, {0, 1, 2}, {});
    EXPECT_FALSE(intersect(ctr::test::bakeMeshes(space, {pair.get(), wall.get()}), nullptr));
}

TEST(TrianglesIntersection, TouchingParallelAndApartTrianglesGiveNothing)
{
    const DiscreteProjectionSpace space;
    struct Row {
        const char* name;
        std::vector<Vec3> positions;
    };
    const Row rows[] = {
        {"coplanar and overlapping",
         {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {-0.4f, -0.4f, 0}, {0.6f, -0.4f, 0}, {0.1f, 0.6f, 0}}},
        {"parallel",
         {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {-0.4f, -0.4f, 0.2f}, {0.6f, -0.4f, 0.2f}, {0.1f, 0.6f, 0.2f}}},
        {"touching the other's plane with a vertex",
         {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {0, 0, 0}, {0.3f, -0.2f, 0.4f}, {0.2f, 0.3f, 0.5f}}},
        {"spans along the common line apart",
         {{-0.5f, -0.5f, -0.1f}, {0.5f, -0.5f, 0.1f}, {0, -0.2f, 0}, {-0.5f, 0.1f, 0.1f}, {0.5f, 0.1f, -0.1f}, {0, 0.6f, 0}}},
    };
    for (const Row& row : rows) {
        auto mesh = ctr::test::makeMesh(row.positions, {0, 1, 2, 3, 4, 5}, {});
        EXPECT_FALSE(intersect(ctr::test::bakeMeshes(space, {mesh.get()}), nullptr)) << row.name;
    }
    EXPECT_FALSE(intersect(ctr::test::bakeMeshes(space, {}), nullptr)) << "no triangles";
}

TEST(TrianglesIntersection, CancellationAtEachPollGivesNull)
{
    const DiscreteProjectionSpace space;
    auto pair = crossingPair();
    const BakedTriangles baked = ctr::test::bakeMeshes(space, {pair.get()});
    ctr::test::CancellingNotifier counting(0);
    ASSERT_TRUE(intersect(baked, &counting));
    // Each of the two loops polls before and after its only chunk.
    ASSERT_EQ(counting.calls(), 4u);
    for (uint32_t poll = 1; poll <= counting.calls(); ++poll) {
        ctr::test::CancellingNotifier cancelling(poll);
        EXPECT_FALSE(intersect(baked, &cancelling)) << "cancelled at poll " << poll;
    }
}

namespace {

// Vertex positions of a set in buffer order (empty for null).
std::vector<Vec3> pointsOf(const LineSegmentSet* set)
{
    std::vector<Vec3> points;
    if (set && set->getVertexBuffer())
        for (int v = 0; v < set->getVertexBuffer()->GetVertexQuantity(); ++v)
            points.push_back(set->getVertexBuffer()->Position3(v));
    return points;
}

// The intersection lines with the double filters on and off.
std::pair<std::vector<Vec3>, std::vector<Vec3>> filteredAndExact(const BakedTriangles& baked)
{
    const auto filtered = intersect(baked, nullptr);
    ctr::impl::setIntersectionFloatFilters(false);
    const auto exact = intersect(baked, nullptr);
    ctr::impl::setIntersectionFloatFilters(true);
    return {pointsOf(filtered.get()), pointsOf(exact.get())};
}

} // namespace

// The filters may only settle what the exact predicates settle the same way.
// Coarse grids put many crossings within a step or two of each other, where a
// bound that is too tight would drop or keep a segment the exact path does not.
TEST(TrianglesIntersection, DoubleFiltersDrawTheSameLinesAsTheExactPath)
{
    struct Row {
        uint32_t bitsXY;
        uint32_t bitsZ;
        float size;
    };
    const Row rows[] = {{6, 5, 0.4f}, {8, 6, 0.3f}, {10, 8, 0.2f}, {20, 19, 0.2f}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    size_t drawn = 0;
    for (const Row& row : rows) {
        DiscreteProjectionSpace space = ctr::test::orthographicSpace(20.0f, 30.0f, 1.0f, 1.0f);
        ASSERT_TRUE(space.setVoxelBitSize(row.bitsXY, row.bitsZ));
        for (int scene = 0; scene < 6; ++scene) {
            std::vector<Vec3> positions;
            std::vector<int> triangles;
            for (int t = 0; t < 150; ++t) {
                const Vec3 centre(unit(random) * 0.8f, unit(random) * 0.8f, unit(random) * 0.8f);
                for (int k = 0; k < 3; ++k) {
                    triangles.push_back(int(positions.size()));
                    positions.push_back(centre + Vec3(unit(random), unit(random), unit(random)) * row.size);
                }
            }
            auto soup = ctr::test::makeMesh(positions, triangles, {});
            const BakedTriangles baked = ctr::test::bakeMeshes(space, {soup.get()});
            const auto [filtered, exact] = filteredAndExact(baked);
            ASSERT_EQ(filtered.size(), exact.size()) << row.bitsXY << " bits, scene " << scene;
            for (size_t k = 0; k < exact.size(); ++k)
                ASSERT_EQ(filtered[k], exact[k]) << row.bitsXY << " bits, scene " << scene << ", point " << k;
            drawn += exact.size();
        }
    }
    // The soups must actually cut through each other, partly hidden.
    EXPECT_GT(drawn, 1000u);
}
