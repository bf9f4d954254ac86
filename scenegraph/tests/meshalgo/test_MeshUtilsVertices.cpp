/*
 * Checks the vertex and face helpers of oxMeshUtils on buffers small enough to verify by hand:
 * copying between layouts, comparing vertices, normals, tangents, baking a transform, and removing
 * faces. Outputs are often filled with marker values first, so that a test can tell a value that
 * was written from one that was left alone. Rejected arguments are expected to change nothing in
 * the values compared afterwards.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "platform/wm4/Wm4Sphere3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using ox::oxAttributes;
using ox::oxGeometry;
using ox::oxMeshUtils;
using ox::oxPointer;
using ox::oxVertexBuffer;
using MuVec3 = Wm4::Vector3<float>;

class MeshUtilsVerticesTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

// Writes values that rise by one over the buffer's raw storage, so neighbouring channels differ
// and a copy from the wrong offset shows. Integer channels receive float bit patterns as well,
// which is enough for comparing them before and after.
void fillMeshUtilsFloats(oxVertexBuffer& vb, float start)
{
    float* data = reinterpret_cast<float*>(vb.getDataByte());
    for (int i = 0; i < vb.GetChannelQuantityByte() / 4; ++i)
        data[i] = start + float(i);
}

TEST_F(MeshUtilsVerticesTest, CopyMapsTheChannelsBothLayoutsShare)
{
    oxAttributes wide;
    wide.SetPositionChannels(3);
    wide.SetNormalChannels(3);
    wide.SetColorChannels(0, 4);
    wide.SetColorChannels(1, 4);
    wide.SetColorChannels(2, 4);
    wide.SetTCoordChannels(0, 4);
    wide.SetUserIntChannels(0, 1);
    // Both layouts have positions, colour set 0 and texture set 0, the last with 4 floats against
    // 2. Texture set 1 and tangents exist only here; normals, colour sets 1 and 2 and the user
    // channel only in the wide layout.
    oxAttributes narrow;
    narrow.SetPositionChannels(3);
    narrow.SetColorChannels(0, 4);
    narrow.SetTCoordChannels(0, 2);
    narrow.SetTCoordChannels(1, 2);
    narrow.SetTangentChannels(3);

    oxPointer<oxVertexBuffer> source = new oxVertexBuffer(wide, 2);
    oxPointer<oxVertexBuffer> target = new oxVertexBuffer(narrow, 3);
    fillMeshUtilsFloats(*source, 1.0f);
    fillMeshUtilsFloats(*target, 100.0f);
    // Taken before the copy, as the source has neither of these channels and the copy must leave
    // them as they are.
    const float tangentBefore = target->Tangent3(2).X();
    const Wm4::Vector2<float> set1Before = target->TCoord2(1, 2);

    // The source index comes before the target index: vertex 1 of the source goes to vertex 2 of
    // the target.
    ASSERT_TRUE(oxMeshUtils::CopyVertexData(source, target, 1, 2));
    EXPECT_EQ(target->Position3(2), source->Position3(1));
    EXPECT_EQ(target->Color4(0, 2), source->Color4(0, 1));
    EXPECT_EQ(target->TCoord2(0, 2), source->TCoord2(0, 1)); // the first two of four floats
    EXPECT_EQ(target->TCoord2(1, 2), set1Before);             // absent in the source
    EXPECT_EQ(target->Tangent3(2).X(), tangentBefore);

    // Back into the wide layout: colour set 1 and the user channel keep their values.
    const Wm4::ColorRGBA color1 = source->Color4(1, 0);
    const int user = source->UserInt1(0, 0);
    // The two buffers change roles here, so source is now the one written to.
    ASSERT_TRUE(oxMeshUtils::CopyVertexData(target, source, 0, 0));
    EXPECT_EQ(source->Position3(0), target->Position3(0));
    EXPECT_EQ(source->Color4(1, 0), color1);
    EXPECT_EQ(source->UserInt1(0, 0), user);

    // Bad arguments change nothing.
    const MuVec3 kept = target->Position3(0);
    EXPECT_FALSE(oxMeshUtils::CopyVertexData(nullptr, target, 0, 0));
    EXPECT_FALSE(oxMeshUtils::CopyVertexData(source, nullptr, 0, 0));
    // The source has 2 vertices and the target 3, so 2 and 3 are the first indices past their
    // ends. A negative index is refused as well.
    EXPECT_FALSE(oxMeshUtils::CopyVertexData(source, target, 2, 0));
    EXPECT_FALSE(oxMeshUtils::CopyVertexData(source, target, 0, 3));
    EXPECT_FALSE(oxMeshUtils::CopyVertexData(source, target, -1, 0));
    EXPECT_EQ(target->Position3(0), kept);
}

TEST_F(MeshUtilsVerticesTest, SimilarityIgnoresPositionsAndNormalsAtMinusOne)
{
    auto vb = ox::test::makeTestVertices({MuVec3(0, 0, 0), MuVec3(5, 5, 5)}, ox::test::oxTestMeshLayout{true, false, 1});
    vb->Normal3(0) = MuVec3(0, 0, 1);
    vb->Normal3(1) = MuVec3(1, 0, 0);
    // The normals are at right angles, so their dot product is 0. That is below 0.5 but above -1,
    // the least that two unit vectors can reach, so a threshold of -1 takes normals out of the
    // comparison.
    EXPECT_FALSE(oxMeshUtils::VerticesHaveSimilarAttrib(vb, 0, 1, 0.5f));
    EXPECT_TRUE(oxMeshUtils::VerticesHaveSimilarAttrib(vb, 0, 1, -1.0f));
    EXPECT_TRUE(oxMeshUtils::VerticesHaveSimilarNormal(vb, 0, 1, -1.0f));
    // The pair passed at -1 just above, so this one changed coordinate decides the answer: texture
    // coordinates count even when normals do not.
    vb->TCoord2(0, 1) = Wm4::Vector2<float>(0.5f, 0.0f);
    EXPECT_FALSE(oxMeshUtils::VerticesHaveSimilarAttrib(vb, 0, 1, -1.0f));
}

TEST_F(MeshUtilsVerticesTest, NormalisationNeverLeavesFiniteRange)
{
    // The square of the smallest denormal underflows to zero in float, so such a vector has no
    // usable length and must become zero, not the result of a division by zero.
    const float tiny = std::numeric_limits<float>::denorm_min();
    for (const MuVec3& v : {MuVec3(0, 0, 0), MuVec3(tiny, 0, 0), MuVec3(tiny, tiny, tiny), MuVec3(-0.0f, 0, 0)})
        EXPECT_EQ(oxMeshUtils::NormalizedOrZero(v), MuVec3(0, 0, 0));
    // The length is 5, so the parts become 3 / 5 and 4 / 5.
    EXPECT_EQ(oxMeshUtils::NormalizedOrZero(MuVec3(0, 3, 4)), MuVec3(0, 0.6f, 0.8f));
    // Squaring the largest float overflows to infinity. The check asks for finite parts only, not
    // for unit length.
    const float huge = std::numeric_limits<float>::max();
    const MuVec3 big = oxMeshUtils::NormalizedOrZero(MuVec3(huge, huge, 0));
    EXPECT_TRUE(std::isfinite(big.X()) && std::isfinite(big.Y()));
}

TEST_F(MeshUtilsVerticesTest, RecomputedNormalsWeighCornersByAngleAndSkipDegenerateFaces)
{
    // A fan of a right-angle face and a 45-degree face around vertex 0.
    auto vb = ox::test::makeTestVertices(
        {MuVec3(0, 0, 0), MuVec3(1, 0, 0), MuVec3(0, 1, 0), MuVec3(0, 0, 1), MuVec3(2, 2, 2)}, {});
    // Starts from zero, so the normals checked below can come only from the recomputation.
    for (int i = 0; i < 5; ++i)
        vb->Normal3(i) = MuVec3(0, 0, 0);
    oxPointer<oxGeometry> mesh = new oxGeometry(vb, ox::test::makeTestIndices({0, 1, 2, 0, 3, 1, 4, 4, 4}), false, -2);
    // Face 0, 1, 2 has the normal (1, 0, 0) x (0, 1, 0) = +z, and face 0, 3, 1 has (0, 0, 1) x (1,
    // 0, 0) = +y. With equal weights they add up to (0, 1, 1), which has about 0.7071 in y and z
    // at unit length.
    oxMeshUtils::RecomputeNormals(*mesh);
    // Both corners at vertex 0 are right angles: the bisector of +z and +y.
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(vb->Normal3(0).Y(), s, 1e-5f);
    EXPECT_NEAR(vb->Normal3(0).Z(), s, 1e-5f);
    // Vertex 4 belongs only to the face that names it three times, so nothing is added and the
    // normal must stay zero instead of turning into NaN.
    EXPECT_EQ(vb->Normal3(4), MuVec3(0, 0, 0));
}

TEST_F(MeshUtilsVerticesTest, TangentSpaceFailsWithItsCodeAndLeavesUnusedVerticesZero)
{
    // Starts at a value that is none of the codes expected below, so each call has to set it.
    int error = -1;
    auto plain = ox::test::makeTestVertices({MuVec3(0, 0, 0), MuVec3(1, 0, 0), MuVec3(0, 1, 0)}, {true, false, 1});
    oxPointer<oxGeometry> noTangent = new oxGeometry(plain, ox::test::makeTestIndices({0, 1, 2}), false, -2);
    EXPECT_FALSE(oxMeshUtils::CreateTangentSpaceUsingTCoord(noTangent, 0, error));
    // This layout has normals and one texture set but no tangents, which gives code 1.
    EXPECT_EQ(error, 1);

    auto vb = ox::test::makeTestVertices({MuVec3(0, 0, 0), MuVec3(2, 0, 0), MuVec3(0, 2, 0), MuVec3(9, 9, 9)},
                                         {true, true, 1},
                                         {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}});
    for (int i = 0; i < 4; ++i) {
        vb->Normal3(i) = MuVec3(0, 0, 1);
        vb->Tangent3(i) = MuVec3(7, 7, 7);
    }
    oxPointer<oxGeometry> mesh = new oxGeometry(vb, ox::test::makeTestIndices({0, 1, 2}), false, -2);
    // Only texture set 0 exists, so asking for set 1 gives code 3, and the marker tangents must
    // survive.
    EXPECT_FALSE(oxMeshUtils::CreateTangentSpaceUsingTCoord(mesh, 1, error));
    EXPECT_EQ(error, 3);
    EXPECT_EQ(vb->Tangent3(0), MuVec3(7, 7, 7));
    // The first texture coordinate grows along +x and the second along +y, which fixes the
    // directions of tangent and bitangent. The edges are 2 long, yet the results have length 1.
    ASSERT_TRUE(oxMeshUtils::CreateTangentSpaceUsingTCoord(mesh, 0, error));
    EXPECT_EQ(error, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(vb->Tangent3(i).X(), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(vb->Bitangent3(i).Y(), 1.0f, 1e-5f) << i;
    }
    // No face uses vertex 3, so its marker is replaced by zero, not kept.
    EXPECT_EQ(vb->Tangent3(3), MuVec3(0, 0, 0));
}

TEST_F(MeshUtilsVerticesTest, BakedBufferUnderNonUniformScaleKeepsNormalsPerpendicular)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    ox::oxStandardMesh builder(layout, false, nullptr);
    oxPointer<oxGeometry> sphere = builder.Sphere(8, 12, 1);
    sphere->editLocalTransform(true).SetScale(MuVec3(1, 3, 0.5f));
    // The caller owns the returned buffer, so it goes straight into a unique_ptr. No UpdateGS
    // comes before this call, yet the scale set above must show in the result.
    std::unique_ptr<oxVertexBuffer> baked(oxMeshUtils::CreateBakedVBuffer(sphere));
    ASSERT_TRUE(baked);
    // The unit sphere's normals are its positions; on the ellipsoid with
    // semi-axes (1, 3, 0.5) the true normal at p is (x, y / 9, z / 0.25).
    const oxVertexBuffer& source = *sphere->getVertexBuffer();
    ASSERT_EQ(baked->GetVertexQuantity(), source.GetVertexQuantity());
    for (int i = 0; i < baked->GetVertexQuantity(); ++i) {
        const MuVec3 p = baked->Position3(i);
        // A sphere point (a, b, c) is baked to (a, 3b, c / 2). Its normal has to be divided by the
        // scale, giving (a, b / 3, 2c), and that is the same as (x, y / 9, z / 0.25) in baked
        // coordinates. Multiplying normals by the scale would tilt them off the surface.
        const MuVec3 expected = oxMeshUtils::NormalizedOrZero(MuVec3(p.X(), p.Y() / 9.0f, p.Z() / 0.25f));
        const MuVec3 n = baked->Normal3(i);
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(n.Dot(expected), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(source.Position3(i).Length(), 1.0f, 1e-5f) << "the mesh's own buffer stays " << i;
    }
}

TEST_F(MeshUtilsVerticesTest, RemoveFaceAndSphereAverage)
{
    auto vb = ox::test::makeTestVertices({MuVec3(0, 0, 0), MuVec3(2, 0, 0), MuVec3(0, 2, 0), MuVec3(2, 2, 0)}, {});
    oxPointer<oxGeometry> mesh = new oxGeometry(vb, ox::test::makeTestIndices({0, 1, 2, 1, 3, 2}), false, -2);
    // The mesh has faces 0 and 1, so 2 is the first invalid number. This call, the negative one
    // and the null mesh must all be ignored.
    oxMeshUtils::RemoveFace(mesh, 2);
    oxMeshUtils::RemoveFace(mesh, -1);
    oxMeshUtils::RemoveFace(nullptr, 0);
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 6);
    oxMeshUtils::RemoveFace(mesh, 0);
    ASSERT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 3);
    // The second face 1, 3, 2 has moved to the front with its corner order kept.
    EXPECT_EQ((*mesh->getIndexBuffer())[0], 1);
    EXPECT_EQ((*mesh->getIndexBuffer())[2], 2);
    oxMeshUtils::RemoveFace(mesh, 0);
    // Removing the last face leaves an index buffer of length zero, not a missing one.
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 0);

    // Removing the faces left the four vertices in place. Their average is (1, 1, 0), and each
    // lies sqrt(2) away from it.
    const Wm4::Sphere3<float> sphere = oxMeshUtils::ComputeSphereAverageFromData(vb);
    EXPECT_EQ(sphere.Center, MuVec3(1, 1, 0));
    EXPECT_NEAR(sphere.Radius, std::sqrt(2.0f), 1e-6f);
}

} // namespace
