// The cut-plane actions and their undo commands on the kernel's cut-plane
// manager: creation from the kind menu, flip, activation, removal and its
// undo, exclusions, the context menu of one plane and the scene-plane limit.

#include "kydCutPlaneFixture.h"

#include "viewer/commands/CutPlaneCommands.h"

#include "kernel/selection/oxDMSelection.h"

#include <QtWidgets/QMenu>

#include <cmath>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

using GuiCutPlaneActions = CutPlaneTest;
using GuiCutPlaneCommands = CutPlaneTest;

// The checks are EXPECT, not ASSERT, so one call reports every element that differs, by row and
// column, and the test goes on; `what` tells the rows of a table test apart.
void expectNear(const Mat3& actual, const Mat3& expected, const char* what)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(actual[row][column], expected[row][column], 1e-5f)
                << what << " at (" << row << ", " << column << ")";
}

void expectNear(const Vec3& actual, const Vec3& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " component " << i;
}

// Both checks are needed. A mirrored matrix passes the transpose test but has determinant -1,
// while a stretch such as diag(2, 0.5, 1) has determinant 1 but is not orthonormal.
void expectRotation(const Mat3& m, const char* what)
{
    EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f) << what;
    expectNear(m.TransposeTimes(m), Mat3::IDENTITY, what);
}

// A turn about an oblique axis: no axis of the plane lies on a world axis.
Mat3 oblique()
{
    Mat3 m;
    Vec3 axis(1.0f, 2.0f, 3.0f);
    // FromAxisAngle expects a unit axis; (1, 2, 3) has length of about 3.74 and would not give a
    // rotation as it stands.
    axis.Normalize();
    m.FromAxisAngle(axis, 0.7f);
    return m;
}

TEST_F(GuiCutPlaneActions, ABoxOnAnEmptyModelIsTheUnitBoxAtTheOrigin)
{
    const CutPlaneId id = createPlane(int(CUTPLANE_BOXING));
    // ASSERT, because the checks that follow look the plane up by this id. An id of 0 stands for
    // no plane created.
    ASSERT_EQ(id, 1);
    EXPECT_EQ(object(id).getType(), CUTPLANE_BOXING);
    // The vector tolerance of 1e-4 is a tenth of the 0.001 by which the extent exceeds 1, so an
    // extent of exactly 1 would fail here.
    expectNear(object(id).getExtent(), Vec3(1.001f, 1.001f, 1.001f), "extent");
    expectNear(object(id).getPositionWorld(), Vec3::ZERO, "position");
    expectNear(object(id).getOrientationWorld(), Mat3::IDENTITY, "orientation");
    EXPECT_EQ(application->stack.count(), 1);
    EXPECT_TRUE(create->isEnabled()) << "enabled again once the menu closed";
}

TEST_F(GuiCutPlaneActions, APlaneWithASelectionSitsAtItsCentreOrientedLikeTheManipulator)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId b = box(Vec3(10.0f, 4.0f, 0.0f));
    (void)box(Vec3(-50.0f, 0.0f, 0.0f));
    // The box at x = -50 stays out of the selection. The two selected ones give the centre ((0 +
    // 10) / 2, (0 + 4) / 2, 0) = (5, 2, 0); counting the third would pull x below zero.
    select({a, b});
    const CutPlaneId id = createPlane(int(CUTPLANE_SINGLE));
    ASSERT_NE(id, 0);
    expectNear(object(id).getPositionWorld(), Vec3(5.0f, 2.0f, 0.0f), "position");
    expectNear(object(id).getOrientationWorld(), application->getGizmoManager()->getCurrentOrientation(),
               "orientation");
}

TEST_F(GuiCutPlaneActions, AClosedKindMenuCreatesNothingAndLeavesTheIdCounter)
{
    // Without an argument no kind is chosen in the menu, and the returned 0 is the id for no
    // plane.
    EXPECT_EQ(createPlane(), 0);
    EXPECT_TRUE(planes->getCutPlaneObjects()->empty());
    EXPECT_EQ(application->stack.count(), 0);
    EXPECT_TRUE(create->isEnabled());
    // The first id is still to be had, so the action must not take one before a kind has been
    // chosen.
    EXPECT_EQ(planes->acquireNextCutPlaneId(), 1);
}

// The world normal of the plane's first scene plane.
Vec3 worldNormal(const CutPlaneObject& plane)
{
    // The first column of a scene plane's rotation is its normal in the plane object's own frame;
    // the object's orientation then carries it into the world. Both factors matter, since a turn
    // may be stored in either of them. The list of scene planes must not be empty.
    return plane.getOrientationWorld() * plane.getLocalPlanesTransforms().front().GetRotate().GetColumn(0);
}

