/*
 * Bakes small scenes of boxes, quads and single triangles and checks the triangles, silhouettes,
 * hidden intervals and boxes that come out. Silhouettes arrive as one set per input mesh, in input
 * order, with null for a mesh that has none; the caller owns the sets and must pass an empty
 * vector. Most expected numbers follow from simple geometry, such as edges meeting at a corner or
 * the share of a line that a cube covers. One test compares meshes baked together with the same
 * meshes baked alone, so that no mesh can disturb its neighbours.
 */
#include "contouring/exact/IntervalTools.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/features/GeometricFeaturesGenerator.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/occlusion/BakedTriangles.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

using ctr::BakedTriangles;
using ctr::BakedVertex;
using ctr::DiscreteProjectionSpace;
using ctr::LineSegmentSet;
using ctr::test::Vec3;

namespace {

// Frees the sets at the end of a test, also when a failed ASSERT returns early. Null entries are
// harmless, since deleting null does nothing.
struct OwnedSets {
    std::vector<LineSegmentSet*> sets;
    ~OwnedSets()
    {
        for (LineSegmentSet* set : sets)
            delete set;
    }
};

// Mesh vertex pairs of a silhouette set, smaller number first.
std::set<std::pair<int, int>> pairsOf(const LineSegmentSet& set)
{
    // A std::set merges repeated pairs, so a segment reported twice shows only in the segment
    // count.
    std::set<std::pair<int, int>> pairs;
    const int* e = set.getIndexBuffer()->getData();
    for (uint32_t i = 0; i < set.getSegmentQuantity(); ++i)
        pairs.emplace(std::min(e[2 * i], e[2 * i + 1]), std::max(e[2 * i], e[2 * i + 1]));
    return pairs;
}

} // namespace

TEST(BakedTriangles, ClosedMeshSilhouetteIsItsOutline)
{
    // A cube seen from above a corner: three faces front, three back, six outline edges.
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(30.0f, 25.0f, 1.0f, 0.5f);
    auto cube = ctr::test::makeBox(Vec3(-0.3f, -0.3f, -0.3f), Vec3(0.3f, 0.3f, 0.3f));
    const BakedTriangles baked = ctr::test::bakeMeshes(space, {cube.get()});
    EXPECT_EQ(baked.getQuantity(), 12u);
    OwnedSets out;
    ASSERT_TRUE(baked.computeSilhouetteEdges(out.sets));
    ASSERT_EQ(out.sets.size(), 1u);
    ASSERT_TRUE(out.sets[0]);
    const LineSegmentSet& silhouette = *out.sets[0];
    // Of the cube's 12 edges three meet at the nearest corner and three at the farthest; the other
    // six form the outline.
    ASSERT_EQ(silhouette.getSegmentQuantity(), 6u);
    EXPECT_EQ(silhouette.getVertexBuffer(), cube->getVertexBuffer()) << "the mesh's own vertices";

    // No outline edge touches the nearest or the farthest corner.
    float nearest = 2.0f, farthest = -2.0f;
    // Smaller z is nearer. The starting values 2 and -2 lie outside the NDC range, so the first
    // corner replaces both.
    Vec3 nearCorner, farCorner;
    for (int c = 0; c < 8; ++c) {
        const Vec3 p((c & 1) ? 0.3f : -0.3f, (c & 2) ? 0.3f : -0.3f, (c & 4) ? 0.3f : -0.3f);
        const float z = (Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f) * space.getViewProjection())[2];
        if (z < nearest) {
            nearest = z;
            nearCorner = p;
        }
        if (z > farthest) {
            farthest = z;
            farCorner = p;
        }
    }
    const int* e = silhouette.getIndexBuffer()->getData();
    for (uint32_t i = 0; i < 12; ++i) {
        const Vec3 p = cube->getVertexBuffer()->Position3(e[i]);
        EXPECT_FALSE(p == nearCorner || p == farCorner) << "end " << i;
    }

    // A vector that already has an entry is refused and keeps its size.
    std::vector<LineSegmentSet*> notEmpty(1, nullptr);
    EXPECT_FALSE(baked.computeSilhouetteEdges(notEmpty));
    EXPECT_EQ(notEmpty.size(), 1u);
}

