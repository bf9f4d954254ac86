#include "manipulation/drag/oxGizmoController.h"
#include "manipulation/tests/oxManipulationTestScene.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using ox::test::expectNearVector;

using ox::oxGizmoController;
using ox::oxGizmoNode;
using ox::test::CameraKind;
using ox::test::Vec3;
using Mat3 = Wm4::Matrix3<float>;

// The unscaled world rotation of a gizmo.
Mat3 gizmoRotation(const oxGizmoNode& gizmo)
{
    return gizmo.getWorldTransform().GetRotate();
}

} // namespace

TEST(GizmoController, HandlesAFramesQueueInOrderAndNotifiesEachMovedNodeOnce)
{
    for (const CameraKind kind : {CameraKind::Perspective, CameraKind::Orthographic}) {
        ox::test::oxManipulationEngineScene s(kind);
        ox::oxNode* second = s.addObject(Vec3(2.5f, 0.0f, 0.0f));
        oxGizmoNode* other = s.addGizmo(oxGizmoNode::TRANSLATE, second);
        s.mObject->editLocalTransform(true).SetTranslate(Vec3(-2.0f, 0.0f, 0.0f));
        std::vector<std::string> journal;
        const std::vector<oxGizmoNode*> nodes = {s.mGizmo, other};
        ox::test::oxTestMotionListener first("L1", journal, &nodes), later("L2", journal, &nodes);
        EXPECT_TRUE(s.mController.install3DManipulatorMotionListener(&first));
        EXPECT_TRUE(s.mController.install3DManipulatorMotionListener(&later));
        EXPECT_FALSE(s.mController.install3DManipulatorMotionListener(&first)) << "installed twice";
        s.frame(); // gathers and places the gizmos
        ASSERT_EQ(s.mController.get3DManipulators().size(), 2u);
        const float size = s.mGizmo->getWorldTransform().GetUniformScale();
        const Vec3 centre = s.mGizmo->getWorldTransform().GetTranslate();
        expectNearVector(centre, Vec3(-2.0f, 0.0f, 0.0f), std::string(ox::test::cameraName(kind)) + ": placed");

        // Press on the X arrow of the first gizmo, three moves, release; then
        // a press and release on the second one: all in one frame.
        EXPECT_TRUE(s.press(centre + Vec3(0.5f * size, 0.0f, 0.0f)));
        for (const float x : {-1.5f, -1.0f, -0.5f})
            EXPECT_TRUE(s.move(Vec3(x, 0.0f, 0.0f))) << "taken during the drag";
        EXPECT_TRUE(s.release(Vec3(-0.5f, 0.0f, 0.0f)));
        EXPECT_FALSE(s.move(Vec3(-0.4f, 0.0f, 0.0f))) << "after the release";
        const Vec3 otherArrow = s.onGizmo(other, Vec3(0.0f, 0.5f, 0.0f));
        EXPECT_TRUE(s.press(otherArrow));
        EXPECT_TRUE(s.release(otherArrow));
        EXPECT_TRUE(journal.empty()) << "nothing before the frame";
        s.frame();

        const bool firstIsLower = std::less<oxGizmoNode*>()(s.mGizmo, other);
        const std::string low = firstIsLower ? "0" : "1", high = firstIsLower ? "1" : "0";
        const std::vector<std::string> expected = {
            "L1:translate start", "L2:translate start", "L1:translate end", "L2:translate end",
            "L1:translate start", "L2:translate start", "L1:translate end", "L2:translate end",
            "L1:moved " + low,    "L2:moved " + low,    "L1:moved " + high, "L2:moved " + high};
        EXPECT_EQ(journal, expected) << ox::test::cameraName(kind);
        // The grabbed point followed the pointer to -0.5 (to the pixel).
        const float pixel = kind == CameraKind::Perspective ? 0.02f : 0.0125f;
        expectNearVector(s.mObject->getWorldTransform().GetTranslate(),
                         Vec3(-0.5f - 0.5f * size, 0.0f, 0.0f), "dragged", pixel);
        expectNearVector(second->getWorldTransform().GetTranslate(), Vec3(2.5f, 0.0f, 0.0f), "pressed, not dragged");
        expectNearVector(s.mGizmo->getWorldTransform().GetTranslate(), Vec3(-0.5f - 0.5f * size, 0.0f, 0.0f),
                         "the gizmo follows its object", pixel);

        journal.clear();
        EXPECT_TRUE(s.mController.uninstall3DManipulatorMotionListener(&first));
        EXPECT_FALSE(s.mController.uninstall3DManipulatorMotionListener(&first));
        s.press(s.onGizmo(s.mGizmo, Vec3(0.5f, 0.0f, 0.0f)));
        s.release(s.onGizmo(s.mGizmo, Vec3(0.5f, 0.0f, 0.0f)));
        s.frame();
        EXPECT_EQ(journal, (std::vector<std::string>{"L2:translate start", "L2:translate end", "L2:moved 0"}));
    }
}