TEST_F(GuiCutPlaneActions, FlipIsAHalfTurnThatReversesTheNormalAndTwoFlipsUndo)
{
    struct Row {
        const char* name;
        CutPlaneType kind;
        // Empty: the plane as created.
        QString axis;
    };
    const Row rows[] = {
        {"single plane", CUTPLANE_SINGLE, ""},
        {"single plane turned to Y", CUTPLANE_SINGLE, "Y"},
        {"single plane turned to Z", CUTPLANE_SINGLE, "Z"},
        {"section", CUTPLANE_SECTION, ""},
    };
    auto& flip = action<FlipCutPlaneAction>("FlipCutPlaneAction");
    for (const Row& row : rows) {
        // makePlane leaves the undo stack as it was and puts the plane at (1, 2, 3), the position
        // that the flip has to keep.
        const CutPlaneId id = makePlane(row.kind, oblique());
        // Turning to an axis goes through the real menu entry, so it changes the layout of the
        // scene planes and pushes its own step. Entry 1 of the menu is the Orientation submenu.
        // The caller owns the menu, which has to live until the entry has been triggered.
        if (!row.axis.isEmpty()) {
            std::unique_ptr<QMenu> menu(createCutPlaneContextMenu(application.get(), id, row.kind, false));
            for (QAction* entry : menu->actions().at(1)->menu()->actions())
                if (entry->text() == row.axis)
                    entry->trigger();
        }
        // The starting values are read after the axis was chosen, as that choice changes the
        // normal and the undo index.
        const Mat3 start = object(id).getOrientationWorld();
        const Vec3 normal = worldNormal(object(id));
        // The index, not the count: the undo that ends a row leaves one undone step on the stack,
        // which the next push discards. Measured by count, the section row, which starts straight
        // with a flip, would come out one step short.
        const int steps = application->stack.index();
        flip.setCutPlaneId(id);

        flip.trigger();
        const Mat3 once = object(id).getOrientationWorld();
        expectRotation(once, row.name);
        // The negated normal alone would also fit a mirrored plane; the rotation check before it
        // rules that out.
        expectNear(worldNormal(object(id)), -normal, row.name);
        expectNear(object(id).getPositionWorld(), Vec3(1, 2, 3), row.name);

        flip.trigger();
        expectRotation(object(id).getOrientationWorld(), row.name);
        // Two half turns about the same axis make a full turn, so the start comes back within
        // rounding.
        expectNear(object(id).getOrientationWorld(), start, row.name);
        EXPECT_EQ(application->stack.index(), steps + 2) << row.name;
        // Each flip is a step of its own: one undo takes back the second flip and leaves the plane
        // as the first one had turned it.
        application->stack.undo();
        expectNear(object(id).getOrientationWorld(), once, row.name);
    }
}

TEST_F(GuiCutPlaneActions, FlipRefusesABox)
{
    // The oblique start makes any unwanted turn visible in the orientation check below.
    const CutPlaneId id = makePlane(CUTPLANE_BOXING, oblique());
    auto& flip = action<FlipCutPlaneAction>("FlipCutPlaneAction");
    flip.setCutPlaneId(id);
    flip.trigger();
    EXPECT_EQ(application->stack.count(), 0);
    expectNear(object(id).getOrientationWorld(), oblique(), "orientation");
}

TEST_F(GuiCutPlaneActions, ActivationPushesAStepOnlyWhenTheStateChanges)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE);
    auto& activate = action<SetActiveCutPlaneAction>("SetActiveCutPlaneAction");
    // The flag is the state to set, not the state the plane has, and the text names what the
    // trigger will do: true reads "Activate".
    activate.setCutPlaneState(id, true);
    EXPECT_EQ(activate.text(), "Activate");
    activate.trigger();
    EXPECT_EQ(application->stack.count(), 0) << "the plane is active already";

    activate.setCutPlaneState(id, false);
    EXPECT_EQ(activate.text(), "Deactivate");
    activate.trigger();
    EXPECT_EQ(application->stack.count(), 1);
    EXPECT_FALSE(object(id).isActive());
    application->stack.undo();
    EXPECT_TRUE(object(id).isActive());
}

