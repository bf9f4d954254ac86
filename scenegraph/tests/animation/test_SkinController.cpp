/*
 * Checks how a skin turns bone transforms, weights and per-bone offsets into vertex positions and
 * normals, how it is streamed, how a manager updates the skins of a scene, and which matrices it
 * exposes for a GPU. A blended vertex is the weighted sum, over the bones, of each bone's world
 * transform applied to that vertex's offset for the bone. Most tests set bone world transforms
 * directly, call Update with a new time or the forced one, and read the result back from the
 * mesh's vertex buffer. The manager tests let an engine update drive the skins instead.
 */
#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/animation/oxSkinningManager.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using ox::test::kV630;
using V3 = Wm4::Vector3<float>;

namespace {

// A single triangle over the given points. The indices are fixed at 0, 1, 2, so a caller must pass
// at least three points.
class SkinMesh : public oxGeometry {
public:
    explicit SkinMesh(const std::vector<V3>& points)
        : oxGeometry(test::makeTestVertices(points, test::oxTestMeshLayout{}), test::makeTestIndices({0, 1, 2}), false,
                     -2)
    {}
};

// Compares component by component with a tolerance, because rotations built from a float angle
// leave tiny residues where the exact answer is 0. EXPECT rather than ASSERT lets one call report
// each component that is off.
void expectNear(const V3& actual, const V3& expected, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5f) << what << " component " << k;
}

// One mesh, one bone and one skin with full weight on that bone. The first three offsets equal the
// mesh's points, so with the bone at the identity the skin reproduces the rest pose, and a later
// difference comes from the bone alone.
struct SkinRig {
    SkinRig()
    {
        mesh = new SkinMesh({{1, 2, 3}, {0, 0, 0}, {0, 1, 0}});
        // Written before the skin is attached and first updated: this is the bind normal that the
        // bone later turns. Each update overwrites the buffer, so it could not be recovered from
        // there afterwards.
        mesh->getVertexBuffer()->Normal3(0) = V3(1, 0, 0);
        bone = new oxNode;
        // Five vertices claimed over a buffer of three: the skin must stop at
        // the buffer's end.
        std::vector<float> weights(5, 1.0f);
        // One offset per vertex and bone, matching the five weights. The two (9, 9, 9) entries
        // belong to vertices the buffer does not have.
        std::vector<V3> offsets{{1, 2, 3}, {0, 0, 0}, {0, 1, 0}, {9, 9, 9}, {9, 9, 9}};
        skin = new oxSkinControllerBase(5, 1, {bone.get()}, weights, offsets);
        mesh->AttachController(skin.get());
    }
    // Reads the buffer anew on each call, so it shows the state after the latest Update.
    V3 position() const { return mesh->getVertexBuffer()->Position3(0); }
    V3 normal() const { return mesh->getVertexBuffer()->Normal3(0); }

    oxPointer<SkinMesh> mesh;
    oxPointer<oxNode> bone;
    oxPointer<oxSkinControllerBase> skin;
};

} // namespace

TEST(SkinUpdate, AMovedBoneMovesItsVertexAndNormal)
{
    SkinRig rig;
    // The bone is still at the identity, so this update must give back the rest pose: 1.0 * (1, 2,
    // 3).
    ASSERT_TRUE(rig.skin->Update(1.0));
    expectNear(rig.position(), V3(1, 2, 3), "rest position");
    expectNear(rig.normal(), V3(1, 0, 0), "rest normal");
    EXPECT_TRUE(rig.mesh->isSpatialControlled());
    // The return value tells whether the update ran. Time 1.0 was already handled, so a bone moved
    // now would not show until a different time or the forced time is passed.
    EXPECT_FALSE(rig.skin->Update(1.0)) << "the same time twice";

    rig.bone->editWorldTransform(true).SetTranslate(V3(1, 0, 0));
    ASSERT_TRUE(rig.skin->Update(2.0));
    // Offset (1, 2, 3) plus translation (1, 0, 0) gives (2, 2, 3).
    expectNear(rig.position(), V3(2, 2, 3), "translated position");
    expectNear(rig.normal(), V3(1, 0, 0), "a translation leaves the normal");

    // Replaces the rotation and keeps the translation set earlier. A quarter turn about z takes
    // (1, 2, 3) to (-2, 1, 3), and adding (1, 0, 0) gives (-1, 1, 3).
    rig.bone->editWorldTransform(true).SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), float(M_PI / 2)));
    ASSERT_TRUE(rig.skin->Update(oxController::kForceUpdate));
    expectNear(rig.position(), V3(-1, 1, 3), "rotated position");
    // Turned from the bind normal (1, 0, 0), with no translation applied to it.
    expectNear(rig.normal(), V3(0, 1, 0), "rotated normal");
    ASSERT_TRUE(rig.skin->Update(oxController::kForceUpdate)) << "the forced time always passes";
}

