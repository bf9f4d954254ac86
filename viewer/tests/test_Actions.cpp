// The action registry and the selection, tool, visibility and undo actions
// on a viewer started up to its kernel objects, without a main window.

#include "kydViewerTestApp.h"

#include "viewer/actions/CutPlaneExclusionActions.h"
#include "viewer/actions/DeleteMeasurementAction.h"
#include "viewer/actions/KeyboardActions.h"
#include "viewer/actions/QuickHideAction.h"
#include "viewer/actions/ShowAction.h"
#include "viewer/actions/ShowOnlyAction.h"
#include "viewer/actions/kydRedoAction.h"
#include "viewer/actions/kydUndoAction.h"
#include "viewer/commands/VisibilityCommands.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/tools/GizmoManager.h"

#include <QtCore/QPointer>
#include <QtWidgets/QUndoCommand>

#include <algorithm>

namespace kyd::test {
namespace {

// Wraps the started viewer of ViewerTest in a ViewerApp, the controller that creates, registers
// and later deletes the actions under test. The actions are reached by name through the viewer's
// action manager, and their effects are read back from the viewer's undo stack and view data.
// SetUp calls neither createActions nor createWorkflows, so a test calls the ones it needs before
// it looks up a name.
class ActionTest : public ViewerTest {
protected:
    void SetUp() override
    {
        // The base comes first: it opens the settings and creates the model in the viewer that the
        // controller is then built on.
        ViewerTest::SetUp();
        controller = std::make_unique<ViewerApp>(&viewer);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the controller is stopped and destroyed while the viewer is
        // still running, and the base then ends the viewer. A test may already have called
        // stopApplication itself, so this can be the second call on the same controller.
        controller->stopApplication();
        controller.reset();
        ViewerTest::TearDown();
    }
    kydAction* action(const char* name)
    {
        // Gives null for a name that is not registered; the tests rely on this to tell a missing
        // or removed action from a present one.
        return viewer.getActionManager()->getActionByName(QString::fromLatin1(name));
    }
    // Triggers the named action; false when it is not registered.
    bool trigger(const char* name)
    {
        kydAction* found = action(name);
        if (found)
            found->trigger();
        // The result tells that the action was found, not that it did anything: an action with
        // nothing to work on still gives true, so callers check the undo stack as well.
        return found != nullptr;
    }

