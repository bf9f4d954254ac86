/*
 * Checks that a billboard node turns about its Y axis to face a camera, and how it holds, streams
 * and clones its camera link. The alignment tests build a small tree of parent, billboard and
 * marker child, set a camera, run an update and read the world transforms; the marker's offset
 * shows where the turned +Z points. The camera has to be set before the update, because the turn
 * is made there and not in AlignTo. The remaining tests follow the camera's reference count, then
 * a stream round trip and a link to an object of the wrong type.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxBillboardNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using namespace ox::test;
using Wm4::Matrix3;
using Wm4::Vector3;

namespace {

// The camera comes back with no reference held on it, so the caller must pass it to something that
// takes one, as a billboard does; otherwise it is never freed.
oxCamera* cameraAt(const Vector3<float>& location)
{
    oxCamera* camera = new oxCamera;
    camera->SetLocation(location);
    return camera;
}

// A billboard with a child one unit along its model +Z: after alignment
// the child sits on the side of the camera.
struct Rig {
    // Only the parent is held by a counted pointer. The billboard and the marker are raw pointers
    // kept alive by the tree, so they stay valid only while they are attached under it.
    oxPointer<oxNode> parent = new oxNode;
    oxBillboardNode* billboard = new oxBillboardNode;
    oxNode* marker = new oxNode;

    Rig()
    {
        parent->attachChild(billboard);
        billboard->attachChild(marker);
        marker->editLocalTransform(false).SetTranslate(Vector3<float>(0.0f, 0.0f, 1.0f));
    }
};

// Goes on after a mismatch, so one run reports every wrong entry. The caller must pass at least
// three rows of expected values, since the index is not checked.
void expectRows(const Matrix3<float>& m, const std::vector<Vector3<float>>& rows, const std::string& name)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], rows[size_t(r)][c], 1e-6f) << "case " << name << " row " << r << " column " << c;
}

} // namespace

TEST(BillboardNodeAlignment, TurnsAboutModelYTowardsTheCamera)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector3<float> nodeTranslate;
        Vector3<float> camera;
        std::vector<Vector3<float>> rows;
    };
    // The third column of the expected rows is where model +Z ends up. In the last case, camera
    // minus node is (1, -1, 1); without Y and normalized that is (h, 0, h), the third column. With
    // the camera straight above, nothing is left once Y is dropped, so there is no direction to
    // face and the node must stay unturned.
    const std::vector<Case> cases = {
        {"camera on +X", {0, 0, 0}, {1, 0, 0}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {"camera on +Z", {0, 0, 0}, {0, 0, 4}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"camera behind", {0, 0, 0}, {0, 0, -3}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
        {"camera straight above", {0, 0, 0}, {0, 5, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"node moved, camera in front", {2, 0, 0}, {2, 9, 7}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"node moved, camera at 45 degrees", {2, 0, 0}, {3, -1, 1}, {{h, 0, h}, {0, 1, 0}, {-h, 0, h}}},
    };
    for (const Case& row : cases) {
        Rig rig;
        rig.billboard->editLocalTransform(false).SetTranslate(row.nodeTranslate);
        rig.billboard->AlignTo(cameraAt(row.camera));
        rig.parent->UpdateGS(true);

        const oxGenericTransformation<float>& world = rig.billboard->getWorldTransform();
        expectRows(world.GetMatrix(), row.rows, row.name);
        // This must hold even for the cases whose expected matrix is the identity at a zero
        // translation: an aligned node's world is not flagged as identity, whatever its numbers
        // are.
        EXPECT_FALSE(world.IsIdentity()) << "case " << row.name;
        EXPECT_TRUE(world.IsRSMatrix()) << "case " << row.name;
        // Compared exactly, because the turn happens about the node's own origin and must leave
        // its position alone.
        EXPECT_EQ(world.GetTranslate(), row.nodeTranslate) << "case " << row.name;
        // The child is placed under the turned frame.
        const Vector3<float> offset = rig.marker->getWorldTransform().GetTranslate() - row.nodeTranslate;
        EXPECT_NEAR(offset.X(), row.rows[0][2], 1e-6f) << "case " << row.name;
        EXPECT_NEAR(offset.Z(), row.rows[2][2], 1e-6f) << "case " << row.name;
    }
}

// The expected direction is computed in world space, while the billboard has to undo the parent's
// rotation to reach it. The origin is near (0.53, 0.5, 1.71), so the flattened unit direction to
// the eye is about (0.397, 0, -0.918), and the marker must be offset by twice that.
TEST(BillboardNodeAlignment, FacesTheCameraUnderATurnedAndScaledParent)
{
    Rig rig;
    oxGenericTransformation<float>& parent = rig.parent->editLocalTransform(false);
    parent.SetRotate(Matrix3<float>(Vector3<float>(0.0f, 1.0f, 0.0f), 0.7f));
    parent.SetUniformScale(2.0f);
    parent.SetTranslate(Vector3<float>(-1.0f, 0.5f, 3.0f));
    rig.billboard->editLocalTransform(false).SetTranslate(Vector3<float>(1.0f, 0.0f, 0.0f));
    const Vector3<float> eye(3.0f, 2.0f, -4.0f);
    rig.billboard->AlignTo(cameraAt(eye));
    rig.parent->UpdateGS(true);

    // The origin is read back from the updated world transform because the parent's rotation,
    // scale and translation all move it away from the local (1, 0, 0).
    const Vector3<float> origin = rig.billboard->getWorldTransform().GetTranslate();
    Vector3<float> toEye = eye - origin;
    toEye.Y() = 0.0f;
    toEye.Normalize();
    const Vector3<float> offset = rig.marker->getWorldTransform().GetTranslate() - origin;
    // The factor 2 is the parent's scale applied to the marker's one unit; the turn itself must
    // not change lengths.
    EXPECT_NEAR(offset.X(), 2.0f * toEye.X(), 1e-5f);
    EXPECT_NEAR(offset.Y(), 0.0f, 1e-5f);
    EXPECT_NEAR(offset.Z(), 2.0f * toEye.Z(), 1e-5f);
    EXPECT_TRUE(rig.billboard->getWorldTransform().IsUniformScale());
}

TEST(BillboardNodeAlignment, ShearedWorldKeepsItsGeneralForm)
{
    Rig rig;
    // A sheared parent: the world is a general matrix, not a rotation and a scale.
    rig.parent->editLocalTransform(false).SetMatrix(Matrix3<float>(1, 0.5f, 0, 0, 1, 0, 0, 0, 1));
    // The turn sends model +Z to (1, 0, 0). The shear adds half of Y to X, and Y is zero here, so
    // the offset stays (1, 0, 0).
    rig.billboard->AlignTo(cameraAt(Vector3<float>(1.0f, 0.0f, 0.0f)));
    rig.parent->UpdateGS(true);
    const oxGenericTransformation<float>& world = rig.billboard->getWorldTransform();
    EXPECT_FALSE(world.IsRSMatrix());
    // Parent linear part times the turn, applied to model +Z.
    const Vector3<float> offset = rig.marker->getWorldTransform().GetTranslate();
    EXPECT_NEAR(offset.X(), 1.0f, 1e-6f);
    EXPECT_NEAR(offset.Y(), 0.0f, 1e-6f);
    EXPECT_NEAR(offset.Z(), 0.0f, 1e-6f);
}

TEST(BillboardNodeAlignment, OnlyTheFullUpdateTurnsAndNoCameraMeansAPlainGroup)
{
    Rig rig;
    // With no camera set, the full update leaves the marker at its plain local offset.
    rig.parent->UpdateGS(true);
    EXPECT_EQ(rig.marker->getWorldTransform().GetTranslate(), Vector3<float>(0.0f, 0.0f, 1.0f));

    rig.billboard->AlignTo(cameraAt(Vector3<float>(1.0f, 0.0f, 0.0f)));
    // Marks the world data as out of date so that the flag-driven update has work to do here;
    // without it, an unturned matrix would prove little.
    rig.billboard->setDirty(SF_WORLD_DATA, true, false);
    rig.parent->UpdateGS_Flags();
    expectRows(rig.billboard->getWorldTransform().GetMatrix(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "flag update");

    // The camera given earlier is still in place, so a full update started at the billboard itself
    // is enough to turn it.
    rig.billboard->UpdateGS(true);
    expectRows(rig.billboard->getWorldTransform().GetMatrix(), {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, "full update");
}

TEST(BillboardNodeCamera, AlignToHoldsOneReference)
{
    oxPointer<oxCamera> first = new oxCamera;
    oxPointer<oxCamera> second = new oxCamera;
    oxPointer<oxBillboardNode> node = new oxBillboardNode(first.get());
    // One reference is the test's own pointer and the other is the node's. Setting the same camera
    // again must leave the count at 2, while changing to another camera or to null must release
    // the old one.
    EXPECT_EQ(first->GetReferences(), 2);
    node->AlignTo(first.get());
    EXPECT_EQ(first->GetReferences(), 2);
    node->AlignTo(second.get());
    EXPECT_EQ(first->GetReferences(), 1);
    EXPECT_EQ(second->GetReferences(), 2);
    node->AlignTo(nullptr);
    EXPECT_EQ(second->GetReferences(), 1);

    second->SetName("eye");
    node->AlignTo(second.get());
    // The camera is not a child of the node, so these lookups succeed only if the search also
    // follows the camera link.
    EXPECT_EQ(node->GetObjectByName("eye"), second.get());
    EXPECT_EQ(node->GetObjectByID(second->GetID()), second.get());
}

TEST(BillboardNodeStream, RoundTripKeepsTheCameraAndItsReferences)
{
    // Has to come before loading, which creates objects from the type names in the stream.
    ensureSceneTestFactories();
    oxPointer<oxBillboardNode> node = new oxBillboardNode(cameraAt(Vector3<float>(1.0f, 2.0f, 3.0f)));
    node->SetName("bb");
    node->attachChild(new oxNode);
    bool ok = false;
    const std::vector<char> bytes = saveStream({node.get()}, 0x6001E, &ok);
    ASSERT_TRUE(ok);

    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(bytes, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    const oxBillboardNode* back = oxStaticCast<oxBillboardNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Equals(node.get()));
    // The camera is checked separately because Equals does not cover it: further down, a clone
    // without a camera still compares equal.
    ASSERT_NE(back->getCamera(), nullptr);
    EXPECT_EQ(back->getCamera()->GetLocation(), Vector3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back->getCamera()->GetReferences(), 1) << "the node's reference, and nothing leaked";

    oxRttiInterface* clone = nullptr;
    // A null target makes Clone create the object. The copy does not share the camera, so its link
    // starts out null.
    ASSERT_TRUE(back->Clone(clone));
    oxPointer<oxBillboardNode> copy = oxStaticCast<oxBillboardNode>(clone);
    EXPECT_EQ(copy->getCamera(), nullptr);
    EXPECT_TRUE(copy->Equals(back));
    // A target of another type is refused and stays with the caller, which is why it is deleted by
    // hand.
    oxRttiInterface* wrong = new oxNode;
    EXPECT_FALSE(back->Clone(wrong));
    delete wrong;
}

TEST(BillboardNodeStream, CameraLinkToAnotherTypeLeavesNoCamera)
{
    ensureSceneTestFactories();
    oxTestRecordWriter w(0x6001E);
    w.header("VEB 6.30");
    w.topLevel();
    w.record("oxCore.oxBillboardNode", 0x10, [](oxTestRecordWriter& r) {
        writeSpatialPart(r, oxTestSpatialFields{});
        r.i32(0);    // no children
        // The link names record 0x20, which is written below as a plain node. The load must still
        // succeed and only drop the link.
        r.u64(0x20); // "camera"
    });
    w.record("oxCore.oxNode", 0x20, [](oxTestRecordWriter& r) {
        writeSpatialPart(r, oxTestSpatialFields{});
        r.i32(0);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(w.bytes(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    const oxBillboardNode* node = oxStaticCast<oxBillboardNode>(loaded[0].get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getCamera(), nullptr);
}