TEST_F(GuiCutPlaneActions, SnapMovesThePlaneOntoTheSelectionAndKeepsItsOrientation)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE, oblique());
    auto& snap = action<SnapCutPlaneAction>("SnapCutPlaneAction");
    snap.setCutPlane(id, false);
    snap.trigger();
    EXPECT_EQ(application->stack.count(), 0) << "nothing selected";

    // The action is not set up again after the selection changes, so the same trigger that did
    // nothing above must now find the new box.
    select({box(Vec3(7.0f, -3.0f, 2.0f))});
    snap.trigger();
    expectNear(object(id).getPositionWorld(), Vec3(7.0f, -3.0f, 2.0f), "position");
    expectNear(object(id).getOrientationWorld(), oblique(), "orientation");
    application->stack.undo();
    // (1, 2, 3) is where makePlane put the plane.
    expectNear(object(id).getPositionWorld(), Vec3(1, 2, 3), "position after undo");
}

TEST_F(GuiCutPlaneActions, SetNormalToMinusXIsTheHalfTurnAboutZ)
{
    SetCutPlaneNormalAction entry(application.get());
    // X and -X are opposite, so their cross product is zero and gives no axis to turn about. Any
    // half turn about an axis across X would do; the one about Z, diag(-1, -1, 1), is the one
    // expected.
    entry.setNormal(1, Vec3(-1.0f, 0.0f, 0.0f), "X");
    expectNear(entry.getRotation(), Mat3(-1.0f, -1.0f, 1.0f), "rotation");
    // The same entry is set a second time: its rotation and its text must both be replaced.
    entry.setNormal(1, Vec3(0.0f, 1.0f, 0.0f), "Y");
    expectRotation(entry.getRotation(), "onto Y");
    // Column 0 of a rotation is the image of the X axis, hence the direction the normal is turned
    // to.
    expectNear(entry.getRotation().GetColumn(0), Vec3(0.0f, 1.0f, 0.0f), "X turned onto Y");
    EXPECT_EQ(entry.text(), "Y");
    EXPECT_TRUE(entry.isCheckable());
}

TEST_F(GuiCutPlaneActions, ContextMenusOfferWhatEachKindCanDo)
{
    struct Row {
        const char* name;
        CutPlaneType kind;
        QStringList orientation;
    };
    // An empty text stands for a separator. The section's list ends with one, with no Flip after
    // it, and the box has no Orientation submenu at all, which also changes the expected top level
    // below.
    const Row rows[] = {
        {"single plane", CUTPLANE_SINGLE, {"X", "Y", "Z", "", "Flip"}},
        {"section", CUTPLANE_SECTION, {"X", "Y", "Z", ""}},
        {"quarter", CUTPLANE_QUARTER, {"XY", "YZ", "ZX"}},
        {"box", CUTPLANE_BOXING, {}},
    };
    for (const Row& row : rows) {
        const CutPlaneId id = makePlane(row.kind);
        std::unique_ptr<QMenu> menu(createCutPlaneContextMenu(application.get(), id, row.kind, true));
        ASSERT_TRUE(menu) << row.name;
        QStringList top;
        QStringList orientation;
        for (QAction* entry : menu->actions()) {
            top << entry->text();
            if (entry->menu())
                for (QAction* sub : entry->menu()->actions())
                    orientation << sub->text();
        }
        const QStringList expectedTop = row.orientation.isEmpty()
                                            ? QStringList{"Snap to selection", "Deactivate", "", "Delete"}
                                            : QStringList{"Snap to selection", "Orientation", "Deactivate", "",
                                                          "Delete"};
        EXPECT_EQ(top, expectedTop) << row.name;
        EXPECT_EQ(orientation, row.orientation) << row.name;
        // This holds because nothing is selected yet; the selection further down has to stay after
        // the loop.
        EXPECT_FALSE(menu->actions().front()->isEnabled()) << row.name << ": snap needs a selection";
    }

    std::unique_ptr<QMenu> tree(createCutPlaneContextMenu(application.get(), 1, CUTPLANE_SINGLE, false));
    EXPECT_EQ(tree->actions().back()->text(), "Deactivate") << "the scene tree's menu has no delete entry";
    select({box(Vec3::ZERO)});
    // A new menu is built after the selection was made; the one above was built while nothing was
    // selected.
    std::unique_ptr<QMenu> selected(createCutPlaneContextMenu(application.get(), 1, CUTPLANE_SINGLE, false));
    EXPECT_TRUE(selected->actions().front()->isEnabled());
    EXPECT_EQ(createCutPlaneContextMenu(nullptr, 1, CUTPLANE_SINGLE, true), nullptr);
}

