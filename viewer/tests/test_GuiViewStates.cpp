// The view state actions: their project states, the rendering switches, the
// camera reset, the world orientation mode and the working-area menu.

#include "kydGuiFixture.h"
#include "kydViewerLook.h"

#include "viewer/actions/ViewStateActions.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/widgets/ActionButton.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "kernel/illustrate/CameraData.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

#include <QtTest/QSignalSpy>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// Sets up an application with one active view, a gizmo manager, a scene and a test engine, and
// registers eight view actions, so that a test can drive an action by name and read the effect on
// the engine, the renderer or the recorded toasts. The fixture owns the actions; the action
// manager just holds pointers to them.
class GuiViewStates : public ox::test::oxTestFullStart {
protected:
    GuiViewStates()
    {
        ensureWindowSystem();
        application.gui();
        application.addActiveView(1);
        application.setGizmoManager(new GizmoManager(&application));
        scene = new ox::oxScene;
        engine.setScene(scene.get());
        // The renderer keeps this pointer to the fixture's engine, which is why the destructor
        // takes it back.
        application.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
        for (kydAction* action : std::initializer_list<kydAction*>{
                 new kydBackfaceCullingAction(&application), new kydXRayAction(&application),
                 new kydRenderingModeAction(&application), new kydGroundOrientationAction(&application),
                 new kydNavigationModeAction(&application), new ResetCameraAction(&application),
                 new SwitchVisibleSpaceAction(&application), new SetWorldOrientationAction(&application)}) {
            // The unique pointer takes ownership before registration, so the action is deleted by
            // the fixture even if the manager refuses it.
            actions.emplace_back(action);
            EXPECT_TRUE(application.getActionManager()->addAction(action));
        }
    }
    ~GuiViewStates() override
    {
        // Unregister first and delete afterwards: the manager outlives these actions and would
        // otherwise keep pointers to deleted objects.
        for (const auto& action : actions)
            application.getActionManager()->removeAction(action.get());
        actions.clear();
        // Members are destroyed in reverse order, so the engine goes before the application.
        // Detaching it here keeps the renderer from holding a pointer to a destroyed engine in
        // between.
        application.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
    }

    // The name must belong to a registered action, because the result of the lookup is
    // dereferenced directly.
    kydAction& action(const QString& name) { return *application.getActionManager()->getActionByName(name); }
    template <class Action>
    Action& as(const QString& name)
    {
        // The cast gives null for another type, so the template argument has to match the class
        // registered under that name.
        return *qobject_cast<Action*>(&action(name));
    }
    // A setting that was not stored yet reads as off.
    bool storedXRay() { return application.getSettings().value("engine/useXRay", false).toBool(); }

    // The order of these members matters: the actions were built with a pointer to the
    // application, so it is declared first and destroyed last.
    RecordingApplication application;
    ox::test::oxTestEngine engine;
    ox::oxPointer<ox::oxScene> scene;
    std::vector<std::unique_ptr<kydAction>> actions;
};

