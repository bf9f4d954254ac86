#include "contouring/lines/LineSegmentSet.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/occlusion/TrianglesIntersection.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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