TEST_F(GuiCutPlaneActions, OrientationEntriesCheckTheLargestComponentsTiesIncluded)
{
    struct Row {
        const char* name;
        // The first scene plane's rotation, row by row.
        Mat3 rotation;
        bool x, y, z;
    };
    const float h = std::sqrt(0.5f);
    // The entries go by the first column, the normal, and by magnitude: the second row's column is
    // (0, 0, -1), which checks Z despite its sign. The third gives (h, -h, 0), where X and Y are
    // equally large, so both are checked. The last matrix is no rotation; its first column (1, 1,
    // 1) makes the three-way tie.
    const Row rows[] = {
        {"along Y", Mat3(0, -1, 0, 1, 0, 0, 0, 0, 1), false, true, false},
        {"along -Z", Mat3(0, 0, 1, 0, 1, 0, -1, 0, 0), false, false, true},
        {"X and Y tie", Mat3(h, -h, 0, -h, -h, 0, 0, 0, -1), true, true, false},
        {"all three tie", Mat3(1, 0, 0, 1, 0, 0, 1, 0, 0), true, true, true},
    };
    for (const Row& row : rows) {
        const CutPlaneId id = makePlane(CUTPLANE_SINGLE);
        ox::oxGenericTransformation<float> layout;
        layout.SetRotate(row.rotation);
        // The layout is set on the manager, not through an entry, so the check marks have to be
        // derived from the plane itself and cannot come from a remembered choice.
        planes->setLocalPlanesTransforms(id, {layout});
        std::unique_ptr<QMenu> menu(createCutPlaneContextMenu(application.get(), id, CUTPLANE_SINGLE, false));
        QMenu* orientation = menu->actions().at(1)->menu();
        ASSERT_TRUE(orientation) << row.name;
        // Entries 0 to 2 are X, Y and Z; the separator and Flip follow them.
        const QList<QAction*> entries = orientation->actions();
        EXPECT_EQ(entries.at(0)->isChecked(), row.x) << row.name;
        EXPECT_EQ(entries.at(1)->isChecked(), row.y) << row.name;
        EXPECT_EQ(entries.at(2)->isChecked(), row.z) << row.name;
    }
}

TEST_F(GuiCutPlaneActions, ChoosingAnAxisTurnsThePlanesAndIsOneStep)
{
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE);
    // `auto` makes a copy, so the old layout is still there to compare with once the plane has
    // been turned and undone.
    const auto before = object(id).getLocalPlanesTransforms();
    std::unique_ptr<QMenu> menu(createCutPlaneContextMenu(application.get(), id, CUTPLANE_SINGLE, false));
    // Entry 1 is the Orientation submenu, and entry 2 in it is Z.
    menu->actions().at(1)->menu()->actions().at(2)->trigger();
    const Vec3 normal = object(id).getLocalPlanesTransforms().front().GetRotate().GetColumn(0);
    // The absolute value accepts a normal along Z or -Z, as both lie across the same axis.
    EXPECT_NEAR(std::fabs(normal.Z()), 1.0f, 1e-5f) << "the plane lies across Z";
    EXPECT_EQ(application->stack.count(), 1);
    application->stack.undo();
    expectNear(object(id).getLocalPlanesTransforms().front().GetRotate(), before.front().GetRotate(), "after undo");
}

TEST_F(GuiCutPlaneActions, The17thScenePlaneShowsTheToastAndLeavesAStepThatChangesNothing)
{
    for (int i = 0; i < 16; ++i)
        (void)makePlane(CUTPLANE_SINGLE);
    // Cleared after the sixteen planes, so that the last toast can come only from the attempt that
    // follows.
    application->gui().toastLog.clear();
    EXPECT_EQ(createPlane(int(CUTPLANE_SINGLE)), 0);
    ASSERT_FALSE(application->gui().toastLog.empty());
    EXPECT_EQ(application->gui().toastLog.back().text, "Unable to create more cutplane (limit to 16).");
    EXPECT_EQ(application->gui().toastLog.back().duration, 2500);
    EXPECT_EQ(application->stack.count(), 1);
    // The step exists although its creation failed. Undoing it must not remove one of the sixteen
    // planes, and redoing it must not add another.
    application->stack.undo();
    application->stack.redo();
    EXPECT_EQ(planes->getCutPlaneObjects()->size(), 16u);
}