TEST_F(GuiViewStates, StatesRestoreAndResetAsEachActionDefines)
{
    struct Row {
        const char* name;
        const char* action;
        // Null: reset() instead of setStateFromString.
        const char* restore;
        // The text expected from stateToString afterwards, which can differ from the restored
        // word: "yes" on the culling action gives "enabled".
        const char* state;
        // How often the triggered signal must fire: 0 means that the call leaves the action alone,
        // as when an idle mode is told to be idle.
        int slotRuns;
        bool checked;
    };
    // The rows share one set of actions and run in order, so a row starts from what the rows
    // before it left. "x-ray reset keeps it" expects "Enabled" just because the row above switched
    // it on, and the last world orientation row needs the mode started by its predecessor.
    // Reordering rows changes their meaning.
    const Row rows[] = {
        {"culling on", "CullState", "enabled", "enabled", 1, true},
        {"culling off", "CullState", "disabled", "disabled", 1, false},
        {"culling from an unknown word", "CullState", "yes", "enabled", 1, true},
        {"culling reset", "CullState", nullptr, "disabled", 1, false},
        {"x-ray on", "XRay", "Enabled", "Enabled", 1, true},
        {"x-ray reset keeps it", "XRay", nullptr, "Enabled", 0, true},
        {"x-ray off", "XRay", "Disabled", "Disabled", 1, false},
        {"rendering mode restores nothing", "renderingMode", "", "", 0, false},
        {"rendering mode ignores any word", "renderingMode", "Wireframe", "", 0, false},
        {"ground on the object frame", "GroundOrientation", "obb", "obb", 1, true},
        {"ground reset", "GroundOrientation", nullptr, "world", 1, false},
        {"fly", "kydNavigationModeAction", "fly", "fly", 1, false},
        {"any other word is orbit", "kydNavigationModeAction", "Fly", "arcball", 1, false},
        {"navigation reset", "kydNavigationModeAction", nullptr, "arcball", 1, false},
        {"world orientation idle while idle", "SetWorldOrientationAction", "idle", "idle", 0, false},
        {"world orientation starts", "SetWorldOrientationAction", "itemSelection", "itemSelection", 1, true},
        {"world orientation reset ends it", "SetWorldOrientationAction", nullptr, "idle", 1, false},
        {"camera", "ResetCameraAction", "anything", "center", 1, false},
        {"camera reset", "ResetCameraAction", nullptr, "center", 1, false},
        {"working area keeps no state", "SwitchVisibleSpaceAction", "Ghost", "", 0, false},
        {"working area reset", "SwitchVisibleSpaceAction", nullptr, "", 0, false},
    };
    for (const Row& row : rows) {
        kydAction& target = action(row.action);
        // A new spy for each row, so the count holds the signals of this row alone.
        QSignalSpy runs(&target, &QAction::triggered);
        if (row.restore)
            target.setStateFromString(row.restore);
        else
            target.reset();
        EXPECT_EQ(target.stateToString(), row.state) << "case " << row.name;
        EXPECT_EQ(runs.count(), row.slotRuns) << "case " << row.name;
        EXPECT_EQ(target.isChecked(), row.checked) << "case " << row.name;
    }
    // The restored word "anything" has not replaced the action's own data.
    EXPECT_EQ(action("ResetCameraAction").data().toString(), "center");
    // The two camera rows, one restoring and one resetting, account for one call each.
    EXPECT_EQ(application.centerCount, 2) << "no stored camera: the reset frames the visible geometry";
}

TEST_F(GuiViewStates, OnlyTheFiveProjectStatesAreSavedAndTheyComeBack)
{
    action("CullState").setStateFromString("enabled");
    action("XRay").setStateFromString("Enabled");
    action("GroundOrientation").setStateFromString("obb");
    action("kydNavigationModeAction").setStateFromString("fly");
    // Eight actions are registered but five are reported: the camera reset, the world orientation
    // mode and the working area are left out. The rendering mode is listed with an empty state.
    const kydActionManager::ActionStates saved = application.getActionManager()->getActionsState();
    const kydActionManager::ActionStates expected = {{"CullState", "enabled"},
                                                     {"GroundOrientation", "obb"},
                                                     {"XRay", "Enabled"},
                                                     {"kydNavigationModeAction", "fly"},
                                                     {"renderingMode", ""}};
    EXPECT_EQ(saved, expected);

    // Each state is moved to its other value first, so that the comparison after the restore
    // cannot pass on values that were simply still there.
    action("CullState").setStateFromString("disabled");
    action("XRay").setStateFromString("Disabled");
    action("GroundOrientation").setStateFromString("world");
    action("kydNavigationModeAction").setStateFromString("arcball");
    application.getActionManager()->setActionsState(saved);
    EXPECT_EQ(application.getActionManager()->getActionsState(), expected);
    EXPECT_TRUE(storedXRay()) << "restoring x-ray runs its slot, which stores the setting";
    // The renderer and the engine are asked as well, since a restore that just ticked the actions
    // would satisfy the comparison of the state strings.
    EXPECT_TRUE(application.renderer().isXRayEnabled());
    EXPECT_TRUE(engine.getBackFaceCulling());
}

TEST_F(GuiViewStates, WireframeTurnsEdgeHighlightingOffEvenWithOutlinesAndBackOn)
{
    // The outline setting decides what leaving wireframe does. With it on, highlighting goes off
    // with wireframe and returns with the solid mode.
    application.getSettings().setValue("engine/useOutline", true);
    auto& mode = as<kydRenderingModeAction>("renderingMode");
    mode.trigger();
    EXPECT_TRUE(engine.getWireframe());
    EXPECT_FALSE(application.renderer().isEdgeHiglightEnabled());
    mode.trigger();
    EXPECT_FALSE(engine.getWireframe());
    EXPECT_TRUE(application.renderer().isEdgeHiglightEnabled());

    application.getSettings().setValue("engine/useOutline", false);
    // One full round, into wireframe and out again. The engine ends in the solid mode as before,
    // but with the setting off the highlighting stays off.
    mode.trigger();
    mode.trigger();
    EXPECT_FALSE(application.renderer().isEdgeHiglightEnabled()) << "outlines switched off in the settings";
}

