/*
 * Checks how SetFeatureOrientationAction turns a picked feature into the gizmo's custom
 * transformation, and which toasts it shows on the way. The fixture loads one triangle, moves it
 * by 10 on X and connects a gizmo manager, a feature manager and the action to one test
 * application. The tests that pick a feature first select the part and trigger the action, in that
 * order. Results are then read back from the gizmo, the recorded toasts and the commands pushed to
 * the application.
 */
#include "../model/kydLoadFixture.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/selection/AddRendererMetadataVisitor.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/tools/SetFeatureOrientationAction.h"
#include "kernel/tools/SetPivotCommand.h"

#include "measure/features/oxLineFeature.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace kyd::test {

// Stands in for the GUI's world-orientation action and its slot.
class WorldOrientationStandIn : public kydAction {
    Q_OBJECT
public:
    WorldOrientationStandIn() : kydAction(QStringLiteral("SetWorldOrientationAction"), QStringLiteral("world"))
    {
        // A QAction that is not checkable does not report itself as checked, so the
        // setChecked(true) of the validation test depends on this.
        setCheckable(true);
    }
    int validations = 0;

public slots:
    void onValidButton() { ++validations; }
};

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

struct ShownToast {
    QString text, button;
    QObject* receiver;
    // Held as a QByteArray so that slots compare by content; two const char pointers would compare
    // by address.
    QByteArray slot;
    int duration;
    unsigned priority;
};

class ToastRecorder : public TestGUI {
public:
    void showToastMessage(const QString& text, const QString& button, QObject* receiver, const char* slot, int duration,
                          unsigned int priority, bool) override
    {
        // A request to clear the toast arrives here too and is stored as an entry with an empty
        // text, so the last entry shows the current state. The final flag is dropped.
        toasts.push_back(ShownToast{text, button, receiver, slot, duration, priority});
    }
    std::vector<ShownToast> toasts;
};

// Features picked by hand: the edge extraction is the feature manager's
// concern, tested on its own.
class FeatureManagerProbe : public FeatureManager {
public:
    using FeatureManager::FeatureManager;
    void pick(ox::oxSingleFeature* feature, oxDMInstanceId id)
    {
        // The old selection goes first, so the picked feature is the only one, and the signal
        // comes last, so its listeners already find the new feature in the manager.
        clearSelectedFeature();
        addSelectedFeature(feature, id);
        emit selectedFeatureChanged();
    }
};

const oxDMInstanceId kPart(2);

class FeatureOrientation : public KernelLibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mEnv.ready);
        ASSERT_EQ(mEnv.loadText("part.obj", "v 0 0 0\nv 4 0 0\nv 0 4 0\ng Part\nf 1 2 3\n"), oxDMManager::OX_LOAD_OK);
        // Moved, so that the frame must come out in world space.
        mEnv.manager().getInstanceSpatial(kPart)->editLocalTransform(true).SetTranslate(Vec3(10, 0, 0));
        // Carries the edited local transform into the world transforms; without it the part would
        // still count as lying at the origin.
        mEnv.modelRoot()->UpdateGS(true);
        app().setGUIForTest(mGui);
        // Selections are reduced to their topmost instances on the pool,
        // through the render state every node gets after a load.
        app().createThreadPool();
        AddRendererMetadataVisitor functor;
        ox::oxSceneGraphVisitor(functor).apply(mEnv.modelRoot());
        mGizmo = new GizmoManager(&app());
        app().setGizmoManager(mGizmo);
        mFeatures = std::make_unique<FeatureManagerProbe>(&app());
        app().features = mFeatures.get();
        // Built last, when the application already has its GUI, gizmo manager and feature manager.
        mAction = std::make_unique<SetFeatureOrientationAction>(&app());
        ASSERT_TRUE(app().getActionManager()->addAction(mAction.get()));
    }
    void TearDown() override
    {
        // The action manager and the application hold plain pointers to objects the fixture owns.
        // The action is therefore unregistered before it is destroyed, and the features pointer is
        // cleared before the fixture's members go.
        app().getActionManager()->removeAction(mAction.get());
        mAction.reset();
        app().features = nullptr;
    }

    TestApplication& app() { return mEnv.application(); }
    void select(const std::vector<oxDMInstanceId>& ids)
    {
        app().editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
    }
    // Needs at least one recorded toast, since back() on an empty vector is undefined. The
    // reference is good only until the next toast is recorded, as the vector may then reallocate.
    const ShownToast& lastToast() const { return mGui->toasts.back(); }
    // The columns of this rotation are the X, Y and Z axes of the gizmo's frame in world space.
    Mat3 frame() const { return mGizmo->getCustomTransformation().GetRotate(); }
    // A point feature of the part with a normal, picked through the manager.
    void pickPoint(const Vec3& worldPosition, const Vec3& normal)
    {
        mFeatures->updateFeatureToPoint(kPart, worldPosition, normal);
    }

    LoadEnvironment mEnv;
    ToastRecorder* mGui = new ToastRecorder;
    GizmoManager* mGizmo = nullptr;
    std::unique_ptr<FeatureManagerProbe> mFeatures;
    std::unique_ptr<SetFeatureOrientationAction> mAction;
};

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what)
{
    // Bounds the length of the difference, not each coordinate. Between 8 and 16 neighbouring
    // floats lie about 9.5e-7 apart, so a world position near x = 10 may be off by a single step
    // there.
    EXPECT_NEAR((actual - expected).Length(), 0.0f, 1e-6f) << what;
}

