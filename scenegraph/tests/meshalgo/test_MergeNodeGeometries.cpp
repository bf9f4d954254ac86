/*
 * Checks the fusing of nearby points and the merging of a node tree into one mesh.
 * ClusterPositions is compared with a slow pairwise reference on random clouds, then with small
 * cases at the limits of its tolerance. MergeNodeGeometries runs on a tree with nested geometry,
 * where the vertex and index counts show what was fused and what was kept.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

using ox::oxGeometry;
using ox::oxMeshUtils;
using ox::oxPointer;
using MgVec3 = Wm4::Vector3<float>;

class MergeNodeGeometriesTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Components of "closer than g" by brute force and union-find, numbered by
// their lowest point.
std::vector<int> bruteForceClusters(const std::vector<MgVec3>& points, float g)
{
    std::vector<int> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Returns the root of i and, on the way back, points the visited entries straight at it, which
    // keeps later lookups short.
    std::function<int(int)> find = [&](int i) { return parent[size_t(i)] == i ? i : parent[size_t(i)] = find(parent[size_t(i)]); };
    for (size_t a = 0; a < points.size(); ++a)
        for (size_t b = a + 1; b < points.size(); ++b) {
            const MgVec3 d = points[a] - points[b];
            const double dist2 = double(d.X()) * d.X() + double(d.Y()) * d.Y() + double(d.Z()) * d.Z();
            // Strictly less, so points exactly g apart stay separate and g = 0 joins nothing, not
            // even duplicates.
            if (dist2 < double(g) * double(g)) {
                const int ra = find(int(a)), rb = find(int(b));
                // The lower root wins, so a component's root is its lowest point and the numbers
                // given below follow first appearance. With equal roots the assignment changes
                // nothing.
                parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    std::vector<int> number(points.size(), -1), result(points.size());
    int next = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const int r = find(int(i));
        if (number[size_t(r)] < 0)
            number[size_t(r)] = next++;
        result[i] = number[size_t(r)];
    }
    return result;
}

std::vector<int> renumberedByFirstAppearance(const std::vector<int>& clusters)
{
    // Cluster numbers index this table, so they must lie between 0 and size - 1. {2, 0, 2, 1}
    // becomes {0, 1, 0, 2}.
    std::vector<int> number(clusters.size(), -1), result(clusters.size());
    int next = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        int& n = number[size_t(clusters[i])];
        if (n < 0)
            n = next++;
        result[i] = n;
    }
    return result;
}

TEST_F(MergeNodeGeometriesTest, ClustersEqualBruteForceOnSeededClouds)
{
    struct Cloud {
        const char* name;
        unsigned seed;
        int count;
        float extent;
        float tolerance;
    };
    const Cloud clouds[] = {
        {"sparse", 1u, 600, 10.0f, 0.2f},     {"dense chains", 2u, 800, 4.0f, 0.25f},
        {"very dense", 3u, 400, 1.0f, 0.3f},  {"tiny tolerance", 4u, 500, 1.0f, 1e-4f},
        {"far from origin", 5u, 500, 2.0f, 0.1f},
    };
    for (const Cloud& cloud : clouds) {
        std::mt19937 random(cloud.seed);
        std::uniform_real_distribution<float> coordinate(0.0f, cloud.extent);
        std::vector<MgVec3> points;
        // Shifts x up and y down by 1000, so large and negative coordinates are both covered.
        // Floats are about 0.00006 apart there, far finer than the tolerance of 0.1.
        const float offset = std::string(cloud.name) == "far from origin" ? 1000.0f : 0.0f;
        // The order in which the three arguments draw numbers is left to the compiler, so a seed
        // need not give the same cloud everywhere. The expected groups come from these same
        // points, so the comparison does not depend on it.
        for (int i = 0; i < cloud.count; ++i)
            points.emplace_back(coordinate(random) + offset, coordinate(random) - offset, coordinate(random));
        // Exact duplicates and pairs straddling a cell border of the unshifted grid.
        for (int i = 0; i < 20; ++i)
            points.push_back(points[size_t(i * 7)]);
        std::vector<int> clusters;
        const int count = oxMeshUtils::ClusterPositions(points, cloud.tolerance, clusters);
        const std::vector<int> expected = bruteForceClusters(points, cloud.tolerance);
        // Cluster numbers follow the representatives, not the lowest points:
        // compare the partitions, renumbered by first appearance.
        EXPECT_EQ(renumberedByFirstAppearance(clusters), expected) << cloud.name;
        // Expected numbers run from 0 without gaps, so the highest plus one is the count.
        EXPECT_EQ(count, *std::max_element(expected.begin(), expected.end()) + 1) << cloud.name;
    }
}

TEST_F(MergeNodeGeometriesTest, ToleranceIsStrictAndChainsCollapse)
{
    std::vector<int> clusters;
    // Exactly g apart: separate; just below across a cell border: fused.
    EXPECT_EQ(oxMeshUtils::ClusterPositions({MgVec3(0, 0, 0), MgVec3(0.5f, 0, 0)}, 0.5f, clusters), 2);
    // The last two points are 0.02 apart on either side of 1.0 = 20 * 0.05, so looking only inside
    // a point's own cell would miss the pair. The vector still holds the previous answer, which
    // must be replaced, not extended.
    EXPECT_EQ(oxMeshUtils::ClusterPositions({MgVec3(0, 0, 0), MgVec3(0.99f, 0, 0), MgVec3(1.01f, 0, 0)}, 0.05f,
                                            clusters),
              2);
    EXPECT_EQ(clusters, (std::vector<int>{0, 1, 1}));
    // A chain whose ends lie 4g apart.
    std::vector<MgVec3> chain;
    // Neighbours are 0.45 apart, under the tolerance of 0.5, so the links join all nine points
    // although the first and last are 3.6 apart.
    for (int i = 0; i < 9; ++i)
        chain.emplace_back(0.45f * float(i), 0.0f, 0.0f);
    EXPECT_EQ(oxMeshUtils::ClusterPositions(chain, 0.5f, clusters), 1);
    // No tolerance, no fusion, not even of equal points; nor a non-finite one.
    EXPECT_EQ(oxMeshUtils::ClusterPositions({MgVec3(1, 1, 1), MgVec3(1, 1, 1)}, 0.0f, clusters), 2);
    EXPECT_EQ(oxMeshUtils::ClusterPositions({MgVec3(1, 1, 1), MgVec3(1, 1, 1)}, INFINITY, clusters), 2);
}

TEST_F(MergeNodeGeometriesTest, TwoGeometriesSharingABorderBecomeOneMesh)
{
    using ox::test::makeTestIndices;
    using ox::test::makeTestVertices;
    // Two unit squares side by side, each as two triangles; the second with a
    // fully collapsed extra triangle near (2, 1).
    auto left = makeTestVertices({MgVec3(0, 0, 0), MgVec3(1, 0, 0), MgVec3(1, 1, 0), MgVec3(0, 1, 0)}, {});
    auto right = makeTestVertices({MgVec3(1, 0, 0), MgVec3(2, 0, 0), MgVec3(2, 1, 0), MgVec3(1, 1, 0),
                                   MgVec3(2, 1, 1e-7f)},
                                  {});
    oxPointer<ox::oxNode> root = new ox::oxNode();
    oxPointer<ox::oxNode> group = new ox::oxNode();
    root->attachChild(new oxGeometry(left, makeTestIndices({0, 1, 2, 0, 2, 3}), false, -2));
    root->attachChild(group);
    group->attachChild(new oxGeometry(right, makeTestIndices({0, 1, 2, 0, 2, 3, 2, 4, 2}), false, -2));

    // Of the 9 vertices, two on the shared border fuse with their doubles and (2, 1, 1e-7) fuses
    // with (2, 1, 0), which leaves 6. The 6 + 9 indices are all kept.
    oxPointer<oxGeometry> merged = oxMeshUtils::MergeNodeGeometries(root, 1e-6f);
    ASSERT_TRUE(merged);
    const ox::oxVertexBuffer& vb = *merged->getVertexBuffer();
    const ox::oxIndexBuffer& ib = *merged->getIndexBuffer();
    EXPECT_EQ(vb.GetVertexQuantity(), 6);
    ASSERT_EQ(ib.GetIndexQuantity(), 15);
    // The nested geometry comes second, so its extra triangle holds the last three indices.
    EXPECT_EQ(ib[12], ib[13]); // the collapsed triangle stays, degenerate
    EXPECT_EQ(ib[13], ib[14]);
    // The collapsed triangle has no direction of its own and must not disturb the normal of the
    // corner it touches; the other four triangles face +z.
    for (int i = 0; i < vb.GetVertexQuantity(); ++i)
        EXPECT_NEAR(vb.Normal3(i).Z(), 1.0f, 1e-5f) << i;

    // Merging the same tree again gives all 4 + 5 vertices, so the first merge did not shrink its
    // sources.
    oxPointer<oxGeometry> separate = oxMeshUtils::MergeNodeGeometries(root, 0.0f);
    EXPECT_EQ(separate->getVertexBuffer()->GetVertexQuantity(), 9);

    // A tree without geometry yields an empty mesh with both buffers present, not a null pointer.
    oxPointer<oxGeometry> empty = oxMeshUtils::MergeNodeGeometries(new ox::oxNode(), 1e-6f);
    EXPECT_EQ(empty->getVertexBuffer()->GetVertexQuantity(), 0);
    EXPECT_EQ(empty->getIndexBuffer()->GetIndexQuantity(), 0);
}

} // namespace