TEST(SkinUpdate, TwoHalfWeightsGiveTheMidpointAndUnusedBonesAreDropped)
{
    oxPointer<SkinMesh> mesh = new SkinMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    oxPointer<oxNode> a = new oxNode;
    oxPointer<oxNode> unused = new oxNode;
    oxPointer<oxNode> b = new oxNode;
    // The two used bones move along different axes, so each one's share of a blend can be read off
    // the result.
    a->editWorldTransform(true).SetTranslate(V3(2, 0, 0));
    b->editWorldTransform(true).SetTranslate(V3(0, 4, 0));
    // Vertex rows over bones a, unused, b.
    std::vector<float> weights{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Laid out like the weights, vertex by vertex and bone by bone. The (7, 7, 7) entries sit in
    // the unused bone's column: if weights and offsets were compacted differently, they would turn
    // up in the results.
    std::vector<V3> offsets{{0, 0, 0}, {7, 7, 7}, {0, 0, 2}, {1, 0, 0}, {7, 7, 7}, {0, 0, 0}, {0, 0, 0}, {7, 7, 7}, {0, 0, 1}};
    oxPointer<oxSkinControllerBase> skin = new oxSkinControllerBase(3, 3, {a.get(), unused.get(), b.get()}, weights, offsets);
    mesh->AttachController(skin.get());
    // Removes the middle bone, whose weight is 0 for all three vertices. Bone b moves from index 2
    // to index 1, and its weights and offsets must move with it.
    skin->cleanSkinning();
    ASSERT_EQ(skin->GetBoneQuantity(), 2);
    EXPECT_EQ(skin->GetBone(0), a.get());
    EXPECT_EQ(skin->GetBone(1), b.get());
    // Arguments are vertex, then bone. Vertex 1 hangs wholly on bone a.
    EXPECT_EQ(skin->Weight(1, 0), 1.0f);
    expectNear(skin->Offset(0, 1), V3(0, 0, 2), "offset kept with its bone");

    ASSERT_TRUE(skin->Update(1.0));
    // Bone a carries (0, 0, 0) to (2, 0, 0) and bone b carries (0, 0, 2) to (0, 4, 2). Half of
    // each gives (1, 2, 1).
    expectNear(mesh->getVertexBuffer()->Position3(0), V3(1, 2, 1), "midpoint");
    expectNear(mesh->getVertexBuffer()->Position3(1), V3(3, 0, 0), "bone a alone");
    expectNear(mesh->getVertexBuffer()->Position3(2), V3(0, 4, 1), "bone b alone");
}

// Dropping every bone after the first update leaves a skin that blends
// nothing: its vertices go to the origin, as vertices without influence do.
TEST(SkinUpdate, ASkinWhoseBonesAreAllDroppedBlendsNothing)
{
    SkinRig rig;
    ASSERT_TRUE(rig.skin->Update(1.0));
    // Runs over the skin's own count of five vertices, not the mesh's three. A weight left on a
    // vertex past the buffer's end would still keep the bone in use.
    for (int v = 0; v < rig.skin->GetVertexQuantity(); ++v)
        rig.skin->Weight(v, 0) = 0.0f;
    rig.skin->cleanSkinning();
    ASSERT_EQ(rig.skin->GetBoneQuantity(), 0);
    // Forced, since the point is the blend with no bones and not the time check. The vertex must
    // be reset to the origin, not left at the position from the first update.
    ASSERT_TRUE(rig.skin->Update(oxController::kForceUpdate));
    expectNear(rig.position(), V3(0, 0, 0), "no bone, no influence");
}

TEST(SkinStream, RoundTripWritesItsDeclaredSize)
{
    test::ensureSceneTestFactories();
    SkinRig rig;
    oxPointer<oxNode> root = new oxNode;
    // The order of attachment matters below: the bone becomes child 0 and the mesh child 1 of the
    // loaded root.
    root->attachChild(rig.bone.get());
    root->attachChild(rig.mesh.get());
    oxBaseStream sizes;
    sizes.SetVersion(oxStreamVersion::fromPacked(kV630));
    // Subtracting the base object's size leaves the controller part, two 4-byte counts and the
    // per-bone data. For each bone that is 5 vertices times 16 bytes (one weight and three offset
    // floats) plus an 8-byte link, so 53 + 88 = 141.
    EXPECT_EQ(rig.skin->GetDiskUsed(sizes) - rig.skin->oxObject::GetDiskUsed(sizes), 53 + 1 * (5 * 16 + 8));
    bool ok = false;
    // Only the root is passed in. The mesh, bone and skin are reached from it, and one top-level
    // object comes back.
    std::vector<char> bytes = test::saveStream({root.get()}, kV630, &ok);
    ASSERT_TRUE(ok) << "records fill their declared sizes";
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(bytes, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxNode* back = oxStaticCast<oxNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbChildren(), 2);
    oxSpatial* mesh = back->getChild(1);
    ASSERT_EQ(mesh->GetControllerQuantity(), 1);
    oxSkinControllerBase* skin = oxStaticCast<oxSkinControllerBase>(mesh->GetController(0));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->Equals(rig.skin.get()));
    // Compared by address: the skin must point at the very node that hangs in the loaded tree, not
    // at a second copy of it.
    EXPECT_EQ(skin->GetBone(0), back->getChild(0)) << "the bone link is restored";
}