TEST_F(GuiViewStates, BackfaceCullingSwitchesTheEngineAndMarksTheSceneDirty)
{
    // The bit must be clear beforehand, otherwise finding it set after the trigger would prove
    // nothing about the action.
    ASSERT_EQ(scene->getDirtinessFlags() & 8u, 0u);
    action("CullState").trigger();
    EXPECT_TRUE(engine.getBackFaceCulling());
    EXPECT_NE(scene->getDirtinessFlags() & 8u, 0u);
    action("CullState").trigger();
    EXPECT_FALSE(engine.getBackFaceCulling());
}

TEST_F(GuiViewStates, CameraResetRoundsTheStoredFieldOfViewAndFitsTheAspect)
{
    // Half the height of a view at distance 1 for an angle of 44.6 degrees: the tangent of 22.3
    // degrees, about 0.41.
    const float half = std::tan(44.6f / 2.0f * float(M_PI) / 180.0f);
    // The order is left, right, bottom, top, near, far. With near at 1, top and bottom give back
    // 44.6 degrees, which rounds to 45.
    const float perspective[6] = {-2.0f * half, 2.0f * half, -half, half, 1.0f, 100.0f};
    EXPECT_EQ(ResetCameraAction::FieldOfView(perspective), 45.0f);
    // Half the width at the same height must give the same angle, which shows that the angle is
    // the vertical one and that left and right do not enter into it.
    const float narrower[6] = {-half, half, -half, half, 1.0f, 100.0f};
    EXPECT_EQ(ResetCameraAction::FieldOfView(narrower), 45.0f);

    // Stored 4 wide and 2 high around x = 1; the window now is twice as wide as high.
    const float stored[6] = {-1.0f, 3.0f, -1.0f, 1.0f, 1.0f, 10.0f};
    float left = 0.0f;
    float right = 0.0f;
    // The aspect passed is 3. The height of 2 is kept, so the width becomes 2 x 3 = 6, laid evenly
    // around the stored centre x = 1: from 1 - 3 = -2 to 1 + 3 = 4.
    ResetCameraAction::FitToAspect(stored, 3.0f, left, right);
    EXPECT_FLOAT_EQ(left, -2.0f);
    EXPECT_FLOAT_EQ(right, 4.0f);
}

