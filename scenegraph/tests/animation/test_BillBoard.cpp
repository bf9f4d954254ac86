#include "scenegraph/animation/oxBillBoardController.h"
#include "scenegraph/animation/oxBillBoardManager.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using ox::test::kV630;
using Wm4::Vector3;

namespace {

// A camera node at a place, its camera looking down its local -Z, and a
// node at the origin carrying a billboard that faces it.
struct BillboardRig {
    explicit BillboardRig(const Vector3<float>& cameraAt, const Vector3<float>& axis = Vector3<float>(0, 0, 0))
    {
        root = new oxNode;
        camera = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
        camera->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(true).MakeIdentity());
        camera->setLocalTranslate(cameraAt, true);
        object = new oxNode;
        object->SetName("sign");
        root->attachChild(object);
        root->attachChild(camera);
        controller = new oxBillBoardController(camera, axis);
        object->AttachController(controller);
        root->UpdateGS(true);
    }
    Vector3<float> column(int c) const
    {
        const Wm4::Matrix3<float>& m = object->getLocalTransform().GetRotate();
        return Vector3<float>(m[0][c], m[1][c], m[2][c]);
    }

    oxPointer<oxNode> root;
    oxCameraNode* camera;
    oxNode* object;
    oxBillBoardController* controller;
};

void expectColumn(const BillboardRig& rig, int c, const Vector3<float>& expected, const char* what)
{
    const Vector3<float> actual = rig.column(c);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " column " << c << " row " << i;
}

} // namespace