// Counts whose product overflows 32 bits, or that the stream cannot hold,
// are refused before anything is allocated; a bone link naming something
// other than a node resolves to null. A skin whose bones were all dropped as
// unused saves its vertex count with no bone: that loads, yet the count,
// which no stored byte backs, must not size anything.
TEST(SkinStream, ImpossibleCountsAndWrongBoneTypesAreRefused)
{
    test::ensureSceneTestFactories();
    // The two counts as stored, and whether the stream must accept them.
    struct Row {
        const char* name;
        int32_t vertices;
        int32_t bones;
        bool loads;
    };
    // 0x10000 * 0x10001 is 2^32 + 65536, which wraps to 65536 in 32 bits. The square of 0x7fffffff
    // wraps to 1. A check on a 32-bit product would therefore take both rows for small skins.
    const Row rows[] = {{"product past 32 bits", 0x10000, 0x10001, false},
                        {"largest counts", 0x7fffffff, 0x7fffffff, false},
                        {"negative", -1, 1, false},
                        {"largest vertex count without bones", 0x7fffffff, 0, true},
                        {"one by one, bone of another type", 1, 1, true}};
    for (const Row& row : rows) {
        test::oxTestRecordWriter w(kV630);
        w.header28("VEB 6.30");
        w.topLevel();
        w.record("oxCore.oxSkinControllerBase", 0x20, [&](test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            test::writeControllerPart(r, test::oxTestControllerFields{});
            r.i32(row.vertices);
            r.i32(row.bones);
            // Only the row that loads with a bone gets a body: one weight, one offset and one
            // link. The refused rows end after their counts, so the reader has nothing to fill
            // such arrays from.
            if (row.loads && row.bones > 0) {
                r.f32(1.0f);
                r.f32(1.0f);
                r.f32(2.0f);
                r.f32(3.0f);
                // The link names the record below, which is a float array and not a node.
                r.u64(0x30);
            }
        });
        w.record("oxCore.oxFloatArray", 0x30, [](test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(1);
            r.f32(0.0f);
        });
        std::vector<oxPointer<oxObject>> loaded;
        const bool ok = test::loadStream(w.bytes(), loaded);
        if (!row.loads) {
            EXPECT_FALSE(ok) << "case " << row.name;
            continue;
        }
        ASSERT_TRUE(ok) << "case " << row.name;
        oxSkinControllerBase* skin = nullptr;
        // Takes the first loaded object that is a skin, so the test does not depend on how many
        // objects the stream returns or in which order.
        for (const oxPointer<oxObject>& object : loaded)
            if (!skin)
                skin = oxStaticCast<oxSkinControllerBase>(object.get());
        ASSERT_NE(skin, nullptr) << "case " << row.name;
        EXPECT_EQ(skin->GetVertexQuantity(), row.vertices) << "case " << row.name;
        if (row.bones > 0) {
            EXPECT_EQ(skin->GetBone(0), nullptr) << "case " << row.name;
        }
        // True here means that the time was accepted, not that vertices were written. In the row
        // with 0x7fffffff vertices, a buffer sized from the count would be requested at this
        // point.
        EXPECT_TRUE(skin->Update(1.0)) << "no geometry, no bone: nothing to write";
    }
}

