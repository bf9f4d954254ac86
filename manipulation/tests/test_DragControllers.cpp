/*
 * Drives the translate, rotate and scale drag controllers directly, with no engine between, and
 * checks the objects' world transformations, the picked axis and the listener's journal. A drag
 * here runs in a fixed order: a point on the gizmo is projected to a normalised mouse position,
 * the hover call there picks an axis, then come press, moves and release. The hover has to come
 * first, because the press is given no axis. Pointer targets are mostly written in world or node
 * space and projected through the scene's own camera, so the same rows can serve both projections.
 */
#include "manipulation/drag/oxGizmoControllerRotate.h"
#include "manipulation/drag/oxGizmoControllerScale.h"
#include "manipulation/drag/oxGizmoControllerTranslate.h"
#include "manipulation/tests/oxManipulationTestScene.h"

#include <cmath>

namespace {

using ox::test::expectNearVector;

using ox::oxGizmoNode;
using ox::test::CameraKind;
using ox::test::kHeight;
using ox::test::kWidth;
using ox::test::Vec2;
using ox::test::Vec3;
using Transform = ox::oxGenericTransformation<float>;

constexpr float kDegree = 3.14159265f / 180.0f;
const CameraKind kCameras[] = {CameraKind::Perspective, CameraKind::Orthographic};

// One drag controller's journal over a scene.
struct DragFixture {
    explicit DragFixture(CameraKind kind) : scene(kind), listener("L", journal) {}

    ox::test::oxManipulationScene scene;
    // The order of the members matters: the listener keeps a reference to the journal, so the
    // journal must be built before it and destroyed after it.
    std::vector<std::string> journal;
    ox::test::oxTestMotionListener listener;
};

} // namespace

// The object follows the grabbed point, not the pointer itself: the press is half an axis from the
// centre, so 0.5 * size comes off each target. With 60 pixels an axis and 80 pixels a unit, the
// orthographic size is 0.75, so a pointer at x = 2 puts the object at 1.625 and one at x = -1 puts
// it at -1.375.
TEST(TranslateDrag, MovesTheObjectsAlongThePickedAxis)
{
    struct Row {
        const char* name;
        Vec3 pressLocal; // on the gizmo, node space
        Vec3 to;         // where the mouse goes, world
        bool restrict;
        // The object starts at the origin, so this is also the relative translation that the end
        // call must report.
        Vec3 expected; // the object's world translation
    };
    for (const CameraKind kind : kCameras) {
        DragFixture f(kind);
        oxGizmoNode* gizmo = f.scene.mGizmo;
        const float size = gizmo->getWorldTransform().GetUniformScale();
        const Row rows[] = {
            {"along the axis", Vec3(0.5f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f), false, Vec3(2.0f - 0.5f * size, 0, 0)},
            {"back past the centre", Vec3(0.5f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f), false,
             Vec3(-1.0f - 0.5f * size, 0, 0)},
            {"a zero step", Vec3(0.5f, 0.0f, 0.0f), Vec3(0.5f * size, 0.0f, 0.0f), false, Vec3(0, 0, 0)},
        };
        for (const Row& row : rows) {
            const std::string name = std::string(ox::test::cameraName(kind)) + ", " + row.name;
            // The rows share one scene and their targets are absolute, so the object goes back to
            // the origin first. The gizmo is not placed again: size and the grab points rely on it
            // staying at the origin.
            f.scene.mObject->editLocalTransform(true).MakeIdentity();
            f.scene.mScene->UpdateGS(true);
            const Transform before = f.scene.mObject->getLocalTransform();
            ox::oxGizmoControllerTranslate translate;
            translate.install3DManipulatorMotionListener(&f.listener);
            gizmo->restrictPositionBetweenNearFar(row.restrict);
            const Vec2 press = f.scene.at(f.scene.onGizmo(gizmo, row.pressLocal));
            ASSERT_TRUE(translate.updateTranslateHover(gizmo, f.scene.mCamera.get(), press, 10.0f, kWidth, kHeight))
                << name;
            ASSERT_EQ(translate.getPickedAxe(), 0) << name;
            translate.setMousePressed(gizmo, f.scene.mCamera.get(), press);
            translate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(row.to));
            expectNearVector(f.scene.mObject->getWorldTransform().GetTranslate(), row.expected, name);
            if (row.expected == Vec3(0, 0, 0)) {
                EXPECT_EQ(f.scene.mObject->getLocalTransform(), before) << name << ": untouched";
            }
            translate.setMouseReleased(gizmo, f.scene.mCamera.get(), f.scene.at(row.to));
            expectNearVector(f.listener.mLast.GetTranslate(), row.expected, name + ", end call");
            EXPECT_EQ(translate.getPickedAxe(), -1) << name;
        }
    }
}

