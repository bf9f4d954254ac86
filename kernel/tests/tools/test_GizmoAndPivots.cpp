/*
 * Checks how the gizmo's frame mode, lock and kind decide its reference frame and enabled axes,
 * and how pivots are found and set for loaded instances. The gizmo tests drive a GizmoManager
 * through GizmoFixture and read the outcome back from its controller and its node. The pivot test
 * loads a small OBJ assembly, asks for the pivot of several id lists, then runs a SetPivotCommand
 * forward and back.
 */
#include "../application/kydTestApplication.h"
#include "../model/kydLoadFixture.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/tools/SetPivotCommand.h"

#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using ox::oxGizmoController;
using ox::oxGizmoNode;

struct GizmoFixture {
    TestApplication application;
    GizmoManager* gizmo;

    GizmoFixture()
    {
        // The renderer is made on first request and getDMRenderer() returns null until then, so it
        // is made before the GizmoManager is given the application.
        application.renderer();
        gizmo = new GizmoManager(&application);
        application.setGizmoManager(gizmo);
    }
    oxGizmoController::OrientationReference reference() const
    {
        return gizmo->getGizmoController()->getOrientationReference();
    }
    // The result is a bit mask for one kind of handle: 255 has all eight bits set, 3 has just bits
    // 0 and 1, the X and Y axes.
    uint8_t axes(oxGizmoNode::GizmoMode mode) const { return gizmo->getGizmoNode()->getEnabledAxis(mode); }
};