TEST(BakedTriangles, SeamsClipsAndEdgeOnTrianglesMakeNoSilhouette)
{
    const DiscreteProjectionSpace space;
    // A quad whose two triangles share their diagonal through different vertex numbers.
    auto quad = ctr::test::makeFlatMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
                                        {0, 1, 2, 0, 2, 3});
    // A triangle crossing the left border of the view.
    auto clipped = ctr::test::makeMesh({{-1.5f, -0.5f, 0.2f}, {0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.2f}}, {0, 1, 2}, {});
    // A triangle seen edge-on.
    auto edgeOn = ctr::test::makeMesh({{0, -0.5f, -0.5f}, {0, 0.5f, -0.5f}, {0, 0, 0.5f}}, {0, 1, 2}, {});
    // The null mesh still takes a slot in the results, so the clipped mesh is set 2 and the
    // edge-on one set 3. Cutting one corner off a triangle leaves four corners, hence two pieces.
    const BakedTriangles baked = ctr::test::bakeMeshes(space, {quad.get(), nullptr, clipped.get(), edgeOn.get()});
    EXPECT_EQ(baked.getQuantity(), 2u + 2u) << "the clipped triangle is a fan of two pieces";
    OwnedSets out;
    ASSERT_TRUE(baked.computeSilhouetteEdges(out.sets));
    ASSERT_EQ(out.sets.size(), 4u);
    ASSERT_TRUE(out.sets[0]);
    // The seam must be matched by position, because the flat mesh does not share vertex numbers
    // across it; otherwise the diagonal would count twice and give six segments.
    EXPECT_EQ(out.sets[0]->getSegmentQuantity(), 4u) << "no silhouette along the seam";
    EXPECT_EQ(out.sets[1], nullptr) << "null mesh";
    EXPECT_EQ(out.sets[3], nullptr) << "edge-on triangle";
    ASSERT_TRUE(out.sets[2]);
    // The whole mesh edges, and none along the border.
    EXPECT_EQ(pairsOf(*out.sets[2]), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}}));
    // The pairs above hide repeats; the count shows that the edge split between the two fan pieces
    // is not reported twice.
    EXPECT_EQ(out.sets[2]->getSegmentQuantity(), 3u);

    // An edge of a stored triangle is not hidden by it.
    std::vector<ctr::RationalInterval> hidden;
    // This segment runs along the diagonal shared by both triangles of the quad, at their own
    // depth.
    baked.computeOcclusionIntervals(space.bakeVertexNDC(Vec3(-0.5f, -0.5f, 0)),
                                    space.bakeVertexNDC(Vec3(0.5f, 0.5f, 0)), hidden);
    EXPECT_TRUE(hidden.empty());

    const BakedTriangles nothing = ctr::test::bakeMeshes(space, {});
    OwnedSets none;
    EXPECT_FALSE(nothing.computeSilhouetteEdges(none.sets));
    baked.computeOcclusionIntervals(BakedVertex{0, 0, 0}, BakedVertex{5, 5, 5}, hidden);
}