TEST(TranslateDrag, ThePointerBackOnThePressPointPutsTheObjectsBack)
{
    for (const CameraKind kind : kCameras) {
        const std::string name = ox::test::cameraName(kind);
        DragFixture f(kind);
        oxGizmoNode* gizmo = f.scene.mGizmo;
        ox::oxGizmoControllerTranslate translate;
        translate.install3DManipulatorMotionListener(&f.listener);
        const Vec2 press = f.scene.at(f.scene.onGizmo(gizmo, Vec3(0.5f, 0.0f, 0.0f)));
        ASSERT_TRUE(translate.updateTranslateHover(gizmo, f.scene.mCamera.get(), press, 10.0f, kWidth, kHeight))
            << name;
        translate.setMousePressed(gizmo, f.scene.mCamera.get(), press);
        translate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(Vec3(2.0f, 0.0f, 0.0f)));
        // Makes sure that the object left the origin; otherwise the check after the way back would
        // pass on a drag that did nothing.
        ASSERT_GT(f.scene.mObject->getWorldTransform().GetTranslate().X(), 0.5f) << name;
        translate.setMousePos(gizmo, f.scene.mCamera.get(), press);
        expectNearVector(f.scene.mObject->getWorldTransform().GetTranslate(), Vec3(0, 0, 0), name + ", back");
        translate.setMouseReleased(gizmo, f.scene.mCamera.get(), press);
        EXPECT_TRUE(f.listener.mLast.IsIdentity()) << name << ": the end call reports no move";
    }
}

TEST(TranslateDrag, StopsAtTheFarPlaneWhenRestricted)
{
    // The camera (near 1, far 100) looks along the gizmo's Z axis from above
    // the drag plane y = 0; the pointer goes to where that plane is 310 deep.
    for (const bool restrict : {true, false}) {
        DragFixture f(CameraKind::Perspective);
        oxGizmoNode* gizmo = f.scene.mGizmo;
        gizmo->restrictPositionBetweenNearFar(restrict);
        ox::oxGizmoControllerTranslate translate;
        const Vec3 grab = f.scene.onGizmo(gizmo, Vec3(0.0f, 0.0f, 0.5f));
        ASSERT_TRUE(translate.updateTranslateHover(gizmo, f.scene.mCamera.get(), f.scene.at(grab), 10.0f, kWidth,
                                                   kHeight));
        ASSERT_EQ(translate.getPickedAxe(), 2);
        translate.setMousePressed(gizmo, f.scene.mCamera.get(), f.scene.at(grab));
        translate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(Vec3(0.0f, 0.0f, -300.0f)));
        // The grabbed point stops 100 deep (z = -90); without the flag it follows.
        const float reached = restrict ? -90.0f : -300.0f;
        // The limit acts on the grabbed point, so the object itself ends grab.Z() beyond it. The
        // free case needs the wider tolerance: the eye is 1 above the plane, so depth is 1 /
        // slope, and a slope error e moves the hit by about 310 * 310 * e.
        expectNearVector(f.scene.mObject->getWorldTransform().GetTranslate(), Vec3(0.0f, 0.0f, reached - grab.Z()),
                         restrict ? "restricted" : "free", restrict ? 1e-3f : 0.05f);
    }
}

TEST(TranslateDrag, APointerPastTheHorizonOfTheDragPlaneLeavesTheObjects)
{
    // The camera looks level, so the horizon lies at half the view's height, 0.5 in normalised y;
    // the last pointer, at 0.9, is well above it.
    DragFixture f(CameraKind::Perspective);
    oxGizmoNode* gizmo = f.scene.mGizmo;
    ox::oxGizmoControllerTranslate translate;
    const Vec3 grab = f.scene.onGizmo(gizmo, Vec3(0.0f, 0.0f, 0.5f));
    ASSERT_TRUE(translate.updateTranslateHover(gizmo, f.scene.mCamera.get(), f.scene.at(grab), 10.0f, kWidth, kHeight));
    translate.setMousePressed(gizmo, f.scene.mCamera.get(), f.scene.at(grab));
    // A good step comes first, so that the placement to keep is not the starting one.
    translate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(Vec3(0.0f, 0.0f, -20.0f)));
    const Vec3 placed = f.scene.mObject->getWorldTransform().GetTranslate();
    // Above the horizon the line meets the plane y = 0 behind the eye only.
    translate.setMousePos(gizmo, f.scene.mCamera.get(), Vec2(0.5f, 0.9f));
    expectNearVector(f.scene.mObject->getWorldTransform().GetTranslate(), placed, "kept");
    EXPECT_LT(placed.Z(), 0.0f);
}