TEST_F(GuiCutPlaneCommands, RemovingAndUndoingBringsThePlaneBackWhole)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId b = box(Vec3(3.0f, 0.0f, 0.0f));
    const CutPlaneId id = makePlane(CUTPLANE_QUARTER, oblique());
    // The name, the exclusions and the grouping are all moved away from what a new quarter has, so
    // a plane that was merely created again would fail the checks after the undo.
    planes->editCutPlaneObject(id)->setName("Front quarter");
    planes->excludeCutPlane(id, {a, b}, true);
    planes->toggleCutPlaneGrouped(id);
    ASSERT_FALSE(object(id).isGrouped()) << "a new quarter is grouped; the toggle ungroups it";

    auto& remove = action<DeleteCutPlaneAction>("DeleteCutPlaneAction");
    remove.setCutPlaneId(id);
    remove.trigger();
    EXPECT_EQ(planes->getCutPlaneObject(id), nullptr);

    application->stack.undo();
    // ASSERT, as the lookups that follow need the plane to exist.
    ASSERT_NE(planes->getCutPlaneObject(id), nullptr);
    EXPECT_EQ(object(id).getName(), "Front quarter");
    EXPECT_EQ(object(id).getType(), CUTPLANE_QUARTER);
    EXPECT_EQ(object(id).getExcludedInstanceIds(), (std::vector<oxDMInstanceId>{a, b}));
    EXPECT_FALSE(object(id).isGrouped()) << "recreating alone would group it again";
    expectNear(object(id).getOrientationWorld(), oblique(), "orientation");
    expectNear(object(id).getPositionWorld(), Vec3(1, 2, 3), "position");
}

TEST_F(GuiCutPlaneCommands, CreateUndoRedoKeepsTheIdAndTheCounter)
{
    const CutPlaneId id = createPlane(int(CUTPLANE_SECTION));
    ASSERT_EQ(id, 1);
    // The name is set directly on the manager, so no undo step holds it. It can survive the redo
    // only if undoing the creation keeps the plane as it is at that moment.
    planes->editCutPlaneObject(id)->setName("Kept");
    application->stack.undo();
    EXPECT_EQ(planes->getCutPlaneObject(id), nullptr);
    application->stack.redo();
    ASSERT_NE(planes->getCutPlaneObject(id), nullptr);
    EXPECT_EQ(object(id).getName(), "Kept") << "as it was when the creation was undone";
    // The redo reuses id 1 and takes no new one, so the next id is 2, as after a single creation.
    EXPECT_EQ(planes->acquireNextCutPlaneId(), 2);
}

TEST_F(GuiCutPlaneCommands, ExclusionUndoRestoresTheSetFromBeforeAfterChangesByHand)
{
    const oxDMInstanceId a = box(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId b = box(Vec3(3.0f, 0.0f, 0.0f));
    const oxDMInstanceId c = box(Vec3(6.0f, 0.0f, 0.0f));
    const CutPlaneId id = makePlane(CUTPLANE_SINGLE);
    planes->excludeCutPlane(id, {c}, true);
    application->pushCommand(new AddOrRemoveExcludedInstanceIdsCommand(planes.get(), id, {a}, true));
    EXPECT_EQ(object(id).getExcludedInstanceIds(), (std::vector<oxDMInstanceId>{a, c}));
    // These two changes bypass the undo stack and turn the set {a, c} into {a, b}. Undoing by
    // merely removing a would then leave {b}; the undo must restore the stored {c} instead. The
    // redo adds a to that and gives {a, c}, without b.
    planes->excludeCutPlane(id, {b}, true);
    planes->excludeCutPlane(id, {c}, false);

    application->stack.undo();
    EXPECT_EQ(object(id).getExcludedInstanceIds(), (std::vector<oxDMInstanceId>{c}));
    application->stack.redo();
    EXPECT_EQ(object(id).getExcludedInstanceIds(), (std::vector<oxDMInstanceId>{a, c}));
}

TEST_F(GuiCutPlaneCommands, RenamingAViewAndUndoingRestoresItsName)
{
    // The first name is set without a command, so the stack holds just the rename, and one undo
    // must lead back to "Before".
    application->editIllustrateData(1)->setName("Before");
    application->pushCommand(new UpdateNameCommand(application.get(), 1, "After"));
    EXPECT_EQ(application->getIllustrateData(1)->getName(), "After");
    EXPECT_TRUE(application->stack.text(0).isEmpty());
    application->stack.undo();
    EXPECT_EQ(application->getIllustrateData(1)->getName(), "Before");
}

} // namespace
} // namespace kyd::test