// The question is put to a controller of any kind, so both a skin and an unrelated controller must
// get a plain no.
TEST(SkinGeometry, TheSkinningTestAsksTheController)
{
    oxPointer<oxSkinControllerBase> skin = new oxSkinControllerBase(0, 0, {}, {}, {});
    EXPECT_FALSE(oxSkinControllerBase::isGPUSkinning(*skin)) << "the base skins on the CPU";
    oxPointer<test::oxFakeController> other = new test::oxFakeController;
    EXPECT_FALSE(oxSkinControllerBase::isGPUSkinning(*other));
}

namespace {

// A scene, an engine and a skinning manager wired together. Members are destroyed in reverse
// order, so the manager, which is given the engine's address, goes before the engine.
class SkinningManagerScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScene = new oxScene;
        mEngine.setScene(mScene.get());
        mEngine.installController(&mManager);
    }
    // The engine must let go of the manager while the manager still exists, as it is a member of
    // the fixture and not a heap object.
    void TearDown() override { mEngine.removeController(&mManager); }

    // A bone node and a one-bone skinned geometry beside it.
    std::pair<oxNode*, SkinMesh*> addSkin(const std::string& name)
    {
        // The new objects are handed to the controller and the scene. The returned pointers own
        // nothing, so a node may be gone once it is removed from the scene.
        oxNode* bone = new oxNode;
        bone->SetName(name + "_bone");
        SkinMesh* mesh = new SkinMesh({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
        mesh->SetName(name);
        mesh->AttachController(new oxSkinControllerBase(3, 1, {bone}, std::vector<float>(3, 1.0f),
                                                        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}));
        mScene->attachChild(bone);
        mScene->attachChild(mesh);
        return {bone, mesh};
    }
    // Compares addresses and does not read the mesh, so it can be asked about one that has already
    // been removed.
    bool listed(const oxSpatial* mesh) const
    {
        for (int i = 0; i < mManager.getSkinCount(); ++i)
            if (mManager.getSkin(i)->GetObject() == mesh)
                return true;
        return false;
    }
    // Stands for the end of a drawn frame. The tests call it between an engine update and the next
    // change, so that the following update sees that change alone.
    void drawn() { mScene->Clean_Flags(); }

    oxPointer<oxScene> mScene;
    test::oxTestEngine mEngine;
    oxSkinningManager mManager{&mEngine};
};

} // namespace

TEST_F(SkinningManagerScene, MovedBonesReskinAndStatisticsNameTheSkins)
{
    auto [boneA, meshA] = addSkin("a");
    auto [boneB, meshB] = addSkin("b");
    // Set before the engine update whose statistics are read below.
    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    mEngine.updateEngine();
    ASSERT_EQ(mManager.getSkinCount(), 2) << "a structural change rebuilds the list";
    const std::string stats = mManager.getStats();
    // The elapsed time in the middle varies from run to run, so the text is checked by its start
    // and its end. rfind with position 0 succeeds only for a match at the very start.
    EXPECT_EQ(stats.rfind("Update 2 animations in ", 0), 0u) << stats;
    const std::string tail = "ms(a [Skin],b [Skin],)";
    // Keeps the unsigned subtraction in the next check from wrapping around when the text is too
    // short.
    ASSERT_GE(stats.size(), tail.size());
    EXPECT_EQ(stats.substr(stats.size() - tail.size()), tail) << stats;
    drawn();

    // Edits the local transform, so the engine update has to refresh the bone's world transform
    // before the skin reads it. Vertex 0 then moves from (1, 0, 0) to (1, 0, 5).
    boneA->editLocalTransform(true).SetTranslate(V3(0, 0, 5));
    mEngine.updateEngine();
    expectNear(meshA->getVertexBuffer()->Position3(0), V3(1, 0, 5), "the moved bone carries its skin");
    expectNear(meshB->getVertexBuffer()->Position3(0), V3(1, 0, 0), "the still skin stays");
    (void)boneB;
}

TEST_F(SkinningManagerScene, ListNeverHoldsARemovedNode)
{
    auto [bone, mesh] = addSkin("gone");
    auto [keptBone, kept] = addSkin("kept");
    mEngine.updateEngine();
    ASSERT_EQ(mManager.getSkinCount(), 2);
    drawn();

    // A change of structure must make the next update rebuild the list; otherwise the list would
    // keep the mesh's skin alive.
    ASSERT_TRUE(mScene->removeChild(mesh)); // the scene held the last reference but the list's
    mEngine.updateEngine();
    EXPECT_FALSE(listed(mesh));
    EXPECT_TRUE(listed(kept));
    drawn();

    // A removed bone is held by the list: reading its flags stays safe.
    ASSERT_TRUE(mScene->removeChild(keptBone));
    mEngine.updateEngine();
    EXPECT_TRUE(listed(kept));
    (void)bone;
    // Empties the list at once, without waiting for another engine update.
    mManager.clearController();
    EXPECT_EQ(mManager.getSkinCount(), 0);
}