// The press finds no starting point, so there is no drag to follow, yet the start and end calls
// must still come as a pair. The axis picked by the hover is dropped, the later move changes
// nothing and the end call reports the identity.
TEST(TranslateDrag, APressThatMissesBothPlanesStillStartsAndEnds)
{
    DragFixture f(CameraKind::Perspective);
    oxGizmoNode* gizmo = f.scene.mGizmo;
    ox::oxGizmoControllerTranslate translate;
    translate.install3DManipulatorMotionListener(&f.listener);
    // A listener already installed is refused; were it kept twice, each call would stand twice in
    // the journal below.
    EXPECT_FALSE(translate.install3DManipulatorMotionListener(&f.listener));
    const Vec3 grab = f.scene.onGizmo(gizmo, Vec3(0.0f, 0.0f, 0.5f));
    ASSERT_TRUE(translate.updateTranslateHover(gizmo, f.scene.mCamera.get(), f.scene.at(grab), 10.0f, kWidth, kHeight));
    // Up and left: the ray leaves both planes of the Z axis (x = 0, y = 0).
    const Vec2 away(0.1f, 0.9f);
    translate.setMousePressed(gizmo, f.scene.mCamera.get(), away);
    EXPECT_EQ(translate.getPickedAxe(), -1);
    translate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(Vec3(0.0f, 0.0f, -5.0f)));
    translate.setMouseReleased(gizmo, f.scene.mCamera.get(), f.scene.at(Vec3(0.0f, 0.0f, -5.0f)));
    EXPECT_EQ(f.journal, (std::vector<std::string>{"L:translate start", "L:translate end"}));
    EXPECT_TRUE(f.listener.mLast.IsIdentity());
    expectNearVector(f.scene.mObject->getWorldTransform().GetTranslate(), Vec3(0, 0, 0), "unmoved");
}

// The camera looks along -Z without perspective, so the Z axis is seen end on and shrinks to one
// point; it must still be measured and picked.
TEST(AxisHover, TheLaterAxisWinsTies)
{
    ox::test::oxManipulationScene scene(CameraKind::Orthographic);
    oxGizmoNode* gizmo = scene.mGizmo;
    ox::oxGizmoControllerTranslate translate;
    // Over the projected origin every enabled axis is at distance 0.
    const Vec2 origin = scene.at(scene.onGizmo(gizmo, Vec3(0.0f, 0.0f, 0.0f)));
    struct Row {
        uint8_t mask;
        int picked;
    };
    // Bit i of the mask enables axis i: 0x5 leaves X and Z, both at distance 0, and the later one,
    // 2, wins.
    for (const Row row : {Row{0x1, 0}, Row{0x3, 1}, Row{0x5, 2}, Row{0x7, 2}}) {
        gizmo->setEnabledAxis(oxGizmoNode::TRANSLATE, row.mask);
        EXPECT_TRUE(translate.updateTranslateHover(gizmo, scene.mCamera.get(), origin, 10.0f, kWidth, kHeight));
        EXPECT_EQ(translate.getPickedAxe(), row.picked) << "mask " << int(row.mask);
    }
    gizmo->setEnabledAxis(oxGizmoNode::TRANSLATE, 0x3);
    // The last pick was Z. A pointer near the corner must clear that pick as well as return false.
    EXPECT_FALSE(translate.updateTranslateHover(gizmo, scene.mCamera.get(), Vec2(0.9f, 0.9f), 10.0f, kWidth, kHeight));
    EXPECT_EQ(translate.getPickedAxe(), -1);
}

