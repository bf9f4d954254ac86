/*
 * Checks how a camera node keeps its local rotation, its camera and its saved form in step. The
 * facing convention decides which matrix column holds each camera axis, so the tests write through
 * one side and read through the other. World updates start at the root and carry the resulting
 * frame down to the camera, while edits mark dirtiness flags back up the parent chain. The stream
 * test loads a hand-written record and then a freshly saved node.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

void expectNearCameraNode(const Vector3<float>& a, const Vector3<float>& b, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << what << " component " << i;
}

// The matrix is indexed row first, so a column is gathered by fixing the second index.
Vector3<float> column(const oxGenericTransformation<float>& t, int c)
{
    return Vector3<float>(t.GetMatrix()[0][c], t.GetMatrix()[1][c], t.GetMatrix()[2][c]);
}

} // namespace

TEST(CameraNodeFrame, ConventionsCoupleTheLocalRotationAndTheCamera)
{
    oxPointer<oxCameraNode> minusZ = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
    expectNearCameraNode(column(minusZ->getLocalTransform(), 0), {1, 0, 0}, "convention 1 column 0");
    expectNearCameraNode(column(minusZ->getLocalTransform(), 2), {0, 0, 1}, "convention 1 column 2");

    // Here D sits in column 0 and R in column 2, so the same starting camera gives (0, 0, -1) and
    // (1, 0, 0) in those places.
    oxPointer<oxCameraNode> alongX = new oxCameraNode(new oxCamera, oxCameraNode::FACING_X);
    expectNearCameraNode(column(alongX->getLocalTransform(), 0), {0, 0, -1}, "convention 0 column 0");
    expectNearCameraNode(column(alongX->getLocalTransform(), 2), {1, 0, 0}, "convention 0 column 2");

    // D is stored negated under this convention: (0, 0, -1) becomes (0, 0, 1) in column 2, and the
    // getter negates it again.
    minusZ->setLocalDVector(Vector3<float>(0, 0, -1), false);
    expectNearCameraNode(column(minusZ->getLocalTransform(), 2), {0, 0, 1}, "negated D in column 2");
    expectNearCameraNode(minusZ->getLocalDVector(), {0, 0, -1}, "D read back");

    oxPointer<oxCameraNode> other = new oxCameraNode(nullptr, static_cast<oxCameraNode::FacingConvention>(2));
    // Flags are cleared first so that the final check can only see what the setter marked.
    other->Clean_Flags();
    const oxGenericTransformation<float> before = other->getLocalTransform();
    other->setLocalRVector(Vector3<float>(5, 5, 5), true);
    expectNearCameraNode(other->getLocalRVector(), {0, 0, 0}, "unknown convention reads zero");
    expectNearCameraNode(column(other->getLocalTransform(), 0), column(before, 0), "nothing written");
    EXPECT_NE(other->getDirtinessFlags(), 0u) << "still marked";
}

TEST(CameraNodeFrame, WorldUpdatesCopyTheFrameAndOnlyTheIncrementalOneRefreshesMatrices)
{
    oxPointer<oxNode> root = new oxNode;
    oxCamera* camera = new oxCamera;
    oxCameraNode* node = new oxCameraNode(camera, oxCameraNode::FACING_X);
    root->attachChild(node);
    // An identity rotation makes the expected axes readable straight from the columns: D is (1, 0,
    // 0), U is (0, 1, 0), R is (0, 0, 1).
    node->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(true).MakeIdentity());
    root->editLocalTransform(true).SetTranslate(Vector3<float>(0, 0, 4));

    root->UpdateGS(true);
    expectNearCameraNode(camera->GetDVector(), {1, 0, 0}, "D");
    expectNearCameraNode(camera->GetUVector(), {0, 1, 0}, "U");
    expectNearCameraNode(camera->GetRVector(), {0, 0, 1}, "R");
    expectNearCameraNode(camera->GetLocation(), {0, 0, 4}, "location from the parent");
    EXPECT_EQ(camera->getView()(3, 3), 0.0f) << "the full update leaves the matrices";

    root->UpdateGS_Flags();
    EXPECT_EQ(camera->getView()(3, 3), 1.0f) << "the incremental update refreshes them";

    // A scaled world still gives unit axes.
    root->editLocalTransform(true).SetUniformScale(2.0f);
    // If the scale leaked into the axis, its length would be 2 instead of 1.
    root->UpdateGS(true);
    EXPECT_NEAR(camera->GetDVector().Length(), 1.0f, 1e-5f);
}

TEST(CameraNodeFlags, EditCameraMarksAsAsked)
{
    oxPointer<oxNode> root = new oxNode;
    oxNode* middle = new oxNode;
    root->attachChild(middle);
    oxCameraNode* node = new oxCameraNode(new oxCamera, oxCameraNode::FACING_X);
    middle->attachChild(node);
    root->Clean_Flags();

    node->editCamera(false, false);
    EXPECT_EQ(root->getDirtinessFlags(), 0u);
    node->editCamera(false, true);
    for (const oxSpatial* s : {static_cast<const oxSpatial*>(node), static_cast<const oxSpatial*>(middle),
                               static_cast<const oxSpatial*>(root.get())})
        EXPECT_TRUE(s->getDirtinessFlags() & SF_CAMERA);
    // Comparing with the mask itself demands both bits; a plain truth test would pass with either
    // one.
    EXPECT_EQ(node->getDirtinessFlags() & 0x5u, 0x5u);
}

TEST(CameraNodeStream, ConventionFrom514AndCameraLink)
{
    ensureSceneTestFactories();
    // 5.13: no convention field; the camera link resolves.
    oxTestRecordWriter w(0x5000D);
    w.header28("VEB 5.13");
    w.topLevel();
    w.record("oxCore.oxCameraNode", 0x10, [](oxTestRecordWriter& r) {
        oxTestSpatialFields fields;
        fields.name = "n";
        writeSpatialPart(r, fields);
        r.i32(0);    // no children
        r.u64(0x20); // camera
    });
    // The node's record names id 0x20 before this record appears, so the loader has to resolve a
    // forward link.
    w.record("oxCore.oxCamera", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        for (float v : {0.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f, 1.f, 2.f, -.5f, .5f, -.5f, .5f})
            r.f32(v);
        for (int i = 0; i < 6; ++i)
            r.f32(0.0f);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(w.bytes(), loaded));
    // Two records were written but one is top level; the camera is reached through the node.
    ASSERT_EQ(loaded.size(), 1u);
    oxCameraNode* old = oxStaticCast<oxCameraNode>(loaded[0].get());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getFacingConvention(), oxCameraNode::FACING_X);
    ASSERT_NE(old->getCamera(), nullptr);
    EXPECT_EQ(old->GetName(), "n");

    // This convention differs from the FACING_X fallback seen above, so a value lost in saving
    // would show.
    oxPointer<oxCameraNode> node = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
    loaded.clear();
    ASSERT_TRUE(loadStream(saveStream({node.get()}, 0x6001E), loaded));
    oxCameraNode* back = oxStaticCast<oxCameraNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getFacingConvention(), oxCameraNode::FACING_MINUS_Z);
    EXPECT_TRUE(back->Equals(node.get()));
    EXPECT_TRUE(back->getCamera()->Equals(node->getCamera()));
}