TEST_F(FeatureOrientation, StateStringsBothWays)
{
    EXPECT_EQ(mAction->getActionStdName(), QString("SetFeatureOrientationAction"));
    EXPECT_EQ(mAction->text(), QString("Define the feature orientation"));
    EXPECT_EQ(mAction->toolTip(), mAction->text());
    EXPECT_TRUE(mAction->isCheckable());
    EXPECT_FALSE(mAction->shouldBeSavedInProject());
    EXPECT_EQ(mAction->getStateVisualizationMap().value(1).first, QString("itemSelection"));
    EXPECT_EQ(mAction->stateToString(), QString("idle"));

    int triggers = 0;
    QObject::connect(mAction.get(), &QAction::triggered, [&triggers] { ++triggers; });
    mAction->setStateFromString("itemSelection");
    EXPECT_TRUE(mAction->isChecked());
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(mAction->stateToString(), QString("itemSelection"));
    mAction->setStateFromString("itemSelection");
    EXPECT_EQ(triggers, 1) << "already checked: nothing";
    mAction->setStateFromString("anything else");
    EXPECT_FALSE(mAction->isChecked());
    mAction->setStateFromString("itemSelection");
    mAction->reset();
    EXPECT_EQ(mAction->stateToString(), QString("idle"));
    // One trigger for each real change: checked, unchecked by the unknown string, checked again,
    // unchecked by reset(). The repeated "itemSelection" adds none.
    EXPECT_EQ(triggers, 4);
}

TEST_F(FeatureOrientation, TheFeatureFrameModeChecksTheActionOnAnEmptySelection)
{
    mGizmo->setGizmoMode(ox::oxGizmoNode::TRANSLATE);
    mGizmo->showGizmo({});
    mGizmo->setCurrentFrameMode(GizmoManager::Feature);
    EXPECT_TRUE(mAction->isChecked());
    EXPECT_EQ(mGizmo->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);
    EXPECT_EQ(lastToast().text, QString("Select a geometry to display its features."));
    EXPECT_EQ(lastToast().button, QString("CANCEL"));
    EXPECT_EQ(lastToast().receiver, mAction.get());
    EXPECT_EQ(lastToast().slot, QByteArray(SLOT(onCancelAction())));
    EXPECT_EQ(lastToast().duration, -1);
    EXPECT_EQ(lastToast().priority, 1u);

    mGizmo->setCurrentFrameMode(GizmoManager::World);
    EXPECT_FALSE(mAction->isChecked());
    EXPECT_TRUE(lastToast().text.isEmpty()) << "the toast is cleared";
    EXPECT_EQ(lastToast().receiver, nullptr);
    EXPECT_EQ(lastToast().duration, 0);
}