// The swept angle is rounded to the nearest step: 7 / 5 = 1.4 gives one step, 8 / 5 = 1.6 gives
// two and 2 / 5 = 0.4 gives none. The negative row checks that rounding is the same both ways
// round, -1.6 giving -2 steps.
TEST(RotateDrag, TurnsInWholeStepsOfFiveDegrees)
{
    struct Row {
        const char* name;
        float degrees;  // swept by the pointer
        float expected; // applied
    };
    const Row rows[] = {{"7 degrees", 7.0f, 5.0f}, {"8 degrees", 8.0f, 10.0f}, {"-8 degrees", -8.0f, -10.0f},
                        {"2 degrees", 2.0f, 0.0f}};
    for (const CameraKind kind : kCameras) {
        for (const Row& row : rows) {
            const std::string name = std::string(ox::test::cameraName(kind)) + ", " + row.name;
            DragFixture f(kind);
            oxGizmoNode* gizmo = f.scene.mGizmo;
            gizmo->setMode(oxGizmoNode::ROTATE);
            // Only the Z ring is left on: the X ring passes through the same top point and could
            // otherwise compete for the pick.
            gizmo->setEnabledAxis(oxGizmoNode::ROTATE, 0x4);
            ox::oxNode* other = f.scene.addObject(Vec3(2.0f, 0.0f, 0.0f));
            gizmo->setReferenceObjects({f.scene.mObject, other});
            // Two reference objects move the centre to x = 1, so the gizmo has to be placed again
            // before its centre and size are read.
            f.scene.place(gizmo);
            ox::oxGizmoControllerRotate rotate;
            rotate.install3DManipulatorMotionListener(&f.listener);
            const Vec3 centre = gizmo->getWorldTransform().GetTranslate();
            const float size = gizmo->getWorldTransform().GetUniformScale();
            // From the top of the ring (its right end faces away from a perspective eye at x = 0).
            const float swept = row.degrees * kDegree;
            const Vec3 start = centre + Vec3(0.0f, size, 0.0f);
            const Vec3 end = centre + Vec3(-std::sin(swept), std::cos(swept), 0.0f) * size;
            ASSERT_TRUE(rotate.updateRotateHover(gizmo, f.scene.mCamera.get(), f.scene.at(start), 10.0f, kWidth,
                                                 kHeight))
                << name;
            rotate.setMousePressed(gizmo, f.scene.mCamera.get(), f.scene.at(start), kWidth, kHeight);
            expectNearVector(rotate.getPickedWorldAxe(), Vec3(0.0f, 0.0f, 1.0f), name + ": world axis");
            rotate.setMousePos(gizmo, f.scene.mCamera.get(), f.scene.at(end), kWidth, kHeight);
            rotate.setMouseReleased(gizmo, f.scene.mCamera.get(), f.scene.at(end), kWidth, kHeight);
            const float applied = row.expected * kDegree;
            // The centre is (1, 0, 0), between the two objects.
            const Vec3 turned = centre + Vec3(std::cos(applied), std::sin(applied), 0.0f);
            // The second object starts one unit to the right of the centre, so 10 degrees takes it
            // to about (1.985, 0.174, 0).
            expectNearVector(other->getWorldTransform().GetTranslate(), turned, name);
            EXPECT_EQ(f.journal, (std::vector<std::string>{"L:rotate start", "L:rotate end"})) << name;
            expectNearVector(f.listener.mLast.ApplyForward(Vec3(2.0f, 0.0f, 0.0f), true), turned, name + ", end call");
        }
    }
}

// Right at the centre the pointer has no direction to measure an angle from. Offsets of 1.5 and
// 1.7 pixels on both axes are about 2.12 and 2.40 pixels away in a straight line, and the limit
// must fall between them.
TEST(RotateDrag, APressWithinTheDeadZoneStartsNothing)
{
    struct Row {
        float offset; // pixels from the projected centre on both axes
        bool starts;
    };
    for (const Row row : {Row{1.5f, false}, Row{1.7f, true}}) {
        DragFixture f(CameraKind::Perspective);
        oxGizmoNode* gizmo = f.scene.mGizmo;
        gizmo->setMode(oxGizmoNode::ROTATE);
        ox::oxGizmoControllerRotate rotate;
        rotate.install3DManipulatorMotionListener(&f.listener);
        const Vec3 onRing = f.scene.onGizmo(gizmo, Vec3(1.0f, 0.0f, 0.0f));
        ASSERT_TRUE(rotate.updateRotateHover(gizmo, f.scene.mCamera.get(), f.scene.at(onRing), 10.0f, kWidth, kHeight));
        const Vec2 centre = f.scene.at(gizmo->getWorldTransform().GetTranslate());
        // Equal pixel offsets are unequal in normalised units, hence the two divisors: 1.5 pixels
        // are about 0.0023 in x and 0.0031 in y.
        const Vec2 press(centre.X() + row.offset / kWidth, centre.Y() + row.offset / kHeight);
        rotate.setMousePressed(gizmo, f.scene.mCamera.get(), press, kWidth, kHeight);
        rotate.setMouseReleased(gizmo, f.scene.mCamera.get(), f.scene.at(onRing), kWidth, kHeight);
        EXPECT_EQ(f.journal.size(), row.starts ? 2u : 0u) << row.offset << " pixels";
    }
}

