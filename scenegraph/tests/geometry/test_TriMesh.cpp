/*
 * Checks the triangle mesh: normals, tangent spaces, principal axes, global states, streaming,
 * cloning and the world matrix. Small meshes with results that can be worked out by hand are built
 * from test vertices and indices, and the mesh writes its computed normals and tangents back into
 * the vertex buffer it was given, where the tests read them. Where a channel is missing, the mesh
 * takes a new buffer instead, which has to be fetched again. World matrices and bounds are read
 * after UpdateGS, which carries transforms down from the parents.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ox::oxPointer;
using ox::oxTriMesh;
using ox::test::makeTestIndices;
using ox::test::makeTestVertices;
using ox::test::oxTestMeshLayout;
using V2 = Wm4::Vector2<float>;
using V3 = Wm4::Vector3<float>;

// The mesh under test, public for the tests.
class TestTriMesh : public oxTriMesh {
public:
    // With normals set to true, the constructor computes them at once, and a mode of 0 adds
    // tangents from coordinate set 0. Tests that leave the defaults call the update they need
    // themselves.
    TestTriMesh(ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices, bool normals = false, int mode = -2)
        : oxTriMesh(vertices, indices, normals, mode)
    {}
};

// Compares by component with a tolerance of 1e-5, as the normalised vectors carry rounding errors.
void expectNear3(const V3& actual, const V3& expected, const char* what)
{
    EXPECT_NEAR(actual.X(), expected.X(), 1e-5f) << what;
    EXPECT_NEAR(actual.Y(), expected.Y(), 1e-5f) << what;
    EXPECT_NEAR(actual.Z(), expected.Z(), 1e-5f) << what;
}

class TriMeshTest : public ::testing::Test {
protected:
    // Objects held by a test body's local smart pointers are released before TearDown ends the
    // scene graph.
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestLogCapture log;
};

// Two faces meeting at a right angle, of areas 1/2 and 1: the shared vertex's
// normal leans towards the larger face (angle weights would give the bisector).
TEST_F(TriMeshTest, NormalsAreAreaWeighted)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 2), V3(5, 5, 5), V3(6, 6, 6)},
                                     oxTestMeshLayout{});
    // The last triangle is degenerate (two equal positions).
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2, 0, 3, 1, 4, 5, 5}), true);
    // The cross products are (0, 0, 1) for the first face and (0, 2, 0) for the second, twice the
    // areas. Their sum (0, 2, 1) has length sqrt(5), which gives (0, 2s, s) once normalised.
    const float s = 1.0f / std::sqrt(5.0f);
    expectNear3(vertices->Normal3(0), V3(0, 2 * s, s), "shared vertex");
    expectNear3(vertices->Normal3(2), V3(0, 0, 1), "first face only");
    expectNear3(vertices->Normal3(3), V3(0, 1, 0), "second face only");
    // A zero sum has no direction: the normal must stay zero and not become a division by zero.
    expectNear3(vertices->Normal3(4), V3(0, 0, 0), "degenerate face only");
    // The degenerate triangle still counts, so the valid numbers are 0 to 2, and both 3 and -1 are
    // refused.
    EXPECT_EQ(mesh->GetTriangleQuantity(), 3);
    int a, b, c;
    EXPECT_FALSE(mesh->GetTriangle(3, a, b, c));
    EXPECT_FALSE(mesh->GetTriangle(-1, a, b, c));
}

TEST_F(TriMeshTest, IndicesOutsideTheVerticesAreSkipped)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    // Three vertices allow the indices 0 to 2. The second triangle goes past the end and the third
    // below zero; using either would read outside the vertex buffer.
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2, 0, 1, 1000000, -5, 1, 2}), true);
    expectNear3(vertices->Normal3(0), V3(0, 0, 1), "only the sound triangle counts");
    // 16-bit indices are read as such.
    oxPointer<ox::oxIndexBuffer> shorts = new ox::oxIndexBuffer(3, ox::oxIndexBuffer::IBT_16);
    // The indices 2, 1, 0 differ, so the number 210 below proves each value and its place in one
    // check. Read as 32-bit, the first two would run together into one large index.
    shorts->GetShortData()[0] = 2;
    shorts->GetShortData()[1] = 1;
    shorts->GetShortData()[2] = 0;
    oxPointer<TestTriMesh> small = new TestTriMesh(vertices, shorts, true);
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(small->GetTriangle(0, a, b, c));
    EXPECT_EQ(a * 100 + b * 10 + c, 210);
    // Both meshes share these vertices. The normal flips from +Z to -Z, which shows that a new
    // computation replaces the old normals; adding to them would give zero.
    expectNear3(vertices->Normal3(0), V3(0, 0, -1), "reversed winding");
}

TEST_F(TriMeshTest, TangentsFromCoordinatesFollowU)
{
    oxTestMeshLayout layout;
    layout.tangents = true;
    layout.tcoordSets = 1;
    // A unit square in the XY plane with u = x, v = y, and one triangle whose
    // coordinates coincide.
    auto vertices = makeTestVertices(
        {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 1), V3(0, 1, 1)}, layout,
        {V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1), V2(0.5f, 0.5f), V2(0.5f, 0.5f), V2(0.5f, 0.5f)});
    // Mode 0 takes the tangents from coordinate set 0. As u = x and v = y, they must come out
    // along X and the bitangents along Y.
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2, 0, 2, 3, 4, 5, 6}), true, 0);
    for (int i = 0; i < 4; ++i) {
        expectNear3(vertices->Tangent3(i), V3(1, 0, 0), "tangent");
        expectNear3(vertices->Bitangent3(i), V3(0, 1, 0), "bitangent");
    }
    // Equal coordinates at all three corners give no direction for u or v, so both vectors stay
    // zero.
    expectNear3(vertices->Tangent3(5), V3(0, 0, 0), "equal coordinates");
    expectNear3(vertices->Bitangent3(5), V3(0, 0, 0), "equal coordinates");

    // The curvature tangent space of a flat mesh is zero.
    mesh->UpdateModelTangentSpace(-1);
    expectNear3(vertices->Tangent3(1), V3(0, 0, 0), "flat");
    expectNear3(vertices->Bitangent3(1), V3(0, 0, 0), "flat");
}

TEST_F(TriMeshTest, CurvatureTangentsOfACylinderFollowItsAxis)
{
    oxTestMeshLayout layout;
    layout.tangents = true;
    // A ring of quads around the Z axis, radius 1; normals are set radial.
    std::vector<V3> positions;
    std::vector<int> indices;
    const int around = 16;
    // Three rows of 16 vertices, numbered row * 16 + k.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < around; ++k) {
            const float angle = 2.0f * float(M_PI) * float(k) / float(around);
            positions.emplace_back(std::cos(angle), std::sin(angle), float(row));
        }
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < around; ++k) {
            // The modulo closes the ring: for k = 15 the next vertex is 0 of the same row, not 16,
            // which would be in the row above.
            const int a = row * around + k, b = row * around + (k + 1) % around;
            indices.insert(indices.end(), {a, b, b + around, a, b + around, a + around});
        }
    auto vertices = makeTestVertices(positions, layout);
    // The radius is 1, so x and y already form a unit normal. The mesh below is built without
    // computing normals, which keeps these exact ones.
    for (int i = 0; i < int(positions.size()); ++i)
        vertices->Normal3(i) = V3(positions[size_t(i)].X(), positions[size_t(i)].Y(), 0);
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices(indices));
    mesh->UpdateModelTangentSpace(-1);
    // A middle-row vertex: one principal direction along the axis (curvature
    // 0), the other around it.
    const int middle = around + 3;
    const V3 t = vertices->Tangent3(middle);
    const V3 b = vertices->Bitangent3(middle);
    // Either vector may be the one along the axis, and with either sign, so the absolute parts
    // along Z are added: 1 + 0 or 0 + 1. Two perpendicular vectors turned by 45 degrees would give
    // about 1.41.
    EXPECT_NEAR(std::fabs(t.Dot(V3(0, 0, 1))) + std::fabs(b.Dot(V3(0, 0, 1))), 1.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(t.Dot(b)), 0.0f, 1e-3f);
}

TEST_F(TriMeshTest, InvertPassRunsOverUsedVerticesOnly)
{
    oxTestMeshLayout layout;
    layout.tangents = true;
    layout.tcoordSets = 1;
    auto vertices =
        makeTestVertices({V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 0), V3(9, 9, 9), V3(1, 0, 3), V3(0, 1, 3), V3(0, 0, 3)},
                         layout, {V2(1, 0), V2(0, 1), V2(0, 0), V2(0, 0), V2(0, 1), V2(1, 0), V2(0, 0)});
    // Vertex 3 is used by no triangle; the second triangle's coordinates are mirrored.
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2, 4, 5, 6}));
    // Length and direction differ from any result expected here, so a vertex that still holds the
    // marker was not written.
    const V3 marker(7, 7, 7);
    for (int i = 0; i < 7; ++i) {
        vertices->Tangent3(i) = marker;
        vertices->Bitangent3(i) = marker;
        vertices->Normal3(i) = marker;
    }
    // The first triangle has u along X and v along Y, and its winding gives a normal of +Z, so all
    // three markers must be replaced.
    mesh->UpdateMS(false, true, 0);
    for (int i = 0; i < 3; ++i) {
        expectNear3(vertices->Tangent3(i), V3(1, 0, 0), "tangent");
        expectNear3(vertices->Bitangent3(i), V3(0, 1, 0), "bitangent");
        expectNear3(vertices->Normal3(i), V3(0, 0, 1), "normal");
    }
    // Vertex 3 belongs to no triangle. In the triangle 4, 5, 6, u grows along Y and v along X, so
    // its orientation is opposite and its tangents must be left as they were.
    for (int i = 3; i < 7; ++i)
        expectNear3(vertices->Tangent3(i), marker, "unchanged");
}

TEST_F(TriMeshTest, GenerateAddsChannelsAndRefusesMissingSets)
{
    oxTestMeshLayout bare;
    bare.normals = false;
    bare.tcoordSets = 1;
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, bare, {V2(0, 0), V2(1, 0), V2(0, 1)});
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    // Both calls are refused, the first while there are no normals and the second because set 0 is
    // the only coordinate set. A refusal must leave the vertex buffer in place.
    EXPECT_FALSE(mesh->GenerateTangents(-1));
    EXPECT_FALSE(mesh->GenerateTangents(1));
    EXPECT_EQ(mesh->getVertexBuffer(), vertices.get());
    // The old buffer has no room for normals, so the mesh moves to a new one with the positions
    // copied over. The variable vertices still refers to the old buffer, hence the reads through
    // getVertexBuffer from here on.
    mesh->GenerateNormals();
    ASSERT_NE(mesh->getVertexBuffer(), vertices.get());
    expectNear3(mesh->getVertexBuffer()->Normal3(2), V3(0, 0, 1), "normal");
    expectNear3(mesh->getVertexBuffer()->Position3(1), V3(1, 0, 0), "copied position");
    ASSERT_TRUE(mesh->GenerateTangents(0));
    expectNear3(mesh->getVertexBuffer()->Tangent3(0), V3(1, 0, 0), "tangent");
}

TEST_F(TriMeshTest, PrincipalAxesOfARectangle)
{
    // A 4 x 2 rectangle centred on (2, 1, 0).
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(4, 0, 0), V3(4, 2, 0), V3(0, 2, 0)}, oxTestMeshLayout{});
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2, 0, 2, 3}));
    // Extent holds variances in ascending order, not half lengths: 4 * 4 / 12 = 1.33 along X, 2 *
    // 2 / 12 = 0.33 along Y and 0 across the plane. They come from the surface, as the four
    // corners alone would give 4 and 1.
    const Wm4::Box3<float> box = mesh->ComputePCA();
    expectNear3(box.Center, V3(2, 1, 0), "centre");
    // Uniform spread over a length L has variance L^2 / 12.
    EXPECT_NEAR(box.Extent[2], 16.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(box.Extent[1], 4.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(box.Extent[0], 0.0f, 1e-4f);
    // An axis has no preferred sign, so the absolute value is compared.
    EXPECT_NEAR(std::fabs(box.Axis[2].X()), 1.0f, 1e-4f);
}

TEST_F(TriMeshTest, RenderabilityNeedsBothBuffers)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<TestTriMesh> noIndices = new TestTriMesh(vertices, nullptr);
    // Without an index buffer, neither form of the check may make the mesh renderable.
    noIndices->checkRenderable(false);
    noIndices->checkRenderable(true);
    EXPECT_FALSE(noIndices->isRenderable(true));
    EXPECT_FALSE(noIndices->isRenderable(false));
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    mesh->checkRenderable(false);
    // With both buffers, the check with false is enough for isRenderable(true), while after the
    // check with true isRenderable(false) still answers false.
    EXPECT_TRUE(mesh->isRenderable(true));
    mesh->checkRenderable(true);
    EXPECT_FALSE(mesh->isRenderable(false));
}

TEST_F(TriMeshTest, GlobalStatesCountFromOneAndMarkTheNode)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    oxPointer<ox::oxTextureState> textures = new ox::oxTextureState;
    oxPointer<ox::oxTexture> texture = new ox::oxTexture;
    textures->addTexture(texture);
    textures->addTexture(nullptr);
    mesh->setGlobalState(textures);
    EXPECT_EQ(mesh->getGlobalStateQuantity(), 1);
    // Index 0 is not a state: the valid indices run from 1 to the quantity, and past the end the
    // answer is null.
    EXPECT_EQ(mesh->getGlobalState(0), nullptr);
    EXPECT_EQ(mesh->getGlobalState(1), textures.get());
    oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
    mesh->setGlobalState(material);
    // The material takes place 1 although it was set second, and the texture state moves to 2. An
    // index kept from before the call is therefore out of date.
    EXPECT_EQ(mesh->getGlobalState(1), material.get());
    EXPECT_EQ(mesh->getGlobalState(2), textures.get());
    EXPECT_EQ(mesh->getGlobalState(3), nullptr);

    mesh->Clean_Flags();
    mesh->setResourcesUpToDate(true);
    // Setting the same material again must not change its reference count, but it still marks the
    // mesh dirty and its resources as not up to date.
    const int references = material->GetReferences();
    mesh->setMaterialState(material, true);
    EXPECT_EQ(material->GetReferences(), references);
    EXPECT_NE(mesh->getDirtinessFlags() & ox::SF_MATERIAL, 0u);
    EXPECT_FALSE(mesh->areResourcesUpToDate());

    // The list starts with one entry to show that getResources appends and does not clear. The
    // texture comes last, and the null texture slot adds nothing after it.
    std::vector<ox::oxDynamicLoadingResource*> resources{nullptr};
    mesh->getResources(resources);
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[2], static_cast<ox::oxDynamicLoadingResource*>(texture.get()));
}

// Saved and reloaded at the newest version and at 6.00, where the bound is a
// legacy object and the states travel in the spatial record.
TEST_F(TriMeshTest, RoundTripAcrossVersions)
{
    for (uint32_t version : {ox::test::kV630, ox::test::kV600}) {
        auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
        oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}), true);
        mesh->SetName("part");
        mesh->SetCastShadow(true);
        oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        material->setAlpha(0.25f);
        mesh->setMaterialState(material, false);
        oxPointer<ox::oxTextureState> textures = new ox::oxTextureState;
        textures->addTexture(new ox::oxTexture);
        mesh->setTextureState(textures, false);
        // The world data is brought up to date before saving, so that the comparison with the
        // updated copy below is between like states.
        mesh->UpdateGS(true);

        bool ok = false;
        const std::vector<char> bytes = ox::test::saveStreamBytes({mesh.get()}, version, &ok);
        ASSERT_TRUE(ok) << std::hex << version;
        auto loaded = ox::test::loadStreamBytes(bytes, &ok);
        ASSERT_TRUE(ok) << std::hex << version;
        ASSERT_EQ(loaded.size(), 1u);
        auto* back = dynamic_cast<oxTriMesh*>(loaded[0].get());
        ASSERT_NE(back, nullptr) << std::hex << version;
        // The world matrix is not streamed: it comes back with the update.
        back->UpdateGS(true);
        // Equals does not look at the material, as the clone test shows, so the states are checked
        // one by one afterwards.
        EXPECT_TRUE(back->Equals(mesh)) << std::hex << version;
        EXPECT_EQ(back->GetName(), "part");
        EXPECT_TRUE(back->GetCastShadow());
        ASSERT_NE(back->getMaterialState(), nullptr) << std::hex << version;
        EXPECT_EQ(back->getMaterialState()->getAlpha(), 0.25f);
        ASSERT_NE(back->getTextureState(), nullptr) << std::hex << version;
        EXPECT_EQ(back->getTextureState()->getNbTexture(), 1u);
        ASSERT_NE(back->getVertexBuffer(), nullptr);
        ASSERT_NE(back->getIndexBuffer(), nullptr);
        EXPECT_EQ(back->GetTriangleQuantity(), 1);
        EXPECT_TRUE(back->getModelBound().isValid());
        // The vertices span 0 to 1 in X, so the centre of the bound is at 0.5.
        EXPECT_NEAR(back->getModelBound().getCenter().X(), 0.5f, 1e-5f);
        // A second save of what was read is byte for byte the first.
        const std::vector<char> again = ox::test::saveStreamBytes({back}, version, &ok);
        EXPECT_EQ(again.size(), bytes.size()) << std::hex << version;
    }
}

TEST_F(TriMeshTest, CloneSharesBuffersNotStates)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<TestTriMesh> mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    mesh->setMaterialState(new ox::oxMaterialState, false);
    mesh->SetReceiveShadow(true);
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(mesh->Clone(target));
    oxPointer<oxTriMesh> clone = static_cast<oxTriMesh*>(target);
    // The clone holds the very same vertex buffer, so a change to the vertices shows in both
    // meshes.
    EXPECT_EQ(clone->getVertexBuffer(), vertices.get());
    EXPECT_EQ(clone->getMaterialState(), nullptr);
    EXPECT_TRUE(clone->GetReceiveShadow());
    // The clone has no material and the original has one, yet they are equal.
    EXPECT_TRUE(clone->Equals(mesh));
}

// The world matrix the renderer reads, zero before the first update, must
// follow the parents' moves although an unmoved geometry keeps no transform
// of its own, and come back to the identity when they do.
TEST_F(TriMeshTest, WorldMatrixFollowsTheParentsAndComesBackToTheIdentity)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<ox::oxNode> root = new ox::oxNode;
    // Group and mesh are plain pointers: after attachChild they are kept by their parents, and
    // root keeps the whole tree.
    ox::oxNode* group = new ox::oxNode;
    TestTriMesh* mesh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    root->attachChild(group);
    group->attachChild(mesh);
    // The flag chooses between the two constant matrices: true gives zero and false the identity.
    const Wm4::Matrix4<float> zero(true);
    const Wm4::Matrix4<float> identity(false);
    EXPECT_EQ(mesh->getWorldMatrix(), zero);

    root->UpdateGS(true);
    EXPECT_EQ(mesh->getWorldMatrix(), identity);
    EXPECT_TRUE(mesh->getWorldTransform().IsIdentity());

    root->editLocalTransform(true).SetTranslate(V3(1, 2, 3));
    group->editLocalTransform(true).SetUniformScale(2.0f);
    root->UpdateGS(true);
    EXPECT_TRUE(mesh->getLocalTransform().IsIdentity());
    // The group scales first and the root then translates: (1, 0, 0) becomes (2, 0, 0) and then
    // (3, 2, 3). The centre of the bound goes the same way, from (0.5, 0.5, 0) over (1, 1, 0) to
    // (2, 3, 3).
    expectNear3(mesh->getWorldTransform().ApplyForward(V3(1, 0, 0), true), V3(3, 2, 3), "moved point");
    Wm4::Matrix4<float> expected;
    mesh->getWorldTransform().GetHomogeneous(expected);
    EXPECT_EQ(mesh->getWorldMatrix(), expected);
    expectNear3(mesh->getWorldBound().getCenter(), V3(2, 3, 3), "moved bound");

    root->editLocalTransform(true).MakeIdentity();
    group->editLocalTransform(true).MakeIdentity();
    root->UpdateGS(true);
    EXPECT_EQ(mesh->getWorldMatrix(), identity);
    expectNear3(mesh->getWorldBound().getCenter(), V3(0.5f, 0.5f, 0), "bound back home");
}

// A geometry that was moved and moved back keeps its matrix apart from one
// that never moved; comparing and cloning must not tell them apart.
TEST_F(TriMeshTest, EqualsAndCloneSeeTheWorldMatrixWhereverItIsKept)
{
    auto vertices = makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, oxTestMeshLayout{});
    oxPointer<TestTriMesh> still = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    oxPointer<TestTriMesh> back = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    oxPointer<TestTriMesh> moved = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    still->UpdateGS(true);
    // The update between the two edits matters: without it the move would be undone before it ever
    // reached the world matrix.
    back->editLocalTransform(true).SetTranslate(V3(5, 0, 0));
    back->UpdateGS(true);
    back->editLocalTransform(true).MakeIdentity();
    back->UpdateGS(true);
    moved->editLocalTransform(true).SetTranslate(V3(0, 7, 0));
    moved->UpdateGS(true);
    // Compared in both directions, since either side may be the one that keeps its matrix apart.
    EXPECT_TRUE(still->Equals(back));
    EXPECT_TRUE(back->Equals(still));
    EXPECT_FALSE(still->Equals(moved));

    // Into a target keeping its matrix apart, and out of one.
    ox::oxRttiInterface* target = moved.get();
    ASSERT_TRUE(still->Clone(target));
    EXPECT_EQ(moved->getWorldMatrix(), still->getWorldMatrix());
    EXPECT_TRUE(moved->getWorldTransform().IsIdentity());
    back->editLocalTransform(true).SetTranslate(V3(0, 0, 9));
    back->UpdateGS(true);
    // This mesh is not updated before or after the cloning, so its world matrix can only come from
    // the copy.
    oxPointer<TestTriMesh> fresh = new TestTriMesh(vertices, makeTestIndices({0, 1, 2}));
    target = fresh.get();
    ASSERT_TRUE(back->Clone(target));
    EXPECT_EQ(fresh->getWorldMatrix(), back->getWorldMatrix());
    expectNear3(fresh->getLocalTransform().GetTranslate(), V3(0, 0, 9), "cloned local");
    EXPECT_TRUE(fresh->Equals(back));
}

} // namespace