TEST(BakedTriangles, CubeBeforeAPlaneCutsThePlaneLinesWhereItCoversThem)
{
    // Looking down z: a cube in front, behind it a shallow roof whose ridge runs along y = 0.
    const DiscreteProjectionSpace space;
    auto cube = ctr::test::makeBox(Vec3(-0.3f, -0.3f, -0.5f), Vec3(0.3f, 0.3f, -0.1f));
    // Four triangles in two slopes: the ridge from vertex 0 to vertex 1 lies at depth 0.5, and the
    // slopes fall back to 0.6 at y = -0.8 and y = 0.8.
    auto roof = ctr::test::makeFlatMesh({{-0.8f, 0, 0.5f},
                                         {0.8f, 0, 0.5f},
                                         {0.8f, 0.8f, 0.6f},
                                         {-0.8f, 0.8f, 0.6f},
                                         {0.8f, -0.8f, 0.6f},
                                         {-0.8f, -0.8f, 0.6f}},
                                        {0, 1, 2, 0, 2, 3, 1, 0, 5, 1, 5, 4});
    ctr::GeometricFeaturesGenerator generator;
    generator.setProjectionSpace(space);
    generator.setSingleExportCluster({cube.get(), roof.get()}, nullptr);
    ctr::GeometricFeatures features;
    generator.computeGeometricFeatures(features, 0, true);
    ASSERT_TRUE(features.creaseEdges);
    const LineSegmentSet& creases = *features.creaseEdges;
    const int* e = creases.getIndexBuffer()->getData();
    int ridges = 0;
    for (uint32_t i = 0; i < creases.getSegmentQuantity(); ++i) {
        const Vec3 a = creases.getVertexBuffer()->Position3(e[2 * i]);
        const Vec3 b = creases.getVertexBuffer()->Position3(e[2 * i + 1]);
        // Only the ridge has y = 0 at both ends and depth 0.5; the cube's creases are passed over.
        if (!(a[1] == 0.0f && b[1] == 0.0f && a[2] == 0.5f))
            continue;
        ++ridges;
        const auto& hidden = creases.getPerSegmentOcclusionIntervals()[i];
        ASSERT_EQ(hidden.size(), 1u);
        // The cube covers x in [-0.3, 0.3] of the ridge from -0.8 to 0.8 (in either direction).
        const double s = double(hidden[0].start[0]) / double(hidden[0].start[1]);
        // Interval ends are fractions, numerator first. The ridge is 1.6 long, so the cube hides
        // it from (0.8 - 0.3) / 1.6 = 0.3125 to (0.8 + 0.3) / 1.6 = 0.6875, and the symmetry gives
        // the same numbers in either direction.
        const double t = double(hidden[0].end[0]) / double(hidden[0].end[1]);
        EXPECT_NEAR(s, 0.3125, 3e-6);
        EXPECT_NEAR(t, 0.6875, 3e-6);
    }
    // Without this count the loop would also pass if no ridge were found.
    EXPECT_EQ(ridges, 1);

    // The cube's front square is its silhouette; the square behind it is hidden throughout.
    ASSERT_TRUE(features.silhouetteEdges);
    std::unique_ptr<LineSegmentSet> visible(LineSegmentSet::BakeVisibleSegments(features.silhouetteEdges));
    ASSERT_TRUE(visible);
    const int* v = visible->getIndexBuffer()->getData();
    for (uint32_t i = 0; i < visible->getSegmentQuantity(); ++i) {
        for (int k : {v[2 * i], v[2 * i + 1]}) {
            const Vec3 p = visible->getVertexBuffer()->Position3(k);
            // Depth 0.6 belongs to the roof's outline, whose corners have x = -0.8 or 0.8. Another
            // x would mean a cut in that outline, but the cube reaches only 0.3 from the axis and
            // never covers it.
            EXPECT_TRUE(p[2] != 0.6f || std::abs(p[0]) == 0.8f) << "point " << p[0] << "," << p[1] << "," << p[2];
            EXPECT_NE(p[2], -0.1f) << "the back square of the cube is hidden";
        }
    }
}

TEST(BakedTriangles, BakedMeshAndBoxesFollowTheGrid)
{
    const DiscreteProjectionSpace space;
    auto quad = ctr::test::makeFlatMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
                                        {0, 1, 2, 0, 2, 3});
    BakedTriangles baked = ctr::test::bakeMeshes(space, {quad.get()});
    std::unique_ptr<ox::oxTriMesh> mesh(baked.computeBakedMesh());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 2);
    // One grid step at 20 bits is 2 / 1048575, about 1.9e-6, and baking may move a point by that
    // much.
    EXPECT_NEAR(mesh->getVertexBuffer()->Position3(0)[0], -0.5f, 2e-6f);
    const ox::oxBBox grid = baked.getBakedBBox(0);
    EXPECT_EQ(grid.xMin(), float(space.bakeVertexNDC(Vec3(-0.5f, -0.5f, 0)).x));
    // The root may be larger than the triangle's own box, but never smaller.
    const ox::oxBBox root = baked.getBVH().getNode(0).getBBox();
    EXPECT_LE(root.xMin(), grid.xMin());
    BakedTriangles copy = baked;
    // Clearing the source must not empty the copy made before it.
    baked.clearData();
    EXPECT_EQ(baked.getQuantity(), 0u);
    EXPECT_EQ(copy.getQuantity(), 2u);
}