// For the orthographic view direction (0, -0.707, -0.707), the dot product with a ring point's
// outward direction tells its side: the near side gives -0.707, the far quarter 0.566 and the
// silhouette 0, which still has to be pickable.
TEST(RotateHover, TheBackHalfOfARingCannotBePicked)
{
    for (const CameraKind kind : kCameras) {
        ox::test::oxManipulationScene scene(kind);
        // Seen from above at 45 degrees: the ring about Y lies flat, its
        // near half (z > 0) faces the camera.
        ox::test::setUpCamera(*scene.mCamera, kind, Vec3(0.0f, 7.0f, 7.0f), Vec3(0.0f, -1.0f, -1.0f));
        oxGizmoNode* gizmo = scene.mGizmo;
        gizmo->setMode(oxGizmoNode::ROTATE);
        gizmo->setEnabledAxis(oxGizmoNode::ROTATE, 0x2);
        // Placed after the camera has changed, since the gizmo's size is worked out from that
        // camera.
        scene.place(gizmo);
        ox::oxGizmoControllerRotate rotate;
        struct Row {
            const char* name;
            Vec3 local;
            bool picked;
        };
        const Row rows[] = {{"near side", Vec3(0.0f, 0.0f, 1.0f), true},
                            {"far side", Vec3(0.0f, 0.0f, -1.0f), false},
                            {"far quarter", Vec3(0.6f, 0.0f, -0.8f), false},
                            {"silhouette", Vec3(1.0f, 0.0f, 0.0f), true}};
        for (const Row& row : rows) {
            const Vec2 p = scene.at(scene.onGizmo(gizmo, row.local));
            EXPECT_EQ(rotate.updateRotateHover(gizmo, scene.mCamera.get(), p, 10.0f, kWidth, kHeight), row.picked)
                << ox::test::cameraName(kind) << ", " << row.name;
            EXPECT_EQ(rotate.isOver(gizmo, scene.mCamera.get(), p, 10.0f, kWidth, kHeight), row.picked)
                << ox::test::cameraName(kind) << ", " << row.name;
        }
    }
}

// Rounding each column of a rotation by itself could leave columns that are no longer unit length
// or at right angles. The press and release share one point, so no turn of the pointer is mixed
// into the result.
TEST(RotateDrag, TheSnappedGizmoFrameStaysOrthonormal)
{
    DragFixture f(CameraKind::Perspective);
    oxGizmoNode* gizmo = f.scene.mGizmo;
    gizmo->setMode(oxGizmoNode::ROTATE);
    gizmo->setSnapRotationToAxis(true);
    // A frame whose columns snap to different sides of their grid cells.
    Wm4::Matrix3<float> turned;
    Vec3 axis(1.0f, 2.0f, 3.0f);
    axis.Normalize();
    turned.FromAxisAngle(axis, 0.6f);
    gizmo->editLocalTransform(true).SetRotate(turned);
    f.scene.mScene->UpdateGS(true);
    ox::oxGizmoControllerRotate rotate;
    Vec2 p;
    int axisPicked = -1;
    // Under a turned frame a ring point may face away from the eye and refuse the pick, so one
    // point on each ring is tried: (0, 1, 0), (0, 0, 1), then (1, 0, 0). The loop stops at the
    // first hit and leaves p there for the press.
    for (int i = 0; i < 3 && axisPicked < 0; ++i) {
        Vec3 local(0.0f, 0.0f, 0.0f);
        local[(i + 1) % 3] = 1.0f;
        p = f.scene.at(f.scene.onGizmo(gizmo, local));
        if (rotate.updateRotateHover(gizmo, f.scene.mCamera.get(), p, 10.0f, kWidth, kHeight))
            axisPicked = rotate.getPickedAxe();
    }
    ASSERT_GE(axisPicked, 0);
    rotate.setMousePressed(gizmo, f.scene.mCamera.get(), p, kWidth, kHeight);
    rotate.setMouseReleased(gizmo, f.scene.mCamera.get(), p, kWidth, kHeight);
    const Wm4::Matrix3<float>& snapped = gizmo->getLocalTransform().GetRotate();
    // The transpose times the matrix is the identity just when the columns are orthonormal; the
    // determinant of 1 then rules out a mirrored frame.
    const Wm4::Matrix3<float> product = snapped.TransposeTimes(snapped);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << "entry " << r << c;
    EXPECT_NEAR(snapped.Determinant(), 1.0f, 1e-6f);
    // The first column is on the 5-degree grid of yaw and pitch.
    const Vec3 first = snapped.GetColumn(0);
    // The column is read as (cos pitch * cos yaw, cos pitch * sin yaw, sin pitch). Before the snap
    // it stands at about -15.3 and 29.7 degrees, or -3.07 and 5.94 steps, so the test for whole
    // steps would fail on the unsnapped frame.
    const float pitch = std::asin(first.Z()) / (5.0f * kDegree);
    const float yaw = std::atan2(first.Y(), first.X()) / (5.0f * kDegree);
    EXPECT_NEAR(pitch, std::round(pitch), 1e-3f);
    EXPECT_NEAR(yaw, std::round(yaw), 1e-3f);
    EXPECT_FALSE(snapped == turned) << "snapped";
}