TEST(BillBoardUpdate, FreeAndLockedFramesFaceTheCamera)
{
    BillboardRig free(Vector3<float>(0, 0, 10));
    EXPECT_FALSE(free.controller->isAxisLocked());
    ASSERT_TRUE(free.controller->Update(1.0));
    expectColumn(free, 0, {1, 0, 0}, "free");
    expectColumn(free, 1, {0, 1, 0}, "free");
    expectColumn(free, 2, {0, 0, 1}, "free");
    EXPECT_TRUE(free.object->getLocalTransform().IsRSMatrix());

    BillboardRig locked(Vector3<float>(10, 0, 0), Vector3<float>(0, 1, 0));
    EXPECT_TRUE(locked.controller->isAxisLocked());
    ASSERT_TRUE(locked.controller->Update(1.0));
    expectColumn(locked, 0, {0, 0, -1}, "locked");
    expectColumn(locked, 1, {0, 1, 0}, "locked");
    expectColumn(locked, 2, {1, 0, 0}, "locked");

    // The camera straight along the axis: X falls back to the camera's right vector.
    BillboardRig along(Vector3<float>(0, 10, 0), Vector3<float>(0, 1, 0));
    ASSERT_TRUE(along.controller->Update(1.0));
    expectColumn(along, 0, {1, 0, 0}, "along");
    expectColumn(along, 2, {0, 0, 1}, "along");

    // A camera on the object gives no direction: the rotation stays.
    BillboardRig on(Vector3<float>(0, 0, 0));
    on.object->editLocalTransform(false).SetRotate(Wm4::Matrix3<float>(Vector3<float>(0, 0, 1), 1.0f));
    ASSERT_TRUE(on.controller->Update(1.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(on.column(0)[i]));
    EXPECT_NEAR(on.column(0)[0], std::cos(1.0f), 1e-6f);
}

TEST(BillBoardUpdate, AxisModeAndMissingCamera)
{
    oxPointer<oxBillBoardController> c = new oxBillBoardController;
    EXPECT_FALSE(c->isAxisLocked());
    c->setBlockAxe(Vector3<float>(0, 2, 0));
    EXPECT_TRUE(c->isAxisLocked());
    c->setBlockAxe(Vector3<float>(0, 0.0005f, 0));
    EXPECT_FALSE(c->isAxisLocked()) << "squared length below 1e-6";
    c->setBlockAxe(Vector3<float>(0, 0, 0));
    EXPECT_FALSE(c->isAxisLocked());

    oxPointer<oxNode> node = new oxNode;
    node->AttachController(c.get());
    EXPECT_TRUE(c->Update(1.0)) << "no camera node: the gate is passed";
    EXPECT_TRUE(node->getLocalTransform().IsIdentity());
}

TEST(BillBoardStream, RoundTripKeepsCameraFlagAndAxis)
{
    test::ensureSceneTestFactories();
    BillboardRig rig(Vector3<float>(10, 0, 0), Vector3<float>(0, 3, 0));
    rig.controller->maxTime = 2.0;
    // No version gate: every version writes and reads the same form.
    oxPointer<oxBillBoardController> back;
    for (uint32_t version : {test::kV403, test::kV520, kV630}) {
        SCOPED_TRACE(testing::Message() << std::hex << "version " << version);
        oxBaseStream save;
        save.SetVersion(oxStreamVersion::fromPacked(version));
        EXPECT_EQ(rig.controller->GetDiskUsed(save) - rig.controller->oxObject::GetDiskUsed(save), 66);
        save.InsertTopLevel(rig.root.get());
        char* buffer = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(save.Save(buffer, size)) << "records fill their declared size";
        std::vector<char> bytes(buffer, buffer + size);
        delete[] buffer;

        oxBaseStream load;
        load.SetVersion(oxStreamVersion::fromPacked(version));
        ASSERT_TRUE(load.Load(bytes.data(), bytes.size()));
        ASSERT_EQ(load.GetObjectCount(), 1);
        oxPointer<oxNode> root = oxStaticCast<oxNode>(load.GetObjectAt(0));
        load.RemoveAllToLevel();
        ASSERT_NE(root.get(), nullptr);
        oxNode* object = oxStaticCast<oxNode>(root->getChild(0));
        ASSERT_NE(object, nullptr);
        back = oxStaticCast<oxBillBoardController>(object->GetController(0));
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(back->cameraNode(), root->getChild(1));
        EXPECT_TRUE(back->isAxisLocked());
        EXPECT_EQ(back->getBlockAxe(), Vector3<float>(0, 3, 0));
        EXPECT_EQ(back->maxTime, 2.0);
        EXPECT_TRUE(back->Equals(rig.controller));
    }

    oxRttiInterface* copy = nullptr;
    ASSERT_TRUE(back->Clone(copy));
    oxPointer<oxBillBoardController> clone = oxStaticCast<oxBillBoardController>(copy);
    EXPECT_EQ(clone->cameraNode(), nullptr);
    EXPECT_FALSE(clone->isAxisLocked());
}

// A camera link naming another kind of object, or a camera node that
// nothing holds, is dropped; the stored flag is taken as it is.
TEST(BillBoardStream, CameraLinksAreChecked)
{
    test::ensureSceneTestFactories();
    for (bool orphanCamera : {false, true}) {
        test::oxTestRecordWriter w(kV630);
        w.header("VEB 6.30");
        w.topLevel();
        w.record("oxCore.oxBillBoardController", 0x20, [&](test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            test::oxTestControllerFields fields;
            test::writeControllerPart(r, fields);
            r.u64(orphanCamera ? 0x40 : 0x30);
            r.u8(1);
            r.f32(0.0f);
            r.f32(0.0f);
            r.f32(0.0f);
        });
        w.record("oxCore.oxFloatArray", 0x30, [](test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(0);
        });
        if (orphanCamera)
            w.record("oxCore.oxCameraNode", 0x40, [](test::oxTestRecordWriter& r) {
                test::oxTestSpatialFields fields;
                test::writeSpatialPart(r, fields);
                r.i32(0); // children
                r.u64(0); // camera
                r.i32(1); // convention
            });
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(test::loadStream(w.bytes(), loaded)) << "orphan " << orphanCamera;
        oxBillBoardController* c = nullptr;
        for (const oxPointer<oxObject>& object : loaded)
            if (!c)
                c = oxStaticCast<oxBillBoardController>(object.get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->cameraNode(), nullptr) << "orphan " << orphanCamera;
        EXPECT_TRUE(c->isAxisLocked()) << "the stored flag, though the axis is zero";
    }
}

namespace {

class BillBoardManagerScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScene = new oxScene;
        mCamera = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
        mCamera->setLocalTranslate(Vector3<float>(0, 0, 10), true);
        mScene->attachChild(mCamera);
        mEngine.setScene(mScene.get());
        mEngine.installController(&mManager);
    }
    void TearDown() override { mEngine.removeController(&mManager); }

    // A node at x carrying a billboard on the camera; with a leaf below it
    // when asked (drawable subtrees mark their parents' bounds as they go).
    oxNode* addSign(const std::string& name, float x, bool withLeaf)
    {
        oxNode* node = new oxNode;
        node->SetName(name);
        node->editLocalTransform(true).SetTranslate(Vector3<float>(x, 0, 0));
        if (withLeaf)
            node->attachChild(new test::oxTestLeaf);
        node->AttachController(new oxBillBoardController(mCamera));
        mScene->attachChild(node);
        return node;
    }
    // What a drawn frame leaves: the flags cleared.
    void drawn() { mScene->Clean_Flags(); }
    void moveCamera(float z) { mCamera->setLocalTranslate(Vector3<float>(0, 0, z), true); }
    bool listed(const oxSpatial* node) const
    {
        for (const oxPointer<oxBillBoardController>& c : mManager.getBillBoards())
            if (c->GetObject() == node)
                return true;
        return false;
    }

    oxPointer<oxScene> mScene;
    oxCameraNode* mCamera;
    test::oxTestEngine mEngine;
    oxBillBoardManager mManager{&mEngine};
};

} // namespace