TEST(GizmoManager, FrameModeChoosesReferenceAndDraggableAxes)
{
    struct Row {
        GizmoManager::tFrameMode mode;
        oxGizmoController::OrientationReference reference;
        uint8_t translateAxes;
    };
    const Row rows[] = {
        {GizmoManager::Local, oxGizmoController::LOCAL, 255},  {GizmoManager::World, oxGizmoController::WORLD, 255},
        {GizmoManager::Auto, oxGizmoController::CUSTOM, 255},  {GizmoManager::View, oxGizmoController::VIEW, 3},
        {GizmoManager::Feature, oxGizmoController::CUSTOM_FEATURE, 255},
    };
    // A new fixture per row makes each row start from World, so no row depends on the mode the one
    // before it left behind.
    for (const Row& row : rows) {
        GizmoFixture fixture;
        EXPECT_EQ(fixture.gizmo->getCurrentFrameMode(), GizmoManager::World) << "the start";
        fixture.gizmo->setCurrentFrameMode(row.mode);
        for (const auto kind : {oxGizmoNode::TRANSLATE, oxGizmoNode::ROTATE, oxGizmoNode::SCALE}) {
            fixture.gizmo->setGizmoMode(kind);
            fixture.gizmo->showGizmo({});
            // View narrows translation alone: its row expects 3 for TRANSLATE, while ROTATE and
            // SCALE still expect 255 as in the other modes.
            const uint8_t expected = kind == oxGizmoNode::TRANSLATE ? row.translateAxes : 255;
            EXPECT_EQ(fixture.axes(kind), expected) << "mode " << row.mode << " kind " << kind;
        }
        EXPECT_EQ(fixture.reference(), row.reference) << "mode " << row.mode;
        EXPECT_EQ(fixture.gizmo->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    }
}

TEST(GizmoManager, LockingKeepsTheFrameUntilTheModeChanges)
{
    GizmoFixture fixture;
    kydAction feature(QStringLiteral("SetFeatureOrientationAction"), QStringLiteral("feature"));
    feature.setCheckable(true);
    ASSERT_TRUE(fixture.application.getActionManager()->addAction(&feature));

    fixture.gizmo->setGizmoMode(oxGizmoNode::TRANSLATE);
    fixture.gizmo->showGizmo({});
    // Locking switches the reference to CUSTOM although no frame mode was chosen since the World
    // the fixture starts with.
    fixture.gizmo->setCurrentFrameLocked(true, true);
    EXPECT_TRUE(fixture.gizmo->currentFrameLocked());
    EXPECT_EQ(fixture.reference(), oxGizmoController::CUSTOM);

    fixture.gizmo->setCurrentFrameMode(GizmoManager::View);
    EXPECT_FALSE(fixture.gizmo->currentFrameLocked());
    EXPECT_EQ(fixture.reference(), oxGizmoController::VIEW);
    // No showGizmo() comes between the mode change and this check, so setting the mode must itself
    // refresh the axes of a gizmo already shown.
    EXPECT_EQ(fixture.axes(oxGizmoNode::TRANSLATE), 3) << "only the view's X and Y";
    EXPECT_FALSE(feature.isChecked());

    fixture.gizmo->setCurrentFrameMode(GizmoManager::Feature);
    EXPECT_TRUE(feature.isChecked());
    fixture.gizmo->setCurrentFrameMode(GizmoManager::Local);
    EXPECT_FALSE(feature.isChecked());
    // Locals are destroyed in reverse order, so feature would go before the application it is
    // registered with; it is taken out while still alive.
    fixture.application.getActionManager()->removeAction(&feature);
}

// Hiding also drops the kind: after it, showGizmo() alone leaves the mode at NONE with all three
// masks at 0, and setGizmoMode() is needed again before handles can be dragged.
TEST(GizmoManager, ShowingAfterHidingWithoutAKindEnablesNoAxis)
{
    GizmoFixture fixture;
    fixture.gizmo->setGizmoMode(oxGizmoNode::ROTATE);
    fixture.gizmo->showGizmo({});
    EXPECT_EQ(fixture.axes(oxGizmoNode::ROTATE), 255);
    fixture.gizmo->hideGizmo();
    EXPECT_EQ(fixture.gizmo->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    fixture.gizmo->showGizmo({});
    EXPECT_EQ(fixture.gizmo->getGizmoMode(), oxGizmoNode::NONE);
    for (const auto kind : {oxGizmoNode::TRANSLATE, oxGizmoNode::ROTATE, oxGizmoNode::SCALE})
        EXPECT_EQ(fixture.axes(kind), 0) << "kind " << kind;
}

// Three groups of one triangle each under one root: instances 1 to 4.
const QByteArray kAssembly = "v 0 0 0\nv 4 0 0\nv 0 4 0\nv 0 0 4\n"
                             "g K1\nf 1 2 3\ng K2\nf 1 2 4\ng K3\nf 1 3 4\n";

class Pivots : public KernelLibraryTest {};

TEST_F(Pivots, StoredPivotsAndBoundsAverageAndUnloadedIdsAreLeftOut)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("pivots.obj");
    writeFile(file, kAssembly);
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);
    // Brings the world bounds up to date; the expected centre below is read from one of them.
    env.modelRoot()->UpdateGS(true);
    GizmoManager gizmo(&env.application());
    // The assembly takes ids 1 to 4, so 1 << 20 (1048576) is far outside the loaded range.
    const oxDMInstanceId stored(2), bounded(3), unloaded(1u << 20);
    env.manager().setPivotLocation(stored, Vec3(1, 2, 3));
    const Vec3 centre = env.manager().getInstanceSpatial(bounded)->getWorldBound().getCenter();

    Vec3 out;
    // The result is true when a stored pivot took part. An instance without one adds the centre of
    // its world bound, so this is the mean of one stored pivot and one centre.
    EXPECT_TRUE(gizmo.getPivotLocation({stored, bounded}, out));
    EXPECT_EQ(out, 0.5f * (Vec3(1, 2, 3) + centre));
    // False does not mean that out is unusable: it still receives the bound's centre.
    EXPECT_FALSE(gizmo.getPivotLocation({bounded}, out));
    EXPECT_EQ(out, centre);
    // An instance that is not loaded has no bound to add.
    EXPECT_TRUE(gizmo.getPivotLocation({stored, unloaded}, out));
    // The unloaded id is left out of the divisor too; counting it would halve the result to (0.5,
    // 1, 1.5).
    EXPECT_EQ(out, Vec3(1, 2, 3));
    EXPECT_FALSE(gizmo.getPivotLocation({unloaded}, out));
    EXPECT_EQ(out, Vec3(0, 0, 0));
    EXPECT_FALSE(gizmo.getPivotLocation({}, out));

    SetPivotCommand command(&env.application(), {stored, bounded}, Vec3(4, 5, 6), false);
    EXPECT_EQ(command.text(), QString("Set the pivot location"));
    command.redo();
    // Null means that an instance has no pivot of its own, so the pointer is checked before it is
    // followed.
    ASSERT_NE(env.manager().getPivotLocation(bounded), nullptr);
    EXPECT_EQ(*env.manager().getPivotLocation(stored), Vec3(4, 5, 6));
    command.undo();
    ASSERT_NE(env.manager().getPivotLocation(stored), nullptr);
    EXPECT_EQ(*env.manager().getPivotLocation(stored), Vec3(1, 2, 3)) << "the previous pivot is back";
    // Undo has to remember the absence of a pivot as well as a value: bounded had none, so it must
    // go back to null and not to its bound's centre.
    EXPECT_EQ(env.manager().getPivotLocation(bounded), nullptr) << "a new pivot is reset";
}

} // namespace
} // namespace kyd::test