TEST(BakedTriangles, MeshesBakedTogetherGiveEachMeshsOwnTrianglesInOrder)
{
    // Meshes losing triangles (edge-on, null) or gaining some (a clipped fan)
    // before others: each mesh's triangles follow the previous ones without
    // gaps, as if each were baked alone.
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(0.0f, 0.0f, 1.0f, 0.5f);
    // The first triangle lies in the plane x = 0 and is lost edge-on; the second reaches x = 0.2
    // and stays. The mesh comes both first and last, so a loss is tested before other meshes and
    // at the end.
    auto edgeOn = ctr::test::makeMesh({{0, -0.5f, -0.5f}, {0, 0.5f, -0.5f}, {0, 0, 0.5f}, {0.2f, 0, 0}},
                                      {0, 1, 2, 0, 3, 1}, {});
    auto clipped = ctr::test::makeMesh({{-1.5f, -0.5f, 0.2f}, {0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.2f}}, {0, 1, 2}, {});
    auto cube = ctr::test::makeBox(Vec3(-0.3f, -0.3f, -0.3f), Vec3(0.3f, 0.3f, 0.3f));
    const std::vector<const ox::oxTriMesh*> meshes = {edgeOn.get(), clipped.get(), nullptr, cube.get(), edgeOn.get()};
    const BakedTriangles together = ctr::test::bakeMeshes(space, meshes);

    // Runs on through all meshes while t restarts for each one, so a gap or a swapped order shows
    // up as a vertex mismatch.
    uint32_t next = 0;
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (!meshes[m])
            continue;
        const BakedTriangles alone = ctr::test::bakeMeshes(space, {meshes[m]});
        for (uint32_t t = 0; t < alone.getQuantity(); ++t, ++next) {
            ASSERT_LT(next, together.getQuantity()) << "mesh " << m;
            uint32_t a[3], b[3];
            alone.getTriangleIndices(t, a[0], a[1], a[2]);
            together.getTriangleIndices(next, b[0], b[1], b[2]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(together.getBakedVertex(b[k]), alone.getBakedVertex(a[k])) << "mesh " << m << " triangle " << t;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(together.getTriangleNormal(next)[k], alone.getTriangleNormal(t)[k]);
        }
    }
    EXPECT_EQ(next, together.getQuantity());
    // One triangle is left of each edge-on mesh, two come from the clipped fan, and the cube keeps
    // two each for its front and back squares.
    EXPECT_EQ(together.getQuantity(), 1u + 2u + 4u + 1u) << "the cube's sides are seen edge-on";

    // Every node's box holds the grid boxes of its triangles.
    const ox::oxGenericBVH& bvh = together.getBVH();
    for (int n = 0; n < bvh.getNoNodes(); ++n) {
        const ox::oxGNode& node = bvh.getNode(uint32_t(n));
        if (!node.isLeaf())
            continue;
        for (uint32_t k = 0; k < node.getNoPrimitives(); ++k) {
            const ox::oxBBox box = together.getBakedBBox(bvh.getPrimitive(node.getPrimStartIdx() + k));
            // Tests the leaf's own box, then goes straight to the root and stops there. If the
            // leaf is the root, one pass is enough.
            for (uint32_t up = uint32_t(n);; up = 0) {
                const ox::oxBBox& holder = bvh.getNode(up).getBBox();
                EXPECT_TRUE(holder.xMin() <= box.xMin() && holder.yMin() <= box.yMin() && holder.zMin() <= box.zMin() &&
                            holder.xMax() >= box.xMax() && holder.yMax() >= box.yMax() && holder.zMax() >= box.zMax())
                    << "node " << up;
                if (up == 0)
                    break;
            }
        }
    }

    // The silhouettes of the meshes baked together are those of each alone.
    OwnedSets all;
    ASSERT_TRUE(together.computeSilhouetteEdges(all.sets));
    ASSERT_EQ(all.sets.size(), meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (!meshes[m]) {
            EXPECT_EQ(all.sets[m], nullptr);
            continue;
        }
        OwnedSets one;
        const BakedTriangles alone = ctr::test::bakeMeshes(space, {meshes[m]});
        ASSERT_TRUE(alone.computeSilhouetteEdges(one.sets)) << "mesh " << m;
        // Both must be null or both set before the pairs can be compared.
        ASSERT_EQ(bool(one.sets[0]), bool(all.sets[m])) << "mesh " << m;
        if (one.sets[0]) {
            // The pairs hold the mesh's own vertex numbers, so they do not depend on which meshes
            // were baked before it.
            EXPECT_EQ(pairsOf(*all.sets[m]), pairsOf(*one.sets[0])) << "mesh " << m;
        }
    }
}