    std::unique_ptr<ViewerApp> controller;
};

// Compares the registered actions with three tables. The first two cover what createActions makes
// and together fix its number; the third covers names looked up after createWorkflows. A renamed
// action, a changed text or a moved shortcut fails here under the name of its row.
TEST_F(ActionTest, EveryRowKeepsItsNameTextTipAndShortcutApplicationWide)
{
    struct Row {
        const char* name;
        const char* text;
        const char* tip;
        // An empty pair of braces in a row means no shortcut, and the comparison then demands that
        // the action has none.
        QKeySequence shortcut;
    };
    const Row rows[] = {
        {"TransformationHistoryAction", "Show/hide transformation history widget",
         "Show/hide transformation history widget", QKeySequence(Qt::Key_H)},
        {"ShowAction", "Show", "Show selected objects", {}},
        {"UnghostAction", "Unghost", "Unghost selected objects", {}},
        {"QuickHideAction", "Hide", "Quick hide selected objects", {}},
        {"QuickGhostAction", "Ghost", "Ghost selected objects", QKeySequence(Qt::Key_G)},
        {"ShowOnly", "Show only", "Show only selected objects", {}},
        {"ShowAllAction", "Show all", "Show all objects", {}},
        {"ExcludeCutplaneAction", "Add to excluded objects list", "Exclude selection", {}},
        {"IncludeCutplaneAction", "Remove from excluded objects list", "Include selection", {}},
        {"DeleteMeasurementAction", "Delete", "Delete", {}},
        {"ActiveTransformationAction", "Active transformation mode",
         "Activate/Deactivate \"Transformation\" mode", QKeySequence(Qt::Key_T)},
        {"ToggleTransformationModeAction", "Toggle transformation mode", "Change to next transformation orientation",
         QKeySequence(QStringLiteral("Alt+T"))},
        {"MaterialEditorAction", "Material editor", "Show/Hide material editor", QKeySequence(Qt::Key_M)},
        {"SearchActivationAction", "Search", "Search", QKeySequence(QStringLiteral("Ctrl+F"))},
        {"SelectAllAction", "Select all", "Select all objects", QKeySequence(QStringLiteral("Ctrl+A"))},
        {"InvertSelectionAction", "Invert selection", "Invert current selection", QKeySequence(QStringLiteral("Ctrl+I"))},
        {"ImportAction", "Import", "Import a file in the given component", {}},
        {"TagAction", "Tag", "Edit tags for selected instances", {}},
        {"RemoveTagAction", "Delete", "Delete tag", {}},
        {"ScreenshotAction", "Take a screenshot", "Take a screenshot", {}},
        {"Support", "Support", "Open 3D Trelk Qor support page", {}},
        {"Community", "Community", "Acces to 3D Trelk Qor community", {}},
        {"Tutorials", "Tutorials", "Access to 3D Trelk Qor tutorials", {}},
        {"User manual", "User manual", "Open user manual", QKeySequence(Qt::Key_F1)},
        {"Shortcut", "Keyboard shortcuts", "", {}},
        {"About", "About", "", {}},
    };
    controller->createActions();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kydAction* found = action(row.name);
        // Fatal, because the following lines dereference the pointer; a missing name therefore
        // ends the test at its row, which the trace above names.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getActionStdName(), QString::fromLatin1(row.name));
        EXPECT_EQ(found->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(found->statusTip(), QString::fromUtf8(row.tip));
        EXPECT_EQ(found->shortcut(), row.shortcut);
        EXPECT_EQ(found->shortcutContext(), Qt::ApplicationShortcut);
        // Rows of this table must be neither checkable nor saved with the project. An action that
        // is one of them belongs in the state table below, which has a column for each.
        EXPECT_FALSE(found->isCheckable());
        EXPECT_FALSE(found->shouldBeSavedInProject());
    }

    // The view-state and cut-plane rows: their tips are tool tips where the
    // view states name one.
    struct StateRow {
        const char* name;
        const char* text;
        // Null means that the tool tip is not compared. QAction falls back to its text when no
        // tool tip was set, so an empty string here would not match such an action.
        const char* toolTip;
        const char* statusTip;
        QKeySequence shortcut;
        bool checkable;
        // Independent of checkable: kydNavigationModeAction is saved without being checkable, and
        // SwitchVisibleSpaceAction is checkable without being saved.
        bool saved;
    };
    const StateRow stateRows[] = {
        {"CullState", "Backface culling", "Toggle backface culling", "", QKeySequence("B"), true, true},
        {"XRay", "X-Ray", "Toggle the X-Ray navigation mode", "", {}, true, true},
        {"renderingMode", "Rendering mode", "Change rendering mode", "", QKeySequence("R"), true, true},
        {"GroundOrientation", "Ground reference", "Toggles the ground orientation between World and Object orientation",
         "", {}, true, true},
        {"kydNavigationModeAction", "Navigation mode", "Change navigation mode", "", {}, false, true},
        {"ResetCameraAction", "Reset camera to the defined position or fit to visible objects", "Center camera",
         "Reset camera to the defined position or fit to visible objects", QKeySequence(Qt::Key_Space), false, false},
        {"SwitchVisibleSpaceAction", "Switch between visible space", "Switch between visible space", "", {}, true,
         false},
        {"SetWorldOrientationAction", "Define the world orientation", "Define the world orientation", "", {}, true,
         false},
        {"FlipCutPlaneAction", "Flip", nullptr, "Flip cut plane normal", {}, false, false},
        {"CreateCutPlaneAction", "Add cut plane", nullptr, "Add new cut plane", QKeySequence(Qt::Key_C), false, false},
        {"SnapCutPlaneAction", "Snap to selection", nullptr, "Snap to selection", {}, false, false},
        {"DeleteCutPlaneAction", "Delete", nullptr, "Delete", {}, false, false},
        {"GroupCutPlaneAction", "1/4 -> 3/4 or 1/8 -> 7/8", nullptr, "", {}, false, false},
        {"SetActiveCutPlaneAction", "Enable/Disable", nullptr, "", {}, false, false},
        {"SelectExcludedCutPlaneGeometryAction", "Select excluded objects", nullptr, "Excluded objects", {}, false,
         false},
        {"SelectIncludedCutPlaneGeometryAction", "Select Included objects", nullptr, "Included objects", {}, false,
         false},
    };
    for (const StateRow& row : stateRows) {
        SCOPED_TRACE(row.name);
        kydAction* found = action(row.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QString::fromUtf8(row.text));
        // Guards the null entries of the cut-plane rows; their status tip is still compared below.
        if (row.toolTip) {
            EXPECT_EQ(found->toolTip(), QString::fromUtf8(row.toolTip));
        }
        EXPECT_EQ(found->statusTip(), QString::fromUtf8(row.statusTip));
        EXPECT_EQ(found->shortcut(), row.shortcut);
        EXPECT_EQ(found->shortcutContext(), Qt::ApplicationShortcut);
        EXPECT_EQ(found->isCheckable(), row.checkable);
        EXPECT_EQ(found->shouldBeSavedInProject(), row.saved);
    }
    // 26 rows and 16 state rows make 42. An action added to createActions without a row fails
    // here, though the loops above would not notice it. The count has to be taken before
    // createWorkflows runs, since the tables so far describe createActions alone.
    EXPECT_EQ(controller->getRegisteredActions().size(), std::size(rows) + std::size(stateRows));

    // The document actions come with the workflows, pictures included: the
    // File menu shows them by these names.
    struct FileRow {
        const char* name;
        const char* text;
        const char* tip;
        QKeySequence shortcut;
        // False for "Save as" alone, which must have no picture.
        bool pictured;
    };
    const FileRow fileRows[] = {
        {"New", "New", "Create a new empty document", QKeySequence(int(Qt::CTRL) | Qt::Key_N), true},
        {"Open", "Open", "Open a file", QKeySequence(int(Qt::CTRL) | Qt::Key_O), true},
        {"Import", "Import", "Open and add a file", QKeySequence(int(Qt::CTRL | Qt::SHIFT) | Qt::Key_O), true},
        {"MetadataEnrichment", "Metadata enrichment", "Enrichs metadata", QKeySequence(int(Qt::CTRL) | Qt::Key_E),
         true},
        {"Export", "Export", "Export file", {}, true},
        {"Save", "Save", "Save a document", QKeySequence(int(Qt::CTRL) | Qt::Key_S), true},
        {"PanelVisibilityAction", "Edition panel", "", {}, true},
        {"Save as", "Save as", "Save a document as", QKeySequence(int(Qt::CTRL | Qt::SHIFT) | Qt::Key_S), false},
    };
    // Runs after createActions, so both sets of names share one registry: "Import" here and
    // "ImportAction" in the first table are different actions and must stay distinct names.
    controller->createWorkflows();
    for (const FileRow& row : fileRows) {
        SCOPED_TRACE(row.name);
        kydAction* found = action(row.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(found->statusTip(), QString::fromUtf8(row.tip));
        EXPECT_EQ(found->shortcut(), row.shortcut);
        EXPECT_EQ(found->shortcutContext(), Qt::ApplicationShortcut);
        EXPECT_TRUE(found->isEnabled());
        EXPECT_FALSE(found->shouldBeSavedInProject());
        // An action without an icon gives a null pixmap, so the negated test reads as "has a
        // picture" and is compared with the row in both directions: a missing picture fails, and
        // so does an unexpected one.
        EXPECT_EQ(!found->icon().pixmap(32, QIcon::Normal, QIcon::Off).isNull(), row.pictured);
    }
}

// Separates two things that registerAction does: it takes over the action for later deletion, and
// it enters the name in the registry. A second action of the same name gets the first but not the
// second.
TEST_F(ActionTest, ATakenNameIsRefusedYetTheControllerDeletesItAndTheHolderKeepsIt)
{
    auto* holder = new kydAction(QStringLiteral("Twin"), QStringLiteral("first"));
    // QPointer turns null when its object is destroyed, which lets the test ask after clearActions
    // whether the actions were deleted without touching freed memory.
    QPointer<kydAction> twin = new kydAction(QStringLiteral("Twin"), QStringLiteral("second"));
    QPointer<kydAction> held = holder;
    controller->registerAction(holder);
    controller->registerAction(twin);
    EXPECT_EQ(action("Twin"), holder) << "the name stays with the first";
    // Null is ignored and leaves no entry, so the count below stays at two: the holder and the
    // refused twin.
    controller->registerAction(nullptr);
    EXPECT_EQ(controller->getRegisteredActions().size(), 2u);

    controller->clearActions();
    EXPECT_TRUE(twin.isNull()) << "a refused action is not leaked";
    EXPECT_TRUE(held.isNull());
    // The lookup must give null rather than the deleted holder's address, so the name has to leave
    // the registry along with the action.
    EXPECT_EQ(action("Twin"), nullptr) << "no dangling entry";
}

// Checks that a stop undoes both creation steps: names, the controller's list, the workflow and
// the renderer's pointer to the cut-plane manager.
TEST_F(ActionTest, NoneIsFoundAfterTheStopAndTheWorkflowsAreGone)
{
    controller->createActions();
    controller->createWorkflows();
    ASSERT_NE(controller->getSelectAllVisitor(), nullptr);
    ASSERT_EQ(viewer.getDMRenderer()->getCutPlaneManager(), controller->getCutPlaneManager());
    // The names are copied as strings before the stop, because the list of registered actions is
    // empty afterwards and its pointers can no longer be asked. Three document actions are added
    // by hand to cover what createWorkflows brings.
    std::vector<QString> names{QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save as")};
    for (const kydAction* registered : controller->getRegisteredActions())
        names.push_back(registered->getActionStdName());
    // Shows that each name is found before the stop; without this, finding none afterwards would
    // prove nothing.
    for (const QString& name : names)
        ASSERT_NE(viewer.getActionManager()->getActionByName(name), nullptr) << name.toStdString();
    ASSERT_FALSE(names.empty());

    controller->stopApplication();
    for (const QString& name : names)
        EXPECT_EQ(viewer.getActionManager()->getActionByName(name), nullptr) << name.toStdString();
    EXPECT_TRUE(controller->getRegisteredActions().empty());
    EXPECT_EQ(controller->getIllustrateWorkFlow(), nullptr);
    // The viewer and its renderer live on after the controller's stop, so the renderer's plain
    // pointer has to be cleared.
    EXPECT_EQ(viewer.getDMRenderer()->getCutPlaneManager(), nullptr) << "the renderer keeps no deleted manager";
}

// Group 1 over leaves 2, 3, 4 and a fifth leaf beside it.
class VisibilityActions : public ActionTest {
protected:
    void SetUp() override
    {
        // The order matters: instances first, then the state words sized from their number (5 / 16
        // + 1 = 1 word), then the view that is made active, since the actions change the active
        // view. The actions come last, so tests of this fixture do not call createActions again.
        ActionTest::SetUp();
        oxDMDatabase& database = viewer.getDMManager()->editDatabase();
        group = addInstance(database, oxDMInstanceId::null, "group");
        for (oxDMInstanceId& leaf : leaves)
            leaf = addInstance(database, group, "leaf");
        other = addInstance(database, oxDMInstanceId::null, "other");
        viewer.sizeStateWords();
        view = viewer.createIllustrateData(-1, 0);
        viewer.setActiveIllustrateId(view);
        controller->createActions();
    }
    // Looks the view up by its id on each call instead of keeping a pointer to it.
    IllustrateData& active() { return *viewer.editIllustrateData(view); }
    bool hidden(const oxDMInstanceId& id) { return active().isInstanceHidden(id); }

    oxDMInstanceId group;
    oxDMInstanceId leaves[3];
    oxDMInstanceId other;
    IllustrateId view = 0;
};

// An action without a target must leave the undo stack alone; otherwise the user would get an undo
// step that changes nothing.
TEST_F(VisibilityActions, HideWithNothingSelectedOrGivenPushesNothing)
{
    for (const char* name : {"QuickHideAction", "QuickGhostAction", "ShowAction", "UnghostAction"}) {
        ASSERT_TRUE(trigger(name)) << name;
        EXPECT_EQ(viewer.stack.count(), 0) << name;
    }
    // Built directly rather than looked up by name. It is run in three spaces because the shown
    // space decides which registered action it hands over to.
    KeyDeleteAction deleteKey(&viewer);
    for (auto space : {oxDMRenderer::NormalSpace, oxDMRenderer::HiddenSpace, oxDMRenderer::GhostSpace}) {
        viewer.getDMRenderer()->setVisibleSpace(space);
        deleteKey.trigger();
        EXPECT_EQ(viewer.stack.count(), 0) << "Delete in space " << int(space);
    }
}

// Delete takes back what the shown space is about, through the registered
// action of that space (here given the instances, as a menu does). Ghosting
// works on scene nodes, which this model has not: the unghost shows as its
// step.
TEST_F(VisibilityActions, DeleteHidesShowsOrUnghostsByTheShownSpace)
{
    KeyDeleteAction deleteKey(&viewer);
    EXPECT_EQ(deleteKey.shortcut(), QKeySequence(Qt::Key_Delete));
    // Hidden straight in the view data, not through a command, so the stack stays empty and the
    // step counts start at zero. It gives the ShowAction row something to bring back.
    active().addInstancesToState(IllustrateData::Hidden, {leaves[1]});
    const struct {
        oxDMRenderer::VisibleSpace space;
        const char* action;
        oxDMInstanceId target;
        // True where the pushed command must be a GhostCommand, false where it must be a
        // ShowHideCommand.
        bool ghostStep;
    } rows[] = {{oxDMRenderer::NormalSpace, "QuickHideAction", leaves[0], false},
                {oxDMRenderer::HiddenSpace, "ShowAction", leaves[1], false},
                {oxDMRenderer::GhostSpace, "UnghostAction", leaves[2], true}};
    int steps = 0;
    for (const auto& row : rows) {
        viewer.getDMRenderer()->setVisibleSpace(row.space);
        // The lookup returns the base type; the cast reaches the instance list and also proves
        // that the action is of the kind that can be given instances.
        auto* target = dynamic_cast<kydInstanceListAction*>(action(row.action));
        ASSERT_NE(target, nullptr) << row.action;
        target->setInstances({row.target});
        deleteKey.trigger();
        // One new step per row: the count goes 1, 2, 3. Fatal, because the command at index steps
        // - 1 is read next and must exist.
        ASSERT_EQ(viewer.stack.count(), ++steps) << row.action;
        EXPECT_TRUE(target->getInstances().empty()) << row.action << " used its instances";
        const QUndoCommand* step = viewer.stack.command(steps - 1);
        // The two checks together demand one type and rule out the other, so an unghost recorded
        // as a show, or the reverse, fails.
        EXPECT_EQ(dynamic_cast<const GhostCommand*>(step) != nullptr, row.ghostStep) << row.action;
        EXPECT_EQ(dynamic_cast<const ShowHideCommand*>(step) != nullptr, !row.ghostStep) << row.action;
    }
    EXPECT_TRUE(hidden(leaves[0]));
    EXPECT_FALSE(hidden(leaves[1]));
}

// The selection's own road (a click, then the menu's Hide) is the
// end-to-end test's: selecting needs scene nodes this model does not have.
TEST_F(VisibilityActions, GivenInstancesAreHiddenInOneStepAndServeOneUseOnly)
{
    auto* hide = dynamic_cast<QuickHideAction*>(action("QuickHideAction"));
    ASSERT_NE(hide, nullptr);
    // Fills the list in place through editInstances, where the other tests use setInstances. One
    // is a leaf of the group and the other stands outside it, yet a single step must cover both.
    hide->editInstances() = {leaves[0], other};
    hide->trigger();
    EXPECT_EQ(viewer.stack.count(), 1);
    EXPECT_TRUE(hidden(leaves[0]));
    EXPECT_TRUE(hidden(other));
    EXPECT_FALSE(hidden(leaves[1]));
    EXPECT_TRUE(hide->getInstances().empty()) << "the next use without a menu takes the selection";
    // The first use emptied the list, so this one falls back to the selection, which is empty, and
    // the count stays at 1.
    hide->trigger();
    EXPECT_EQ(viewer.stack.count(), 1) << "nothing selected, nothing given";

    viewer.stack.undo();
    EXPECT_FALSE(hidden(leaves[0]));
    EXPECT_FALSE(hidden(other));

    auto* show = dynamic_cast<ShowAction*>(action("ShowAction"));
    ASSERT_NE(show, nullptr);
    // Two are hidden but only one is given to the action, so a show that ignored its list and
    // brought back everything would fail on leaves[2].
    active().addInstancesToState(IllustrateData::Hidden, {leaves[1], leaves[2]});
    show->setInstances({leaves[1]});
    show->trigger();
    EXPECT_FALSE(hidden(leaves[1])) << "the menu's row";
    EXPECT_TRUE(hidden(leaves[2]));
    EXPECT_TRUE(show->getInstances().empty());
}

TEST_F(VisibilityActions, ShowOnlyOnTwoHidesEveryOtherLeafInOneStep)
{
    // One of the two instances to be shown starts out hidden. The action therefore has to show and
    // hide in the same step, and the undo has a mixed state to restore.
    active().addInstancesToState(IllustrateData::Hidden, {leaves[0]});
    auto* only = dynamic_cast<ShowOnlyAction*>(action("ShowOnly"));
    ASSERT_NE(only, nullptr);
    only->setInstances({leaves[0], leaves[2]});
    only->trigger();
    EXPECT_EQ(viewer.stack.count(), 1) << "one undo step";
    EXPECT_FALSE(hidden(leaves[0]));
    EXPECT_FALSE(hidden(leaves[2]));
    EXPECT_TRUE(hidden(leaves[1]));
    // Instances outside the group are hidden too, not just the siblings of those kept.
    EXPECT_TRUE(hidden(other));
    // Unlike the hide and show actions above, this one does not empty its list after use.
    EXPECT_EQ(only->getInstances().size(), 2u) << "the list is kept";

    viewer.stack.undo();
    // Undo has to bring back the state of each instance as it was, not simply show everything:
    // leaves[0] returns to hidden while the other three are visible again.
    EXPECT_TRUE(hidden(leaves[0])) << "hidden before";
    EXPECT_FALSE(hidden(leaves[1]));
    EXPECT_FALSE(hidden(leaves[2]));
    EXPECT_FALSE(hidden(other));
}

TEST_F(VisibilityActions, ShowAllShowsEveryLeafAndKeepsGhosts)
{
    active().addInstancesToState(IllustrateData::Hidden, {leaves[0], other});
    // A ghosted leaf beside the hidden ones tells the two states apart: clearing both would still
    // pass the hidden checks but fail the ghost check.
    active().addInstancesToState(IllustrateData::Ghosted, {leaves[1]});
    ASSERT_TRUE(trigger("ShowAllAction"));
    EXPECT_EQ(viewer.stack.count(), 1);
    EXPECT_FALSE(hidden(leaves[0]));
    EXPECT_FALSE(hidden(other));
    EXPECT_TRUE(active().isInstanceGhosted(leaves[1]));
    viewer.stack.undo();
    EXPECT_TRUE(hidden(leaves[0]));
}

// Follows one plane's list of excluded instances through the stack. With leaves[0] as 2 and other
// as 5: exclude gives {2, 5}, include of 5 gives {2}, one undo {2, 5}, a second undo {}, and a
// redo {2, 5}.
TEST_F(VisibilityActions, ExcludeAndIncludeAreOneStepEachOnTheMenusPlaneAndKeepWhatItGave)
{
    controller->createWorkflows();
    CutPlaneManager* planes = controller->getCutPlaneManager();
    ASSERT_NE(planes, nullptr);
    // The id is reserved first and then used to create the plane, so the test knows which id to
    // give the actions.
    const CutPlaneId plane = planes->acquireNextCutPlaneId();
    planes->createCutPlaneWithGivenId(plane, Wm4::Vector3<float>(0, 0, 0), CUTPLANE_SINGLE,
                                      Wm4::Matrix3<float>::IDENTITY, Wm4::Vector3<float>(1, 1, 1));
    ASSERT_NE(planes->getCutPlaneObject(plane), nullptr);
    // Asks the manager for the plane anew on each call and sorts the ids, so the comparisons do
    // not depend on the order in which the plane keeps them. The plane must still exist, as its
    // pointer is not checked here.
    const auto excluded = [&] {
        std::vector<oxDMInstanceId> ids = planes->getCutPlaneObject(plane)->getExcludedInstanceIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    auto* exclude = dynamic_cast<ExcludeCutplaneAction*>(action("ExcludeCutplaneAction"));
    auto* include = dynamic_cast<IncludeCutplaneAction*>(action("IncludeCutplaneAction"));
    ASSERT_NE(exclude, nullptr);
    ASSERT_NE(include, nullptr);

    exclude->trigger();
    EXPECT_EQ(viewer.stack.count(), 0) << "no menu gave instances: no empty step";
    exclude->setInstances({leaves[0], other}, plane);
    exclude->trigger();
    EXPECT_EQ(viewer.stack.count(), 1);
    EXPECT_EQ(excluded(), (std::vector<oxDMInstanceId>{leaves[0], other}));
    include->setInstances({other}, plane);
    include->trigger();
    EXPECT_EQ(viewer.stack.count(), 2);
    EXPECT_EQ(excluded(), (std::vector<oxDMInstanceId>{leaves[0]}));
    // The include action keeps both its instances and its plane after use, in contrast to the hide
    // and show actions, which empty their list.
    EXPECT_EQ(include->getInstances().size(), 1u) << "the menu's instances stay";
    EXPECT_EQ(include->getCutPlaneId(), plane);

    viewer.stack.undo();
    EXPECT_EQ(excluded(), (std::vector<oxDMInstanceId>{leaves[0], other}));
    viewer.stack.undo();
    EXPECT_TRUE(excluded().empty());
    viewer.stack.redo();
    EXPECT_EQ(excluded(), (std::vector<oxDMInstanceId>{leaves[0], other}));

    // The plane went away after the menu was built.
    planes->removeCutPlane(plane);
    exclude->trigger();
    // The index is what shows a push. After two undos and one redo the stack holds two steps and
    // stands at 1; a push would drop the undone step and add its own, which leaves the count at 2
    // but moves the index to 2.
    EXPECT_EQ(viewer.stack.index(), 1);
    EXPECT_EQ(viewer.stack.count(), 2) << "the redo step is not dropped for nothing";
}

TEST_F(VisibilityActions, DeletingAMeasurementOfARemovedViewPushesNothing)
{
    auto* remove = dynamic_cast<DeleteMeasurementAction*>(action("DeleteMeasurementAction"));
    ASSERT_NE(remove, nullptr);
    // An id well past that of the view made in SetUp plays the removed view; the action must find
    // no such view and push no step.
    remove->setMeasurement(view + 100, 1);
    remove->trigger();
    EXPECT_EQ(viewer.stack.count(), 0);
}

TEST_F(ActionTest, AltTFiveTimesReturnsTheFrameMode)
{
    // Set before the actions are created and used, because the toggle changes the frame mode of
    // the viewer's gizmo manager.
    viewer.setGizmoManager(new GizmoManager(&viewer));
    controller->createActions();
    GizmoManager& gizmos = *viewer.getGizmoManager();
    gizmos.setCurrentFrameMode(GizmoManager::Auto);
    std::vector<int> seen;
    for (int press = 0; press < 5; ++press) {
        ASSERT_TRUE(trigger("ToggleTransformationModeAction"));
        seen.push_back(int(gizmos.getCurrentFrameMode()));
    }
    // The mode moves up by one and wraps from 4 to 0, so five presses visit 0 to 4 once each. The
    // numbers also pin the order of the enumerators: reordering them changes this list.
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 0, 1, 2}));
}

// Counts redo as plus one and undo as minus one, so the counter shows how many steps are in
// effect. QUndoStack runs redo on push, which makes it 1 right after the push. The counter is
// borrowed and must outlive any undo or redo of the step.
class CountedStep : public QUndoCommand {
public:
    explicit CountedStep(int* runs) : mRuns(runs) {}
    void redo() override { ++*mRuns; }
    void undo() override { --*mRuns; }

private:
    int* mRuns;
};

// Checks two separate guards: the enabled state, which follows what the stack can undo or redo,
// and the refusal to run while the application is busy.
TEST_F(ActionTest, UndoAndRedoFollowTheStackAndWaitWhileBusy)
{
    QUndoStack& stack = *controller->getUndoStack();
    kydUndoAction undo(&viewer, &stack);
    kydRedoAction redo(&viewer, &stack);
    EXPECT_EQ(undo.getActionStdName(), QStringLiteral("Undo"));
    EXPECT_EQ(undo.shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo.getActionStdName(), QStringLiteral("Redo"));
    EXPECT_EQ(redo.toolTip(), QStringLiteral("Redo"));
    EXPECT_TRUE(redo.shortcut().isEmpty()) << "the main window gives it Ctrl+Y";

    struct Expect {
        const char* after;
        bool undo;
        bool redo;
    };
    int runs = 0;
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(undo.isEnabled(), e.undo) << e.after;
        EXPECT_EQ(redo.isEnabled(), e.redo) << e.after;
    };
    check({"an empty stack", false, false});
    stack.push(new CountedStep(&runs));
    check({"a push", true, false});
    undo.trigger();
    EXPECT_EQ(runs, 0);
    check({"an undo", false, true});
    redo.trigger();
    EXPECT_EQ(runs, 1);
    check({"a redo", true, false});

    // The third status is idle in type but carries a message, and that alone has to hold the undo
    // back as well. A step that ran would bring the counter from 1 to 0.
    for (const AppStatus& busy : {AppStatus(AppStatusBusy, std::string()), AppStatus(AppStatusLoading, std::string()),
                                  AppStatus(AppStatusIdle, std::string("message"))}) {
        viewer.setApplicationStatus(busy);
        undo.trigger();
        EXPECT_EQ(runs, 1) << "inert while busy: " << int(busy.type);
    }
    // A default status lifts the block, and the same trigger now works; this shows that the status
    // held it back and not a lost step.
    viewer.setApplicationStatus(AppStatus());
    undo.trigger();
    EXPECT_EQ(runs, 0);

    stack.clear();
    check({"a clear", false, false});
    // A disabled QAction does not emit on trigger, so it is enabled by force to reach the action's
    // own handling of an empty stack.
    undo.setEnabled(true);
    undo.trigger();
    EXPECT_EQ(runs, 0) << "switched on from outside, still nothing to undo";
}

} // namespace
} // namespace kyd::test