namespace {

// Reaches the protected bone hiding of the base.
class SkinBoneHider : public oxSkinControllerBase {
public:
    using oxSkinControllerBase::oxSkinControllerBase;
    void hide() { hideBoneGeodes(); }
};

// A vertex carried by the palette the way a vertex shader reads it: the
// matrix's 16 floats taken as columns of a column-vector matrix.
V3 carriedByPalette(const Wm4::Matrix4<float>& m, const V3& offset)
{
    const float* c = m; // column c starts at entry 4c
    V3 out;
    // Entries 0 to 2, 4 to 6 and 8 to 10 are the images of the axes, and 12 to 14 are the
    // translation. Entries 3, 7, 11 and 15 are not read here, so the test checks them on its own.
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] * offset[0] + c[4 + i] * offset[1] + c[8 + i] * offset[2] + c[12 + i];
    return out;
}

} // namespace

// The per-bone matrices a GPU skin uploads must reproduce the CPU result:
// bones with rotation, non-uniform scale and translation, one in general
// matrix form, vertices blended over both.
TEST(SkinPalette, BoneMatricesReproduceTheCpuSkinning)
{
    const std::vector<V3> rest{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    oxPointer<SkinMesh> mesh = new SkinMesh(rest);
    // The third normal is slanted on purpose: scaling x and y differently tilts it, while a normal
    // along an axis would only change its length.
    const V3 bindNormals[3] = {{1, 0, 0}, {0, 1, 0}, V3(1, 1, 0) / std::sqrt(2.0f)};
    for (int i = 0; i < 3; ++i)
        mesh->getVertexBuffer()->Normal3(i) = bindNormals[i];
    oxPointer<oxNode> a = new oxNode;
    oxPointer<oxNode> b = new oxNode;
    // Vertex 0 hangs on bone a alone, vertex 1 is split 0.25 to 0.75, and vertex 2 takes half of
    // each.
    std::vector<float> weights{1.0f, 0.0f, 0.25f, 0.75f, 0.5f, 0.5f};
    std::vector<V3> offsets{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    oxPointer<oxSkinControllerBase> skin = new oxSkinControllerBase(3, 2, {a.get(), b.get()}, weights, offsets);
    mesh->AttachController(skin.get());
    ASSERT_TRUE(skin->Update(1.0)) << "initialises with both bones at the identity";
    ASSERT_EQ(skin->positionXFormWorldMatrices().size(), 2u);

    // Both bones are changed after the first update, so the second one must refill matrices that
    // already exist.
    oxGenericTransformation<float>& ta = a->editWorldTransform(true);
    ta.SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), float(M_PI / 3)));
    ta.SetScale(V3(2, 1, 0.5f));
    ta.SetTranslate(V3(1, -2, 3));
    // Given row by row: its first column is (1, 0, 0.25). It is no rotation with a scale, which
    // makes bone b take the general matrix path.
    Wm4::Matrix3<float> shear(1, 0.5f, 0, 0, 1, 0, 0.25f, 0, 2);
    oxGenericTransformation<float>& tb = b->editWorldTransform(true);
    tb.SetMatrix(shear);
    tb.SetTranslate(V3(-4, 0, 1));
    ASSERT_TRUE(skin->Update(2.0));

    const std::vector<Wm4::Matrix4<float>>& palette = skin->positionXFormWorldMatrices();
    const std::vector<Wm4::Matrix3<float>>& normalRot = skin->normalRotWorldMatrices();
    ASSERT_EQ(palette.size(), 2u);
    ASSERT_EQ(normalRot.size(), 2u);
    for (size_t bone = 0; bone < palette.size(); ++bone) {
        const float* m = palette[bone];
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[15], 1.0f) << "bone " << bone;
    }
    for (int v = 0; v < 3; ++v) {
        V3 position(0, 0, 0);
        V3 normal(0, 0, 0);
        for (int bone = 0; bone < 2; ++bone) {
            const float w = skin->Weight(v, bone);
            // Repeats the blend that a shader would do. For vertex 1, bone b takes offset (0, 1,
            // 0) to (0.5, 1, 0) + (-4, 0, 1) = (-3.5, 1, 1), which counts with weight 0.75.
            position += carriedByPalette(palette[size_t(bone)], skin->Offset(v, bone)) * w;
            // The normal matrices are applied transposed, and to the saved bind normals, because
            // the buffer already holds skinned ones.
            normal += (normalRot[size_t(bone)].Transpose() * bindNormals[v]) * w;
        }
        // Scaling and blending change the length, and two unit normals that differ sum to less
        // than one at half weight each. The length is therefore restored after the sum, not per
        // bone.
        normal.Normalize();
        const std::string what = "vertex " + std::to_string(v);
        expectNear(mesh->getVertexBuffer()->Position3(v), position, (what + " position").c_str());
        expectNear(mesh->getVertexBuffer()->Normal3(v), normal, (what + " normal").c_str());
    }
    // The palette is the bone's own placement, not an arbitrary equivalent.
    expectNear(carriedByPalette(palette[1], V3(0, 0, 0)), V3(-4, 0, 1), "bone b's translation");
    expectNear(carriedByPalette(palette[1], V3(1, 0, 0)) - V3(-4, 0, 1), V3(1, 0, 0.25f), "bone b's first column");
}

