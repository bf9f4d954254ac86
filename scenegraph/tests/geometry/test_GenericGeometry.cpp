/*
 * Checks the normals, the counts and the copying of a mesh that can hold triangles, quads and quad
 * strips side by side. The normal tests build small vertex sets and read back what the factory
 * functions wrote into the shared vertex buffer; the round trip saves and loads a mesh and then
 * clones the loaded one. The scene graph is initialised and terminated around each test.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ox::oxGenericGeometry;
using ox::oxPointer;
using ox::test::makeTestIndices;
using ox::test::makeTestVertices;
using ox::test::oxTestMeshLayout;
using V3 = Wm4::Vector3<float>;

void expectNearVector(const V3& actual, const V3& expected, const char* what)
{
    EXPECT_NEAR(actual.X(), expected.X(), 1e-5f) << what;
    EXPECT_NEAR(actual.Y(), expected.Y(), 1e-5f) << what;
    EXPECT_NEAR(actual.Z(), expected.Z(), 1e-5f) << what;
}

class GenericGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

// Vertex 0 is the right angle of one face (weight pi/2, normal +Z) and a 45
// degree corner of another (weight pi/4, normal +Y); areas are equal, so an
// area weighting would give the bisector instead.
TEST_F(GenericGeometryTest, NormalsAreAngleWeighted)
{
    auto vertices =
        makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 1)}, oxTestMeshLayout{});
    oxPointer<oxGenericGeometry> mesh =
        oxGenericGeometry::NewTriangles(vertices, makeTestIndices({0, 1, 2, 0, 3, 4}), true, -2);
    // The weighted sum is pi/2 * (0, 0, 1) + pi/4 * (0, 1, 0), which points along (0, 1, 2); the
    // length of that vector is the square root of 5, hence s and 2 * s.
    const float s = 1.0f / std::sqrt(5.0f);
    expectNearVector(vertices->Normal3(0), V3(0, s, 2 * s), "shared corner");
    EXPECT_EQ(mesh->GetQuadQuantity(), 0);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 2);
    int a, b, c, d;
    EXPECT_FALSE(mesh->GetQuad(-1, a, b, c, d));
}

TEST_F(GenericGeometryTest, QuadsAndStripsAddTheirCorners)
{
    // A quad whose first two positions coincide still gives its corners a normal.
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(0, 0, 0), V3(1, 1, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<oxGenericGeometry> quad = oxGenericGeometry::NewQuads(vertices, makeTestIndices({0, 1, 2, 3}), true, -2);
    EXPECT_EQ(quad->GetQuadQuantity(), 1);
    EXPECT_EQ(quad->GetTriangleQuantity(), 0);
    // The edge from vertex 0 to vertex 1 has no length and gives no direction, so the normal has
    // to come from the other corners.
    expectNearVector(vertices->Normal3(3), V3(0, 0, 1), "normal of the degenerate quad");

    // Strips of 4 and 5 indices hold one quad each; of 3, none.
    auto grid = makeTestVertices(
        {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(1, 1, 0), V3(0, 2, 0), V3(5, 5, 5), V3(6, 5, 5), V3(7, 7, 7)},
        oxTestMeshLayout{});
    // Each two indices after the first two add a quad, and an odd one left over is ignored, like
    // the 7 in the second strip.
    oxGenericGeometry::IndexBufferList strips{makeTestIndices({0, 1, 2, 3}), makeTestIndices({2, 3, 4, 4, 7}),
                                              makeTestIndices({5, 6, 7})};
    oxPointer<oxGenericGeometry> strip = oxGenericGeometry::NewQuadStrips(grid, strips, true, -2);
    // Corners a, b, d, c are the vertices 0, 1, 3, 2, which go round the square in one direction;
    // taken as 0, 1, 2, 3 the outline would cross itself.
    expectNearVector(grid->Normal3(0), V3(0, 0, 1), "strip corners a, b, d, c");
    expectNearVector(grid->Normal3(5), V3(0, 0, 0), "strip of three indices");
}

TEST_F(GenericGeometryTest, RoundTripKeepsQuadsAndStrips)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    // The second strip is too short for a quad but must still be stored as it is, with its three
    // indices.
    oxGenericGeometry::IndexBufferList strips{makeTestIndices({0, 1, 3, 2}), makeTestIndices({0, 1, 2})};
    oxPointer<oxGenericGeometry> mesh(
        new oxGenericGeometry(vertices, makeTestIndices({0, 1, 2}), makeTestIndices({0, 1, 2, 3}), strips, true, -2));
    mesh->setOccluder(true);
    bool ok = false;
    auto loaded = ox::test::loadStreamBytes(ox::test::saveStreamBytes({mesh.get()}, ox::test::kV630, &ok), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = dynamic_cast<oxGenericGeometry*>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetQuadQuantity(), 1);
    ASSERT_EQ(back->getQuadStrips().size(), 2u);
    ASSERT_NE(back->getQuadStrips()[1], nullptr);
    EXPECT_EQ(back->getQuadStrips()[1]->GetIndexQuantity(), 3);
    EXPECT_TRUE(back->isOccluder());
    EXPECT_TRUE(back->isDiscard());

    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(back->Clone(target));
    // The smart pointer takes hold of the clone so that it is released with the test; the static
    // cast relies on Clone making an object of the same type.
    oxPointer<oxGenericGeometry> clone = static_cast<oxGenericGeometry*>(target);
    EXPECT_EQ(clone->getQuadStrips().size(), 2u);
    EXPECT_EQ(clone->GetQuadQuantity(), 1);
    EXPECT_TRUE(clone->isOccluder());
}

} // namespace
