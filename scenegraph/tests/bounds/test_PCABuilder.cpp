/*
 * Checks principal axes computed from meshes in two ways: by a builder that weights triangles by
 * area, and by one that counts their corners as points. The tests feed triangles straight from
 * buffers, through a geometry, through a scene walk or from another builder. They then compare the
 * accumulated sums, or the centre, axes and values that computePCA derives from them, with shapes
 * simple enough to work out by hand. The fixture keeps the scene graph library initialised around
 * each test body.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxPCABuilder.h"
#include "scenegraph/math/oxTesselatedPCABuilder.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using PcaVec3 = Wm4::Vector3<float>;

// Axis a equals b up to sign.
void pcaSameLine(const PcaVec3& a, const PcaVec3& b, const char* what)
{
    // Both vectors must have unit length, so that the dot product is the cosine of the angle
    // between them. The absolute value is needed because the sign of a principal axis is
    // arbitrary. A tolerance of 1e-4 on the cosine lets the lines differ by about 0.014 radians.
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, 1e-4f) << what;
}

} // namespace

// Scene objects in the tests are locals held by oxPointer, so the tests let go of them before
// TearDown shuts the library down.
class PCABuilderTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

TEST_F(PCABuilderTest, RotatedBoxesGiveTheirAxes)
{
    std::mt19937 rng(1404);
    ox::oxPointer<ox::oxGeometry> box = ox::test::makeBoxGeometry(PcaVec3(3, 2, 1));
    for (int trial = 0; trial < 10; ++trial) {
        const Wm4::Matrix3<float> r = ox::test::randomRotation(rng);
        ox::oxGenericTransformation<float> placed;
        placed.SetRotate(r);
        placed.SetTranslate(PcaVec3(5, -2, 7));
        ox::oxPCABuilder builder;
        builder.addTriMesh(box->getVertexBuffer(), box->getIndexBuffer(), placed);
        PcaVec3 centre, a0, a1, a2, values;
        ASSERT_TRUE(builder.computePCA(centre, a0, a1, a2, values));
        EXPECT_NEAR((centre - PcaVec3(5, -2, 7)).Length(), 0.0f, 1e-4f);
        // Least spread first: the box's z, then y, then x.
        pcaSameLine(a0, r.GetColumn(2), "axis 0");
        pcaSameLine(a1, r.GetColumn(1), "axis 1");
        pcaSameLine(a2, r.GetColumn(0), "axis 2");
        EXPECT_LT(values[0], values[1]);
        EXPECT_LT(values[1], values[2]);

        // The same through a geometry placed in a scene.
        ox::oxPCABuilder fromScene;
        ox::oxPointer<ox::oxNode> root = new ox::oxNode();
        ox::oxPointer<ox::oxGeometry> copy = ox::test::makeBoxGeometry(PcaVec3(3, 2, 1));
        copy->editLocalTransform(true) = placed;
        root->attachChild(copy.get());
        // The placement was written to the local transform. UpdateGS carries it into the world
        // transform, so it has to run before the builder walks the tree.
        root->UpdateGS(true);
        fromScene.addSpatial(root.get(), false, false);
        EXPECT_NEAR(fromScene.getSurface(), builder.getSurface(), 1e-3);
        EXPECT_NEAR(fromScene.getSumXY(), builder.getSumXY(), 1e-2);
    }
}

TEST_F(PCABuilderTest, EmptyMergedAndFilteredBuilders)
{
    ox::oxPCABuilder empty;
    // centre starts at 9 so that the checks below can tell that a failing computePCA still
    // overwrites its outputs with defaults.
    PcaVec3 centre(9, 9, 9), a0, a1, a2, values;
    EXPECT_FALSE(empty.computePCA(centre, a0, a1, a2, values));
    EXPECT_EQ(centre, PcaVec3(0, 0, 0));
    EXPECT_EQ(a0, PcaVec3(1, 0, 0));
    EXPECT_EQ(values, PcaVec3(1, 1, 1));

    // The fourth index does not complete a triangle and must add nothing. The centroid stays at (0
    // + 2 + 0) / 3 = 2/3 in both x and y.
    ox::oxPointer<ox::oxGeometry> tri = ox::test::makeTriangleGeometry({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2, 0});
    ox::oxPCABuilder once, twice, merged;
    once.addGeometry(tri.get());
    ASSERT_TRUE(once.computePCA(centre, a0, a1, a2, values));
    EXPECT_NEAR((centre - PcaVec3(2.0f / 3, 2.0f / 3, 0)).Length(), 0.0f, 1e-5f);
    pcaSameLine(a0, PcaVec3(0, 0, 1), "normal");
    EXPECT_NEAR(values[0], 0.0f, 1e-6f);
    twice.addGeometry(tri.get());
    twice.addGeometry(tri.get());
    // Merging adds up the sums of the other builder, so merging one triangle of area 2 twice must
    // equal adding that triangle twice, a surface of 4.
    merged.addBuilder(once);
    merged.addBuilder(once);
    EXPECT_DOUBLE_EQ(merged.getSurface(), twice.getSurface());
    EXPECT_DOUBLE_EQ(merged.getSumXX(), twice.getSumXX());

    // Hidden and ignored subtrees only when asked for.
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> hidden = ox::test::makeBoxGeometry(PcaVec3(1, 1, 1));
    ox::oxPointer<ox::oxGeometry> ignored = ox::test::makeBoxGeometry(PcaVec3(1, 1, 1));
    hidden->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    ignored->forceIgnore(true, false, false);
    root->attachChild(hidden.get());
    root->attachChild(ignored.get());
    root->UpdateGS(true);
    // The box argument is a half size: extents of 1 give six faces of 2 x 2, so 24.
    const double cube = 24.0;
    // The two bits of mask run through the four flag pairs: 0 gives a surface of 0, 1 and 2 give
    // 24, and 3 gives 48.
    for (int mask = 0; mask < 4; ++mask) {
        ox::oxPCABuilder b;
        b.addSpatial(root.get(), mask & 1, mask & 2);
        EXPECT_NEAR(b.getSurface(), cube * (((mask & 1) ? 1 : 0) + ((mask & 2) ? 1 : 0)), 1e-4) << mask;
    }
}

TEST_F(PCABuilderTest, TesselatedBuilderCountsCornersEvenOfDegenerateTriangles)
{
    // A degenerate triangle adds no area but three points.
    ox::oxPointer<ox::oxGeometry> line = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    ox::oxPCABuilder area;
    ox::oxTesselatedPCABuilder points;
    area.addGeometry(line.get());
    points.addGeometry(line.get());
    EXPECT_EQ(area.getSurface(), 0.0);
    EXPECT_EQ(points.getNbPoints(), 3u);
    PcaVec3 centre, a0, a1, a2, values;
    ASSERT_TRUE(points.computePCA(centre, a0, a1, a2, values));
    EXPECT_NEAR((centre - PcaVec3(1, 0, 0)).Length(), 0.0f, 1e-6f);
    pcaSameLine(a2, PcaVec3(1, 0, 0), "spread");
    // The variance divides by the number of points, not by one less: ((0 - 1)^2 + 0 + (2 - 1)^2) /
    // 3 = 2/3.
    EXPECT_NEAR(values[2], 2.0f / 3.0f, 1e-5f);
    ox::oxTesselatedPCABuilder none;
    EXPECT_FALSE(none.computePCA(centre, a0, a1, a2, values));
    // A builder that has failed for lack of points can still be filled: 3 points merged in plus 3
    // from the mesh make 6.
    none.addBuilder(points);
    none.addTriMesh(line->getVertexBuffer(), line->getIndexBuffer(), ox::oxGenericTransformation<float>());
    EXPECT_EQ(none.getNbPoints(), 6u);
}

TEST_F(PCABuilderTest, LevelOfDetailNodesGiveOnlyTheirFinestLevelToTheAreaBuilder)
{
    // Levels of surface 24 (slot 0) and 96 (slot 1): the area builder sees the
    // first alone, the point builder both (12 triangles of 3 corners each).
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxLODNode> lod = new ox::oxLODNode();
    ox::oxPointer<ox::oxGeometry> fine = ox::test::makeBoxGeometry(PcaVec3(1, 1, 1));
    ox::oxPointer<ox::oxGeometry> coarse = ox::test::makeBoxGeometry(PcaVec3(2, 2, 2));
    lod->attachLODChild(0, fine.get());
    lod->attachLODChild(1, coarse.get());
    root->attachChild(lod.get());
    root->UpdateGS(true);
    ox::oxPCABuilder area;
    ox::oxTesselatedPCABuilder points;
    area.addSpatial(root.get(), false, false);
    points.addSpatial(root.get(), false, false);
    EXPECT_NEAR(area.getSurface(), 24.0, 1e-4);
    EXPECT_EQ(points.getNbPoints(), 72u);

    // With slot 0 emptied, no level is the finest one any more.
    ox::oxPointer<ox::oxSpatial> removed = lod->removeLODChild(0);
    root->UpdateGS(true);
    ox::oxPCABuilder none;
    // The box of surface 96 still sits in slot 1, so a sum of 0 shows that it does not move up to
    // replace the missing level.
    none.addSpatial(root.get(), false, false);
    EXPECT_EQ(none.getSurface(), 0.0);
}