// The rows expect a drag outwards by d handle lengths to scale by 1 + d, and one inwards by 1 / (1
// + d): from 0.5 to 1.0 gives 1.5, from 0.5 to 0.0 gives 1 / 1.5. Equal drags out and in are thus
// reciprocal.
TEST(ScaleDrag, ScalesByHandleLengthsAboutTheCentre)
{
    struct Row {
        const char* name;
        int axis;
        float to; // in handle lengths along the axis; pressed at 0.5
        bool uniform;
        Vec3 factors;
    };
    const Row rows[] = {
        {"outwards by half a length", 0, 1.0f, false, Vec3(1.5f, 1.0f, 1.0f)},
        {"inwards by half a length", 0, 0.0f, false, Vec3(1.0f / 1.5f, 1.0f, 1.0f)},
        {"back to the start", 0, 0.5f, false, Vec3(1.0f, 1.0f, 1.0f)},
        {"uniform, on Y", 1, 1.0f, true, Vec3(1.5f, 1.5f, 1.5f)},
    };
    for (const CameraKind kind : kCameras) {
        for (const Row& row : rows) {
            const std::string name = std::string(ox::test::cameraName(kind)) + ", " + row.name;
            DragFixture f(kind);
            oxGizmoNode* gizmo = f.scene.mGizmo;
            gizmo->setMode(oxGizmoNode::SCALE);
            gizmo->setUseUniformScale(row.uniform);
            ox::oxGizmoControllerScale scale;
            scale.install3DManipulatorMotionListener(&f.listener);
            Vec3 local(0.0f, 0.0f, 0.0f);
            local[row.axis] = 0.5f;
            const Vec2 press = f.scene.at(f.scene.onGizmo(gizmo, local));
            ASSERT_TRUE(scale.updateScaleHover(gizmo, f.scene.mCamera.get(), press, 10.0f, kWidth, kHeight)) << name;
            ASSERT_EQ(scale.getPickedAxe(), row.axis) << name;
            scale.setMouseScalePressed(gizmo, f.scene.mCamera.get(), press);
            local[row.axis] = row.to;
            const Vec2 to = f.scene.at(f.scene.onGizmo(gizmo, local));
            scale.setMouseScalePos(gizmo, f.scene.mCamera.get(), to);
            // Checked before the release, so the gizmo must show the factors while the drag still
            // runs.
            expectNearVector(gizmo->getScaleReference(), row.factors, name + ", scale reference", 1e-4f);
            scale.setMouseScaleReleased(gizmo, f.scene.mCamera.get(), to);
            EXPECT_EQ(f.journal, (std::vector<std::string>{"L:scale start", "L:scale end"})) << name;
            const Transform& done = f.listener.mLast;
            if (row.factors == Vec3(1.0f, 1.0f, 1.0f)) {
                EXPECT_TRUE(done.IsIdentity()) << name;
            }
            expectNearVector(done.GetScale(), row.factors, name + ", end call", 1e-4f);
            // The object sits at the gizmo centre and starts unscaled, so its world scale must
            // equal the drag's factors.
            expectNearVector(f.scene.mObject->getWorldTransform().GetScale(), row.factors, name + ", object", 1e-4f);
        }
    }
}