TEST_F(BillBoardManagerScene, CameraMovesTurnEveryListedBillboard)
{
    oxNode* a = addSign("a", 5, false);
    oxNode* b = addSign("b", -5, false);
    mEngine.updateEngine();
    ASSERT_EQ(mManager.getBillBoards().size(), 2u) << "a structural change rebuilds the list";
    drawn();

    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    moveCamera(20);
    mEngine.updateEngine();
    // Facing the camera: local Z points from the sign to the camera.
    EXPECT_GT(a->getLocalTransform().GetRotate()[0][2], -1.0f);
    EXPECT_LT(a->getLocalTransform().GetRotate()[0][2], 0.0f);
    EXPECT_GT(b->getLocalTransform().GetRotate()[0][2], 0.0f);
    const std::string stats = mManager.getStats();
    EXPECT_EQ(stats.rfind("Update 2 animations in ", 0), 0u) << stats;
    const std::string tail = "ms(a [BillBoard],b [BillBoard],)";
    ASSERT_GE(stats.size(), tail.size());
    EXPECT_EQ(stats.substr(stats.size() - tail.size()), tail) << stats;
    drawn();

    // Still camera: nothing is turned.
    a->editLocalTransform(false).SetRotate(Wm4::Matrix3<float>(true).MakeIdentity());
    mEngine.updateEngine();
    EXPECT_EQ(a->getLocalTransform().GetRotate()[0][0], 1.0f);
    EXPECT_EQ(a->getLocalTransform().GetRotate()[0][2], 0.0f);
}

// The flags the manager reads. By the time the controllers run, the engine
// has cleared the bound bit of the root's accumulated flags; the root's own
// flags still carry it until the frame is drawn. A removal that leaves no
// such bit (a subtree without drawables) is caught when the camera next
// moves, before the removed billboard would be turned; the list holds
// references, so the removed controller is never read after it is freed.
TEST_F(BillBoardManagerScene, ListNeverHoldsARemovedNode)
{
    oxNode* drawable = addSign("drawable", 5, true);
    oxNode* bare = addSign("bare", -5, false);
    oxNode* stays = addSign("stays", 0, true);
    mEngine.updateEngine();
    ASSERT_EQ(mManager.getBillBoards().size(), 3u);
    drawn();

    ASSERT_TRUE(mScene->removeChild(drawable));
    EXPECT_TRUE(mScene->getDirtinessFlags() & SF_WORLD_BOUND);
    mEngine.updateEngine();
    EXPECT_FALSE(mScene->getUpdateFlags() & SF_WORLD_BOUND) << "cleared from the accumulated flags";
    EXPECT_TRUE(mScene->getDirtinessFlags() & SF_WORLD_BOUND) << "kept in the root's own flags";
    EXPECT_FALSE(listed(drawable));
    EXPECT_EQ(mManager.getBillBoards().size(), 2u);
    drawn();

    ASSERT_TRUE(mScene->removeChild(bare)); // frees the node and its controller's last owner but the list
    moveCamera(30);
    mEngine.updateEngine();
    EXPECT_FALSE(listed(bare));
    ASSERT_EQ(mManager.getBillBoards().size(), 1u);
    EXPECT_EQ(mManager.getBillBoards()[0]->GetObject(), stays);

    // The camera node removed (and released by the scene): the manager still
    // reads it safely.
    drawn();
    oxCameraNode* camera = mCamera;
    ASSERT_TRUE(mScene->removeChild(camera));
    mEngine.updateEngine();
    EXPECT_EQ(mManager.getBillBoards().size(), 1u);

    mManager.clearController();
    EXPECT_TRUE(mManager.getBillBoards().empty());
}
