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
#include <cstring>
#include <memory>
#include <set>
#include <utility>

using ctr::BakedTriangles;
using ctr::BakedVertex;
using ctr::DiscreteProjectionSpace;
using ctr::LineSegmentSet;
using ctr::test::Vec3;

namespace {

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
    ASSERT_EQ(silhouette.getSegmentQuantity(), 6u);
    EXPECT_EQ(silhouette.getVertexBuffer(), cube->getVertexBuffer()) << "the mesh's own vertices";

    // No outline edge touches the nearest or the farthest corner.
    float nearest = 2.0f, farthest = -2.0f;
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
    const BakedTriangles baked = ctr::test::bakeMeshes(space, {quad.get(), nullptr, clipped.get(), edgeOn.get()});
    EXPECT_EQ(baked.getQuantity(), 2u + 2u) << "the clipped triangle is a fan of two pieces";
    OwnedSets out;
    ASSERT_TRUE(baked.computeSilhouetteEdges(out.sets));
    ASSERT_EQ(out.sets.size(), 4u);
    ASSERT_TRUE(out.sets[0]);
    EXPECT_EQ(out.sets[0]->getSegmentQuantity(), 4u) << "no silhouette along the seam";
    EXPECT_EQ(out.sets[1], nullptr) << "null mesh";
    EXPECT_EQ(out.sets[3], nullptr) << "edge-on triangle";
    ASSERT_TRUE(out.sets[2]);
    // The whole mesh edges, and none along the border.
    EXPECT_EQ(pairsOf(*out.sets[2]), (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(out.sets[2]->getSegmentQuantity(), 3u);

    // An edge of a stored triangle is not hidden by it.
    std::vector<ctr::RationalInterval> hidden;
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
        if (!(a[1] == 0.0f && b[1] == 0.0f && a[2] == 0.5f))
            continue;
        ++ridges;
        const auto& hidden = creases.getPerSegmentOcclusionIntervals()[i];
        ASSERT_EQ(hidden.size(), 1u);
        // The cube covers x in [-0.3, 0.3] of the ridge from -0.8 to 0.8 (in either direction).
        const double s = double(hidden[0].start[0]) / double(hidden[0].start[1]);
        const double t = double(hidden[0].end[0]) / double(hidden[0].end[1]);
        EXPECT_NEAR(s, 0.3125, 3e-6);
        EXPECT_NEAR(t, 0.6875, 3e-6);
    }
    EXPECT_EQ(ridges, 1);

    // The cube's front square is its silhouette; the square behind it is hidden throughout.
    ASSERT_TRUE(features.silhouetteEdges);
    std::unique_ptr<LineSegmentSet> visible(LineSegmentSet::BakeVisibleSegments(features.silhouetteEdges));
    ASSERT_TRUE(visible);
    const int* v = visible->getIndexBuffer()->getData();
    for (uint32_t i = 0; i < visible->getSegmentQuantity(); ++i) {
        for (int k : {v[2 * i], v[2 * i + 1]}) {
            const Vec3 p = visible->getVertexBuffer()->Position3(k);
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
    EXPECT_NEAR(mesh->getVertexBuffer()->Position3(0)[0], -0.5f, 2e-6f);
    const ox::oxBBox grid = baked.getBakedBBox(0);
    EXPECT_EQ(grid.xMin(), float(space.bakeVertexNDC(Vec3(-0.5f, -0.5f, 0)).x));
    const ox::oxBBox root = baked.getBVH().getNode(0).getBBox();
    EXPECT_LE(root.xMin(), grid.xMin());
    BakedTriangles copy = baked;
    baked.clearData();
    EXPECT_EQ(baked.getQuantity(), 0u);
    EXPECT_EQ(copy.getQuantity(), 2u);
}

namespace {

// Wavy height fields over an n x n grid, side by side: half with shared
// vertices (smooth normals), half flat-shaded (seams on every edge), and every
// smooth one's vertices shared with a second mesh.
std::vector<ox::oxPointer<ox::oxTriMesh>> wavyFields(int count, int n)
{
    std::vector<ox::oxPointer<ox::oxTriMesh>> meshes;
    for (int m = 0; m < count; ++m) {
        std::vector<Vec3> positions, normals;
        std::vector<int> triangles;
        const float x0 = 1.1f * float(m % 8) - 4.4f, y0 = 1.1f * float(m / 8) - 2.8f;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float u = float(i) / float(n), v = float(j) / float(n);
                const float a = 6.0f + float(m % 3), b = 5.0f + float(m % 4);
                const float z = 0.15f * std::sin(a * u) * std::cos(b * v);
                Vec3 normal(-0.15f * a * std::cos(a * u) * std::cos(b * v), 0.15f * b * std::sin(a * u) * std::sin(b * v),
                            1.0f);
                normal.Normalize();
                positions.emplace_back(x0 + u, y0 + v, z);
                normals.push_back(normal);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int k = j * (n + 1) + i;
                triangles.insert(triangles.end(), {k, k + 1, k + n + 2, k, k + n + 2, k + n + 1});
            }
        if (m % 2 == 0) {
            meshes.push_back(ctr::test::makeMesh(positions, triangles, normals));
            continue;
        }
        std::vector<Vec3> corners;
        std::vector<int> own;
        for (int index : triangles) {
            own.push_back(int(corners.size()));
            corners.push_back(positions[size_t(index)]);
        }
        meshes.push_back(ctr::test::makeFlatMesh(corners, own));
        // A second mesh over the previous one's vertex buffer: sets made for
        // both hold that buffer at once.
        const ox::oxTriMesh& smooth = *meshes[meshes.size() - 2];
        meshes.push_back(new ox::oxTriMesh(smooth.getVertexBuffer(), smooth.getIndexBuffer(), false, -2));
    }
    return meshes;
}

bool sameSegments(const LineSegmentSet* a, const LineSegmentSet* b)
{
    if (!a || !b)
        return a == b;
    if (a->getSegmentQuantity() != b->getSegmentQuantity())
        return false;
    const int* ea = a->getIndexBuffer()->getData();
    const int* eb = b->getIndexBuffer()->getData();
    for (uint32_t i = 0; i < 2 * a->getSegmentQuantity(); ++i) {
        const Vec3 pa = a->getWorldTransform().ApplyForward(a->getVertexBuffer()->Position3(ea[i]), true);
        const Vec3 pb = b->getWorldTransform().ApplyForward(b->getVertexBuffer()->Position3(eb[i]), true);
        if (std::memcmp(&pa, &pb, sizeof(pa)) != 0)
            return false;
    }
    return true;
}

} // namespace

// A view large enough to be split over helper threads gives every mesh the
// very segments, in the same order, as the mesh alone on the calling thread.
TEST(BakedTriangles, LargeViewsGiveEachMeshItsOwnLines)
{
    const std::vector<ox::oxPointer<ox::oxTriMesh>> fields = wavyFields(30, 60); // 45 meshes, 324k triangles
    std::vector<const ox::oxTriMesh*> meshes;
    for (const auto& mesh : fields)
        meshes.push_back(mesh.get());
    const DiscreteProjectionSpace space = ctr::test::orthographicSpace(20.0f, 60.0f, 0.18f, 0.15f);

    const BakedTriangles all = ctr::test::bakeMeshes(space, meshes);
    ASSERT_GT(all.getQuantity(), 250000u) << "enough to bring in helper threads";
    OwnedSets together;
    ASSERT_TRUE(all.computeSilhouetteEdges(together.sets));
    ASSERT_EQ(together.sets.size(), meshes.size());
    for (size_t k = 0; k < meshes.size(); ++k) {
        const BakedTriangles alone = ctr::test::bakeMeshes(space, {meshes[k]});
        OwnedSets single;
        ASSERT_TRUE(alone.computeSilhouetteEdges(single.sets)) << "mesh " << k << " baked " << alone.getQuantity();
        ASSERT_TRUE(together.sets[k]) << "mesh " << k;
        EXPECT_TRUE(sameSegments(together.sets[k], single.sets[0])) << "silhouette of mesh " << k;
    }

    // The generator stops right after its creases when asked to cancel at its first poll.
    ctr::GeometricFeaturesGenerator generator;
    generator.setProjectionSpace(space);
    generator.setSingleExportCluster(meshes, nullptr);
    ctr::test::CancellingNotifier cancel(1);
    generator.setProgressNotifier(&cancel);
    ctr::GeometricFeatures features;
    generator.computeGeometricFeatures(features, 0, false);
    OwnedSets perMesh;
    for (const ox::oxTriMesh* mesh : meshes)
        perMesh.sets.push_back(LineSegmentSet::GetCreaseEdgesFromMesh(mesh, nullptr, 5.0f, false));
    std::unique_ptr<LineSegmentSet> expected(LineSegmentSet::FuseLineSegmentSets(perMesh.sets));
    ASSERT_TRUE(expected);
    EXPECT_GT(expected->getSegmentQuantity(), 40000u) << "the flat-shaded fields crease inside too";
    EXPECT_TRUE(sameSegments(features.creaseEdges.get(), expected.get()));
    EXPECT_FALSE(features.silhouetteEdges) << "cancelled before the silhouettes";
}