TEST(SkinPalette, ANullBoneKeepsZeroMatrices)
{
    oxPointer<SkinMesh> mesh = new SkinMesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    oxPointer<oxNode> bone = new oxNode;
    bone->editWorldTransform(true).SetTranslate(V3(0, 0, 2));
    oxPointer<oxSkinControllerBase> skin = new oxSkinControllerBase(
        3, 2, {nullptr, bone.get()}, std::vector<float>(6, 0.5f), std::vector<V3>(6, V3(1, 1, 1)));
    mesh->AttachController(skin.get());
    ASSERT_TRUE(skin->Update(1.0));
    ASSERT_EQ(skin->positionXFormWorldMatrices().size(), 2u);
    // Exact equality is fair here, as a zero matrix yields exact zeros. An identity left for the
    // null bone would give (1, 1, 1).
    EXPECT_EQ(carriedByPalette(skin->positionXFormWorldMatrices()[0], V3(1, 1, 1)), V3(0, 0, 0))
        << "a null bone adds nothing on the GPU either";
    // The real bone carries (1, 1, 1) to (1, 1, 3), and its half weight gives (0.5, 0.5, 1.5). The
    // null bone's share is not handed to the other bone, which would give (1, 1, 3).
    expectNear(mesh->getVertexBuffer()->Position3(0), V3(0.5f, 0.5f, 1.5f), "only the real bone carries");
}

TEST(SkinPalette, HidingBoneGeometryReachesEveryDepthAndSparesTheSkin)
{
    oxPointer<SkinMesh> skinned = new SkinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    oxPointer<oxNode> root = new oxNode;
    oxNode* child = new oxNode;
    oxNode* grandChild = new oxNode;
    // One geometry hangs directly under the bone and one two nodes deeper, so hiding the direct
    // children alone would not be enough.
    SkinMesh* nearGeometry = new SkinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SkinMesh* deepGeometry = new SkinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    root->attachChild(nearGeometry);
    root->attachChild(child);
    child->attachChild(grandChild);
    grandChild->attachChild(deepGeometry);
    oxPointer<oxNode> outsider = new oxNode;
    oxPointer<SkinMesh> elsewhere = new SkinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The skinned mesh and a neighbour hang outside the bone tree, where hiding must not reach.
    outsider->attachChild(skinned.get());
    outsider->attachChild(elsewhere.get());

    // The second bone is null, and the walk has to step over it.
    oxPointer<SkinBoneHider> skin =
        new SkinBoneHider(3, 2, {root.get(), nullptr}, std::vector<float>(6, 0.5f), std::vector<V3>(6, V3(0, 0, 0)));
    skinned->AttachController(skin.get());
    skin->hide();
    EXPECT_EQ(nearGeometry->getCullingMode(), int(oxSpatial::CULLING_HIDDEN));
    EXPECT_EQ(deepGeometry->getCullingMode(), int(oxSpatial::CULLING_HIDDEN));
    EXPECT_EQ(root->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND)) << "nodes are walked, not hidden";
    EXPECT_EQ(child->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND));
    EXPECT_EQ(skinned->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND)) << "the skin itself stays drawn";
    EXPECT_EQ(elsewhere->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND));
}