TEST(GizmoController, HoverMovesOnlyHighlight)
{
    ox::test::oxManipulationEngineScene s(CameraKind::Perspective);
    std::vector<std::string> journal;
    ox::test::oxTestMotionListener listener("L", journal);
    s.mController.install3DManipulatorMotionListener(&listener);
    s.frame();
    EXPECT_FALSE(s.move(s.onGizmo(s.mGizmo, Vec3(0.0f, 0.5f, 0.0f))));
    s.frame();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(s.mController.getPickedAxeIndex(s.mGizmo), 1);
    EXPECT_EQ(s.mController.getPickedAxeHighlightColor(s.mGizmo), oxGizmoNode::csColorsHighlight[1]);
    s.move(Vec3(3.0f, 2.0f, 0.0f));
    s.frame();
    EXPECT_EQ(s.mController.getPickedAxeIndex(s.mGizmo), -1);
    EXPECT_EQ(s.mController.getPickedAxeColor(s.mGizmo), Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
}

TEST(GizmoController, OrientsTheGizmoByTheOrientationReference)
{
    ox::test::oxManipulationEngineScene s(CameraKind::Perspective);
    // The object sits under a turned parent.
    Mat3 parentTurn;
    parentTurn.FromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), 0.5f);
    auto* parent = new ox::oxNode();
    parent->editLocalTransform(true).SetRotate(parentTurn);
    s.mScene->attachChild(parent);
    auto* child = new ox::oxNode();
    parent->attachChild(child);
    s.mScene->UpdateGS(true);
    Mat3 customTurn;
    customTurn.FromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), 0.3f);
    ox::oxGenericTransformation<float> custom;
    custom.SetRotate(customTurn);
    custom.SetTranslate(Vec3(1.0f, 2.0f, 3.0f));
    s.mController.setCustomTransformation(custom);
    // The camera looks down -Z: right X, up Y, direction -Z.
    const Mat3 view(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, -1.0f), true);

    struct Row {
        const char* name;
        int reference;
        std::vector<ox::oxSpatial*> objects;
        Mat3 rotation;
        Vec3 position;
    };
    const Row rows[] = {
        {"local, one object under a turned parent", 0, {child}, parentTurn, Vec3(0, 0, 0)},
        {"local, two objects", 0, {child, s.mObject}, Mat3::IDENTITY, Vec3(0, 0, 0)},
        {"world", 1, {child}, Mat3::IDENTITY, Vec3(0, 0, 0)},
        {"view", 2, {child}, view, Vec3(0, 0, 0)},
        {"custom", 3, {child}, customTurn, Vec3(1.0f, 2.0f, 3.0f)},
        {"custom feature", 4, {child}, customTurn, Vec3(1.0f, 2.0f, 3.0f)},
    };
    for (const Row& row : rows) {
        s.mController.setOrientationReference(oxGizmoController::OrientationReference(row.reference));
        s.mGizmo->setReferenceObjects(row.objects);
        s.frame();
        const Mat3 got = gizmoRotation(*s.mGizmo);
        for (int c = 0; c < 3; ++c)
            expectNearVector(got.GetColumn(c), row.rotation.GetColumn(c),
                             std::string("case ") + row.name + ", column " + std::to_string(c), 1e-5f);
        expectNearVector(s.mGizmo->getWorldTransform().GetTranslate(), row.position,
                         std::string("case ") + row.name + ", position");
    }
}

TEST(GizmoController, ACustomTranslationFollowsTranslationDrags)
{
    ox::test::oxManipulationEngineScene s(CameraKind::Perspective);
    ox::oxGenericTransformation<float> custom;
    custom.SetTranslate(Vec3(-1.0f, 0.0f, 0.0f));
    s.mController.setCustomTransformation(custom);
    s.mController.useCustomTranslate(true);
    s.frame();
    expectNearVector(s.mGizmo->getWorldTransform().GetTranslate(), Vec3(-1.0f, 0.0f, 0.0f), "at the custom translation");
    const float size = s.mGizmo->getWorldTransform().GetUniformScale();
    s.press(Vec3(-1.0f + 0.5f * size, 0.0f, 0.0f));
    s.move(Vec3(1.0f + 0.5f * size, 0.0f, 0.0f));
    s.release(Vec3(1.0f + 0.5f * size, 0.0f, 0.0f));
    s.frame();
    const float moved = s.mObject->getWorldTransform().GetTranslate().X();
    EXPECT_NEAR(moved, 2.0f, 0.02f);
    expectNearVector(s.mController.getCustomTransformation().GetTranslate(), Vec3(-1.0f + moved, 0.0f, 0.0f),
                     "the custom translation moved with the objects");
    expectNearVector(s.mGizmo->getWorldTransform().GetTranslate(), Vec3(-1.0f + moved, 0.0f, 0.0f), "the gizmo too");
}

TEST(GizmoController, AGizmoInModeThreeIsNeitherPlacedNorPicked)
{
    ox::test::oxManipulationEngineScene s(CameraKind::Perspective);
    s.frame();
    const Vec3 onArrow = s.onGizmo(s.mGizmo, Vec3(0.5f, 0.0f, 0.0f));
    s.mGizmo->setMode(oxGizmoNode::NONE);
    s.mObject->editLocalTransform(true).SetTranslate(Vec3(2.0f, 0.0f, 0.0f));
    const ox::oxGenericTransformation<float> before = s.mGizmo->getLocalTransform();
    EXPECT_FALSE(s.press(onArrow));
    s.release(onArrow);
    s.frame();
    EXPECT_EQ(s.mGizmo->getLocalTransform(), before) << "not placed at the moved object";
}

TEST(GizmoController, ADisabledControllerKeepsItsEvents)
{
    ox::test::oxManipulationEngineScene s(CameraKind::Perspective);
    std::vector<std::string> journal;
    ox::test::oxTestMotionListener listener("L", journal);
    s.mController.install3DManipulatorMotionListener(&listener);
    s.frame();
    s.mController.setEnabled(false);
    const Vec3 onArrow = s.onGizmo(s.mGizmo, Vec3(0.5f, 0.0f, 0.0f));
    EXPECT_TRUE(s.press(onArrow)) << "taken even while disabled";
    s.frame();
    EXPECT_TRUE(journal.empty());
    s.mController.setEnabled(true);
    s.frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"L:translate start", "L:moved ?"}));

    // Cleared events are gone for good.
    journal.clear();
    s.release(onArrow);
    s.mController.clearControllerEvents();
    s.frame();
    EXPECT_TRUE(journal.empty());
}