// A stored camera played back through a navigation manager on an engine
// camera of aspect 4:3.
TEST_F(GuiViewStates, CameraResetPlaysTheStoredCameraBackAtTheCurrentAspect)
{
    auto* current = new ox::oxCamera;
    // The angle of 27 degrees differs from the stored one on purpose: reading 45 later proves that
    // the angle came from the stored camera, while the aspect of 4:3 can come just from this one.
    current->SetFrustum(27.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    current->setPerspective(true);
    engine.setCameraNode(new ox::oxCameraNode(current));
    KydNavigationManager navigation(&application, application.gui().graphicsView(800, 600).scene(), 1.6f, 0.0025f);
    // The application now points to a local object, so the pointer has to be cleared before the
    // test returns.
    application.navigation = &navigation;

    CameraData stored;
    stored.setCameraFrame(ox::oxCameraFrame());
    const float half = std::tan(44.6f / 2.0f * float(M_PI) / 180.0f);
    // The stored view is square, aspect 1, so a result of 4:3 cannot have been copied from it.
    const float perspective[6] = {-half, half, -half, half, 1.0f, 500.0f};
    std::copy(perspective, perspective + 6, stored.editFrustum());
    stored.setIsPerspective(true);
    application.editIllustrateData(1)->setCameraData(stored);
    action("ResetCameraAction").trigger();
    float fov = 0.0f, aspect = 0.0f, near = 0.0f, far = 0.0f;
    // Near and far are fetched because the call returns the four values together; the test checks
    // the angle and the aspect.
    ASSERT_TRUE(engine.getCamera()->GetFrustum(fov, aspect, near, far));
    EXPECT_NEAR(fov, 45.0f, 1e-3f);
    EXPECT_NEAR(aspect, 4.0f / 3.0f, 1e-4f);

    // Stored 4 wide and 2 high around x = 1, orthographic.
    const float orthographic[6] = {-1.0f, 3.0f, -1.0f, 1.0f, 1.0f, 10.0f};
    std::copy(orthographic, orthographic + 6, stored.editFrustum());
    stored.setIsPerspective(false);
    application.editIllustrateData(1)->setCameraData(stored);
    action("ResetCameraAction").trigger();
    const ox::oxCamera* camera = engine.getCamera();
    EXPECT_FALSE(camera->isPerspective());
    // The height of 2 at aspect 4:3 gives a width of 8/3, so each side lies 4/3 from the centre x
    // = 1: about -0.33 on the left and 2.33 on the right. The stored top of 1 stays as it was.
    EXPECT_NEAR(camera->GetRMin(), 1.0f - 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(camera->GetRMax(), 1.0f + 4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(camera->GetUMax(), 1.0f, 1e-6f);
    // With a stored camera present, the reset does not fall back to framing the visible geometry.
    EXPECT_EQ(application.centerCount, 0);
    // Cleared while the navigation manager still exists, since the application outlives it.
    application.navigation = nullptr;
}

TEST_F(GuiViewStates, TheMostDownwardAxisTurnedUpBecomesTheWorldsZ)
{
    // Third column (0, 0, -1): its negation is up; the second column points
    // down in y, so its negation is forward.
    const Mat3 frame(1.0f, -1.0f, -1.0f);
    const Mat3 quarterTurn(Vec3(0.0f, 0.0f, 1.0f), float(M_PI) / 2.0f);
    // The rows of the result are the new axes seen through the transposed first argument. A
    // quarter turn about z leaves up at (0, 0, 1) and takes forward (0, 1, 0) to (1, 0, 0).
    const Mat3 root = SetWorldOrientationAction::RootOrientation(quarterTurn, frame);
    const Vec3 up = quarterTurn.Transpose() * Vec3(0.0f, 0.0f, 1.0f);
    const Vec3 forward = quarterTurn.Transpose() * Vec3(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(root[2][i], up[i], 1e-6f) << "row up " << i;
        EXPECT_NEAR(root[1][i], forward[i], 1e-6f) << "row forward " << i;
    }
    // A determinant of +1 rather than -1 rules out a mirrored frame, which the two rows checked
    // above would not reveal.
    EXPECT_NEAR(root.Determinant(), 1.0f, 1e-5f);

    Vec3 axis(2.0f, -1.0f, 0.5f);
    axis.Normalize();
    // No axis lines up neatly here, so the test names no expected rows and asks just for the
    // properties of a rotation: determinant 1, and the transpose times the matrix giving the
    // identity.
    const Mat3 oblique = SetWorldOrientationAction::RootOrientation(Mat3(axis, 0.4f), Mat3(axis, 1.9f));
    EXPECT_NEAR(oblique.Determinant(), 1.0f, 1e-5f);
    const Mat3 product = oblique.TransposeTimes(oblique);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(product[row][column], row == column ? 1.0f : 0.0f, 1e-5f);
}

TEST_F(GuiViewStates, TheWorldOrientationModeGuidesTheUserAndItsButtonEndsIt)
{
    auto& mode = as<SetWorldOrientationAction>("SetWorldOrientationAction");
    mode.trigger();
    ASSERT_TRUE(mode.isChecked());
    ASSERT_FALSE(application.gui().toastLog.empty());
    EXPECT_EQ(application.gui().toastLog.back().text, "Select a geometry or a set of geometries.");
    // A duration of -1 is how a toast without a time-out is recorded, so the hint stays while the
    // user is choosing.
    EXPECT_EQ(application.gui().toastLog.back().duration, -1);

    const oxDMInstanceId box = addBox(application, oxDMInstanceId(), Vec3(1.0f, 2.0f, 3.0f));
    (void)application.editSelection().setSelectionInstances({box}, Qt::NoModifier, true, false);
    // The next toast comes from the mode reacting to the selection, so the selection must really
    // have been made before the toast is judged.
    ASSERT_FALSE(application.getSelection().isEmpty());
    EXPECT_EQ(application.gui().toastLog.back().text, "Align world on the displayed frame");
    EXPECT_EQ(application.gui().toastLog.back().buttonText, "SET WORLD ORIENTATION");

    // Calls the slot directly instead of pressing the button in the toast. It has to undo all that
    // the mode put up: the check mark, the selection and the toast.
    mode.onValidButton();
    EXPECT_FALSE(mode.isChecked());
    EXPECT_EQ(mode.stateToString(), "idle");
    EXPECT_TRUE(application.getSelection().isEmpty());
    EXPECT_TRUE(application.gui().toastLog.back().text.isEmpty());
    // The orientation written to the view's data must be a proper rotation; its exact axes are
    // covered by the RootOrientation test.
    EXPECT_NEAR(application.getIllustrateData(1)->getRootOrientation().Determinant(), 1.0f, 1e-5f);
}

// Answers the working-area menu with the entry of that space and reports
// which entries were enabled.
QList<bool> chooseSpace(kydAction& action, int space)
{
    QList<bool> enabled;
    // The first callable opens the menu and the second is given that menu to pick from, so the
    // flags are recorded before the choice takes effect.
    test::answerPopupWith([&] { action.trigger(); }, [&](QMenu& menu) -> QAction* {
        QAction* chosen = nullptr;
        for (QAction* entry : menu.actions()) {
            enabled << entry->isEnabled();
            // The first matching entry wins, but the loop runs on so that the flags of the
            // remaining entries are collected too. Without a match the answer is null.
            if (!chosen && entry->data().toInt() == space)
                chosen = entry;
        }
        return chosen;
    });
    return enabled;
}

TEST_F(GuiViewStates, TheWorkingAreaMenuOffersTheOtherSpacesAndKeepsAReminder)
{
    kydAction& area = action("SwitchVisibleSpaceAction");
    // The entries come in the order normal, ghost, hidden, and the one for the current space is
    // disabled. Starting in the normal space gives false, true, true; each later call sees the
    // space chosen by the call before.
    EXPECT_EQ(chooseSpace(area, oxDMRenderer::GhostSpace), (QList<bool>{false, true, true}));
    EXPECT_EQ(application.renderer().getVisibleSpace(), oxDMRenderer::GhostSpace);
    ASSERT_FALSE(application.gui().toastLog.empty());
    EXPECT_EQ(application.gui().toastLog.back().text, "GHOST working area");
    EXPECT_EQ(application.gui().toastLog.back().duration, -1) << "no time-out";

    EXPECT_EQ(chooseSpace(area, oxDMRenderer::HiddenSpace), (QList<bool>{true, false, true}));
    EXPECT_EQ(application.gui().toastLog.back().text, "HIDDEN working area");
    EXPECT_EQ(chooseSpace(area, oxDMRenderer::NormalSpace), (QList<bool>{true, true, false}));
    EXPECT_EQ(application.renderer().getVisibleSpace(), oxDMRenderer::NormalSpace);
    // Going back to the normal space leaves an empty toast as the last one instead of a third
    // reminder.
    EXPECT_TRUE(application.gui().toastLog.back().text.isEmpty()) << "the reminder is cleared";
}

// The main window's state buttons as the user sees them, all off and then
// with X-ray, back-face culling and wireframe switched on; the camera reset,
// the navigation mode (orbit) and the working area keep their picture.
TEST_F(GuiViewStates, TheStateButtonsLookAsReviewedInEachState)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    MainWidget window(nullptr, &application);
    window.setupGui();
    window.initializeMenus();
    window.resize(1024, 800);
    ASSERT_TRUE(ox::test::ShowAndWait(&window));
    auto* buttons = window.findChild<QWidget*>("mToolBar");
    ASSERT_NE(buttons, nullptr);
    // The state buttons, without the picking selector that follows them.
    const QList<ActionButton*> states = buttons->findChildren<ActionButton*>();
    // The width computed below and the reviewed pictures depend on this number of buttons.
    ASSERT_EQ(states.size(), 6);
    int right = 0;
    for (const ActionButton* button : states)
        right = std::max(right, button->geometry().right() + 1);
    right += buttons->layout()->contentsMargins().right();
    // The grab takes window coordinates, hence the mapping. Cutting off at the last state button
    // keeps the picking selector out of the picture.
    const QRect area(buttons->mapTo(&window, QPoint(0, 0)), QSize(right, buttons->height()));

    EXPECT_TRUE(LooksAsReviewed(window.grab(area).toImage(), "state_buttons_off.png"));
    // Triggers the registered actions rather than clicking the buttons, so the second picture also
    // shows that the buttons follow their actions.
    for (const char* name : {"XRay", "CullState", "renderingMode"})
        action(name).trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(LooksAsReviewed(window.grab(area).toImage(), "state_buttons_on.png"));
}

} // namespace
} // namespace kyd::test