TEST_F(FeatureOrientation, AnEdgePutsZAlongItAtItsMidpoint)
{
    select({kPart});
    mAction->trigger();
    EXPECT_EQ(mGizmo->getGizmoNode()->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    ASSERT_EQ(mFeatures->getSelectedFeatures().size(), 1u);
    EXPECT_EQ(mFeatures->getSelectedFeatures()[0].feature->getFeatureType(), ox::FEATURE_GEOMETRY);
    EXPECT_EQ(mGizmo->getCustomTransformation().GetTranslate(), Vec3::ZERO) << "a whole geometry moves nothing";
    EXPECT_EQ(lastToast().text, QString("Select a feature to position the gizmo"));

    ox::oxStraightLineData vertical;
    vertical.end = Vec3(0, 3, 0);
    vertical.length = 3;
    // The line is given in the part's own space, from the origin to (0, 3, 0). Its midpoint (0,
    // 1.5, 0) plus the part's move of (10, 0, 0) gives the expected (10, 1.5, 0).
    mFeatures->pick(new ox::oxLineFeature(vertical, ox::oxGenericTransformation<float>()), kPart);
    expectNear(mGizmo->getCustomTransformation().GetTranslate(), Vec3(10, 1.5f, 0), "midpoint");
    expectNear(frame().GetColumn(2), Vec3(0, 1, 0), "Z along the edge");
    // The frame stays right-handed: Z cross X is (0, 1, 0) x (0, 0, -1) = (-1, 0, 0), which is Y.
    expectNear(frame().GetColumn(0), Vec3(0, 0, -1), "X");
    expectNear(frame().GetColumn(1), Vec3(-1, 0, 0), "Y");
    EXPECT_EQ(lastToast().text, QString("The gizmo is located on the selected geometrical feature"));
    EXPECT_EQ(lastToast().button, QString("VALID"));
    EXPECT_EQ(lastToast().slot, QByteArray(SLOT(onValidButton())));
}

TEST_F(FeatureOrientation, ComplementBasisFollowsTheLargerOfXAndY)
{
    struct Row {
        const char* name;
        Vec3 normal;
        Vec3 first;
    };
    const float h = std::sqrt(0.5f);
    // The expected first axis is (-z, 0, x) when |x| >= |y| and (0, z, -y) otherwise, scaled to
    // length 1. For (0, 3, 4) that is (0, 4, -3) / 5 = (0, 0.8, -0.6). The two rows with equal
    // sizes pin the tie to the first formula.
    const Row rows[] = {
        {"|x| > |y|", Vec3(2, 1, 0), Vec3(0, 0, 1)},
        {"|x| = |y|, first formula", Vec3(1, 1, 1), Vec3(-h, 0, h)},
        {"|x| = |y| opposite signs", Vec3(1, -1, 0), Vec3(0, 0, 1)},
        {"|x| < |y|", Vec3(0, 3, 4), Vec3(0, 0.8f, -0.6f)},
    };
    select({kPart});
    mAction->trigger();
    for (const Row& row : rows) {
        pickPoint(Vec3(11, 1, 0), row.normal);
        // The rows hold normals that are not of unit length, so the frame must normalize them. The
        // expected axis needs it as well, or its cross product with the first axis would be too
        // long.
        Vec3 axis = row.normal;
        axis.Normalize();
        expectNear(frame().GetColumn(2), axis, std::string(row.name) + ": axis");
        expectNear(frame().GetColumn(0), row.first, std::string(row.name) + ": first axis");
        expectNear(frame().GetColumn(1), axis.Cross(row.first), std::string(row.name) + ": second axis");
        expectNear(mGizmo->getCustomTransformation().GetTranslate(), Vec3(11, 1, 0), row.name);
    }
}

TEST_F(FeatureOrientation, ValidatingInPivotModePushesOnePivotCommand)
{
    mGizmo->setPivotMode(true);
    select({kPart});
    mAction->trigger();
    pickPoint(Vec3(11, 1, 0), Vec3(0, 0, 1));
    mAction->onValidButton();
    EXPECT_EQ(mAction->getStep(), SetFeatureOrientationAction::Validated);
    ASSERT_EQ(app().pushedCommands.size(), 1u);
    auto* command = dynamic_cast<SetPivotCommand*>(app().pushedCommands[0].get());
    ASSERT_NE(command, nullptr);
    // The application only collected the command, so the test runs it by hand before looking for
    // the pivot.
    command->redo();
    ASSERT_NE(mEnv.manager().getPivotLocation(kPart), nullptr);
    EXPECT_EQ(*mEnv.manager().getPivotLocation(kPart), Vec3(11, 1, 0));

    // A selection change after validation starts picking again (selecting
    // the same instances again is no change).
    select({});
    select({kPart});
    EXPECT_EQ(mAction->getStep(), SetFeatureOrientationAction::Picking);

    // With the GUI's world orientation on, validating hands over instead.
    WorldOrientationStandIn world;
    // The action under test is never given this object; the two meet only through the action
    // manager.
    ASSERT_TRUE(app().getActionManager()->addAction(&world));
    world.setChecked(true);
    pickPoint(Vec3(11, 1, 0), Vec3(0, 0, 1));
    mAction->onValidButton();
    // Still the one command from the first validation: handing over to the world orientation
    // pushes no pivot.
    EXPECT_EQ(app().pushedCommands.size(), 1u);
    EXPECT_EQ(lastToast().text, QString("Set selected feature orientation as world orientation"));
    EXPECT_EQ(lastToast().button, QString("SET WORLD ORIENTATION"));
    mAction->onValidSetWorldButton();
    EXPECT_EQ(world.validations, 0) << "on the next turn of the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(world.validations, 1);
    // The object lives on the stack, so it has to leave the action manager before the test
    // returns. The checks since its registration are all non-fatal, so this line is reached even
    // when one of them fails.
    app().getActionManager()->removeAction(&world);
}

} // namespace
} // namespace kyd::test

#include "test_FeatureOrientation.moc"
