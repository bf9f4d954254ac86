/*
 * Exercises the selection of a scene: how a pick combines with what is already selected, and how
 * the result reaches the instance list, the state bits, the signals and the selection cube. A
 * request is either applied at once or handed to a solver, and a solver result waits until the
 * application runs a frame, for which the selection installs itself as a frame updater. Tests of
 * the second kind therefore wait for the solver first and run the frame afterwards. A timer shows
 * a busy status in the meantime, and several tests call its handler directly instead of waiting
 * for it.
 */
#include "kydSelectionFixture.h"

#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/geometry/oxSelectionCube.h"

#include <QtTest/QSignalSpy>
#include <QtCore/QThread>

#include <cmath>
#include <limits>

namespace kyd {
namespace {

using test::SelectionScene;
using test::instanceIds;
using test::waitForSolver;
using SelectionIds = std::vector<oxDMInstanceId>;

class SelectionModel : public ox::test::oxTestFullStart {};

// The protected combination rule, driven directly.
class OpenSelection : public oxDMSelection {
public:
    using oxDMSelection::computeNewSelection;
};

// Asking briefly changes the application's list of updaters, which is why the application is not
// const here.
bool isInstalled(oxDMIApplication& application, kydFrameUpdater* updater)
{
    // Removing tells whether it was there; it goes straight back.
    if (!application.removeFrameUpdater(updater))
        return false;
    application.installFrameUpdater(updater);
    return true;
}

// Each 64-bit word holds 16 instances with 4 bits each, and bit 2 of the four is the selected
// flag. Id 18, for instance, is in word 1 at bit 2 * 4 + 2 = 10. An id past the end of the words
// reads as not selected.
uint64_t selectedStateBit(const oxDMIApplication& application, oxDMInstanceId id)
{
    const std::vector<uint64_t>& words = application.getInstanceState();
    return id.id / 16 < words.size() ? (words[id.id / 16] >> ((id.id % 16) * 4 + 2)) & 1u : 0u;
}

// Waits for the solver, then runs one frame.
void finishConversion(oxDMIApplication& application, oxDMSelection& selection)
{
    // A failed assertion leaves only this helper, so the test goes on without the frame having
    // run.
    ASSERT_TRUE(waitForSolver(*selection.getSolver()));
    application.onFrameUpdate();
}

TEST_F(SelectionModel, CombiningAPickWithTheSelectionFollowsTheToggleRules)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct ToggleRow {
        const char* name;
        std::vector<uint32_t> old;
        std::vector<uint32_t> pick;
        Qt::KeyboardModifiers modifiers;
        bool singlePick;
        bool modeChanged;
        std::vector<uint32_t> expected;
    };
    // A plain click toggles only if the instance is the whole selection. Control adds what is new
    // and removes what is already selected, and Shift keeps only the new part, so {3, 5} over {2,
    // 3} gives {5}. Rectangles and the first pick after a mode change do not deselect: with
    // Control they form the union.
    const ToggleRow rows[] = {
        {"a click on an unselected instance selects it alone", {2, 4}, {3}, none, true, false, {3}},
        {"a click past every selected instance selects it alone", {2, 4}, {5}, none, true, false, {5}},
        {"a click on the only selected instance deselects it", {3}, {3}, none, true, false, {}},
        {"a click on one of several selected selects it alone", {2, 3, 4}, {3}, none, true, false, {3}},
        {"a click on the last of several selected selects it alone", {2, 3, 4}, {4}, none, true, false, {4}},
        {"a click on an empty selection selects", {}, {3}, none, true, false, {3}},
        {"Control adds an unselected instance", {2, 4}, {3}, control, true, false, {2, 3, 4}},
        {"Control removes a selected instance", {2, 3, 4}, {3}, control, true, false, {2, 4}},
        {"Control on the only selected instance empties", {3}, {3}, control, true, false, {}},
        {"Shift leaves the pick minus what was selected", {2, 3}, {3, 5}, shift, true, false, {5}},
        {"Control with Shift is not Control", {2}, {3}, control | shift, true, false, {3}},
        {"a rectangle replaces without toggling", {2, 3}, {3, 5}, none, false, false, {3, 5}},
        {"a rectangle adds with Control", {2, 3}, {3, 5}, control, false, false, {2, 3, 5}},
        {"a changed mode does not toggle", {3}, {3}, none, true, true, {3}},
        {"a changed mode with Control adds", {3}, {3}, control, true, true, {3}},
    };
    SelectionScene scene;
    // The ids in the rows must exist in the model, because a request drops ids that the model does
    // not place.
    scene.addLeaves(6);
    for (const ToggleRow& row : rows) {
        // A new selection for each row keeps the mode change of one row from reaching the next.
        OpenSelection selection;
        selection.setApplication(&scene.application());
        SelectionIds old;
        for (const uint32_t id : row.old)
            old.emplace_back(id);
        selection.setSelectionInstances(old, Qt::NoModifier, true, false);
        ASSERT_EQ(selection.getInstances(), old) << "case " << row.name;
        // The mode changes after the old selection is in place, so the pick that follows is the
        // first one in the new mode.
        if (row.modeChanged)
            selection.setPickingSelectionMode(oxDMSelection::PickingComponent);
        SelectionIds pick;
        for (const uint32_t id : row.pick)
            pick.emplace_back(id);
        // The pick is both input and output: the combined result replaces it. The selection
        // supplies the old instances.
        selection.computeNewSelection(pick, row.modifiers, row.singlePick);
        SelectionIds expected;
        for (const uint32_t id : row.expected)
            expected.emplace_back(id);
        EXPECT_EQ(pick, expected) << "case " << row.name;
    }
}

TEST_F(SelectionModel, ASecondClickInTheSameModeTogglesAgain)
{
    SelectionScene scene;
    scene.addLeaves(4);
    OpenSelection selection;
    selection.setApplication(&scene.application());
    selection.setSelectionInstances(instanceIds({3}), Qt::NoModifier, true, false);
    selection.setPickingSelectionMode(oxDMSelection::PickingComponent);
    SelectionIds first = instanceIds({3});
    // The first pick in the new mode uses up the mode change, so {3} over {3} stays {3}. The
    // selection itself still holds {3} afterwards, and the same pick then counts as an ordinary
    // click on the only selected instance.
    selection.computeNewSelection(first, Qt::NoModifier, true);
    EXPECT_EQ(first, instanceIds({3}));
    SelectionIds second = instanceIds({3});
    selection.computeNewSelection(second, Qt::NoModifier, true);
    EXPECT_TRUE(second.empty());
}

TEST_F(SelectionModel, SynchronousRequestsApplyAtOnceReducedAndEqualOnesEmitNothing)
{
    SelectionScene scene;
    const oxDMComponentId assembly = scene.addComponent();
    const oxDMInstanceId group = scene.addInstance(assembly, oxDMInstanceId(), {});
    const oxDMInstanceId child = scene.addInstance(scene.addComponent(), group, {});
    const oxDMInstanceId other = scene.addInstance(scene.addComponent(), oxDMInstanceId(), {});
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    QSignalSpy changed(&selection, &oxDMSelection::changed);

    // A listed descendant of a listed assembly goes, and so does an id the
    // model does not place; duplicates and order do not matter.
    selection.setSelectionInstances({other, child, group, oxDMInstanceId(999), other}, Qt::NoModifier, true, false);
    // The result is sorted by id. The child was listed too, but its group stands for it, and so
    // its own state bit stays clear.
    EXPECT_EQ(selection.getInstances(), (SelectionIds{group, other}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selectedStateBit(scene.application(), group), 1u);
    EXPECT_EQ(selectedStateBit(scene.application(), other), 1u);
    EXPECT_EQ(selectedStateBit(scene.application(), child), 0u);

    selection.setSelectionInstances({group, other}, Qt::NoModifier, true, false);
    EXPECT_EQ(changed.count(), 1) << "an equal request emits nothing";

    // The reduction looks only at the ids in the request, so the child can be selected by itself
    // although its group was selected before.
    selection.setSelectionInstances({child}, Qt::NoModifier, true, false);
    EXPECT_EQ(selection.getInstances(), (SelectionIds{child}));
    EXPECT_EQ(selectedStateBit(scene.application(), group), 0u) << "the old selection's state bits are cleared";
    EXPECT_EQ(selectedStateBit(scene.application(), child), 1u);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SelectionModel, AnEmptyRequestClearsAndResetsTheMinimumVolume)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(3);
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    selection.setSelectedMaterialId(MaterialId(5));
    selection.setSelectionInstances(leaves, Qt::NoModifier, true, false);
    selection.setPickingSelectionMinVolume(2.0f, false);
    // The spies are created after the setup, so they count only what the empty request and the
    // clear cause.
    QSignalSpy changed(&selection, &oxDMSelection::changed);
    QSignalSpy minVolume(&selection, &oxDMSelection::minVolumeChanged);

    // Neither Control nor the asynchronous flag matters for an empty request: Control does not
    // keep the old instances, and the change is there without waiting for the solver or a frame.
    selection.setSelectionInstances({}, Qt::ControlModifier, true, true);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(minVolume.count(), 1);
    EXPECT_EQ(selection.getPickingSelectionMinVolume(), 0.0f);
    EXPECT_EQ(selection.getSelectedMaterialId(), MaterialId(5)) << "the material is kept";
    for (const oxDMInstanceId id : leaves)
        EXPECT_EQ(selectedStateBit(scene.application(), id), 0u);

    // The minimum volume is already 0 at this point, so the second clear repeats the changed
    // signal but not the one for the volume.
    selection.clearSelection();
    EXPECT_EQ(changed.count(), 2) << "a clear always tells";
    EXPECT_EQ(minVolume.count(), 1);
}

TEST_F(SelectionModel, AConversionAppliesOnALaterFrameAndTheUpdaterLeaves)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(4);
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    QSignalSpy changed(&selection, &oxDMSelection::changed);

    // The ids are passed in descending order to show that the converted result is sorted as well.
    selection.setSelectionInstances({leaves[2], leaves[1]}, Qt::NoModifier, true, true);
    ASSERT_TRUE(waitForSolver(*selection.getSolver()));
    EXPECT_TRUE(selection.isEmpty()) << "nothing changes before a frame";
    EXPECT_TRUE(isInstalled(scene.application(), &selection));

    scene.application().onFrameUpdate();
    EXPECT_EQ(selection.getInstances(), (SelectionIds{leaves[1], leaves[2]}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selectedStateBit(scene.application(), leaves[1]), 1u);
    // The updater must leave once its result is applied, or it would go on being called in later
    // frames with nothing to do.
    EXPECT_FALSE(isInstalled(scene.application(), &selection));

    // A converted result equal to the selection emits nothing (a rectangle
    // never toggles).
    selection.setSelectionInstances({leaves[1], leaves[2]}, Qt::NoModifier, false, true);
    finishConversion(scene.application(), selection);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(isInstalled(scene.application(), &selection));
}

TEST_F(SelectionModel, AConversionPastTheDelayShowsBusyThenIdle)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(2);
    oxDMSelection selection;
    selection.setApplication(&scene.application());

    selection.setSelectionInstances({leaves[0]}, Qt::NoModifier, true, true);
    ASSERT_TRUE(waitForSolver(*selection.getSolver()));
    // No frame yet: the timer fires over the finished but unapplied run.
    const AppStatus busy(AppStatusType(3), std::string());
    // Processing events lets the timer fire but runs no frame, so the finished result stays
    // unapplied. The loop gives up after 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && scene.application().getApplicationStatus() != busy; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(scene.application().getApplicationStatus(), busy);

    // The same frame that applies the result also takes the busy status back.
    scene.application().onFrameUpdate();
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());
    EXPECT_EQ(selection.getInstances(), (SelectionIds{leaves[0]}));
}

TEST_F(SelectionModel, TheBusyTimerLeavesAnotherStatusAlone)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(1);
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    const AppStatus loading(AppStatusLoading, std::string());
    scene.application().setApplicationStatus(loading);
    selection.setSelectionInstances(leaves, Qt::NoModifier, true, true);
    // Calling the handler directly stands in for the elapsed delay. A status set by someone else
    // is neither replaced by busy here nor reset to idle when the conversion ends below.
    selection.onTimeout();
    EXPECT_EQ(scene.application().getApplicationStatus(), loading);
    finishConversion(scene.application(), selection);
    EXPECT_EQ(scene.application().getApplicationStatus(), loading);
}

TEST_F(SelectionModel, AClearAfterTheBusyDelayAbandonsTheConversion)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(3);
    oxDMSelection selection;
    selection.setApplication(&scene.application());

    selection.setSelectionInstances({leaves[0], leaves[1]}, Qt::NoModifier, true, true);
    ASSERT_TRUE(waitForSolver(*selection.getSolver()));
    // The solver has finished and the busy status is up, so the clear meets a result that is ready
    // and needs only a frame to be applied.
    selection.onTimeout();
    ASSERT_EQ(scene.application().getApplicationStatus(), AppStatus(AppStatusType(3), std::string()));

    selection.clearSelection();
    EXPECT_FALSE(isInstalled(scene.application(), &selection));
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());
    // Several frames run, so that a leftover result would have its chance to be applied.
    for (int frame = 0; frame < 3; ++frame)
        scene.application().onFrameUpdate();
    EXPECT_TRUE(selection.isEmpty()) << "the abandoned run must not come back over the clear";
    EXPECT_EQ(selectedStateBit(scene.application(), leaves[0]), 0u);
}

TEST_F(SelectionModel, ANewRequestAfterTheBusyDelayAppliesItsOwnResult)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(3);
    oxDMSelection selection;
    selection.setApplication(&scene.application());

    selection.setSelectionInstances({leaves[0]}, Qt::NoModifier, true, true);
    selection.onTimeout();
    // The second request arrives while the first is still pending and marked busy. It replaces the
    // first, whose instance must not turn up in the result, and the busy status must not outlive
    // it.
    selection.setSelectionInstances({leaves[2]}, Qt::NoModifier, true, true);
    finishConversion(scene.application(), selection);
    EXPECT_EQ(selection.getInstances(), (SelectionIds{leaves[2]}));
    EXPECT_FALSE(isInstalled(scene.application(), &selection));
    EXPECT_EQ(scene.application().getApplicationStatus(), AppStatus());
}

TEST_F(SelectionModel, ASolverErrorIsAToastAndTheResultStillApplies)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(2);
    oxDMSelection& selection = scene.application().editSelection();
    oxDMSelection converting;
    converting.setApplication(&scene.application());
    // The solver reads the mode of the application's selection.
    selection.setPickingSelectionMode(oxDMSelection::PickingComponent);
    converting.setPickingSelectionMode(oxDMSelection::PickingComponent);
    // Something has to be selected beforehand, otherwise an empty result would change nothing and
    // could not be told from one that was never applied.
    converting.setSelectionInstances({leaves[0]}, Qt::NoModifier, true, false);
    QSignalSpy changed(&converting, &oxDMSelection::changed);

    // The model has no instance 999, so the conversion finds no component and yields an error
    // together with an empty result.
    converting.setSelectionInstances({oxDMInstanceId(999)}, Qt::NoModifier, true, true);
    finishConversion(scene.application(), converting);
    ASSERT_EQ(scene.gui().toastLog.size(), 1u);
    EXPECT_EQ(scene.gui().toastLog[0].text, QStringLiteral("Unable to find component from selected item"));
    EXPECT_EQ(scene.gui().toastLog[0].duration, 2500);
    EXPECT_TRUE(converting.isEmpty()) << "the empty result replaces the selection";
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SelectionModel, TheSelectionCubeFollowsTheBoxAndHidesOnANegativeRadius)
{
    SelectionScene scene;
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    const ox::oxSelectionCube* cube = selection.getSelectionCube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getParent(), static_cast<const ox::oxSpatial*>(scene.application().renderer().getSelectionRoot()));
    EXPECT_EQ(cube->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);

    // The first three numbers become the translation of the cube and the next three its scale. The
    // last is the radius, and only its sign is tested here.
    selection.onBoxComputed(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 9.0f);
    EXPECT_EQ(cube->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    EXPECT_EQ(cube->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cube->getLocalTransform().GetScale(), Wm4::Vector3<float>(4.0f, 5.0f, 6.0f));

    selection.onBoxComputed(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, -0.5f);
    EXPECT_EQ(cube->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN);

    // The cube is shown again first, so that hiding it can only come from the mode change.
    selection.onBoxComputed(0, 0, 0, 1, 1, 1, 1);
    selection.setPickingSelectionMode(oxDMSelection::PickingComponent);
    EXPECT_EQ(cube->getCullingMode(), ox::oxSpatial::CULLING_HIDDEN) << "leaving the boxing mode hides it";
    EXPECT_FALSE(selection.getSolver()->getBoxingBoundingVolume().isValid());
}

TEST_F(SelectionModel, ABoxingConversionShowsTheCubeOverThePick)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(3);
    // The extra instance lies 1.5 beside the picked leaf at x = 10, near enough to overlap its box
    // without being inside it. It must appear only once overlapping instances are asked for.
    SelectionScene::Placement touching;
    touching.center = Wm4::Vector3<float>(11.5f, 0.0f, 0.0f);
    const oxDMInstanceId overlapping = scene.addInstance(scene.addComponent(), oxDMInstanceId(), touching);
    scene.application().editSelection().setPickingSelectionMode(oxDMSelection::PickingBoxing);
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    selection.setPickingSelectionMode(oxDMSelection::PickingBoxing);

    selection.setSelectionInstances({leaves[1]}, Qt::NoModifier, true, true);
    finishConversion(scene.application(), selection);
    EXPECT_EQ(selection.getInstances(), (SelectionIds{leaves[1]}));
    const ox::oxSelectionCube* cube = selection.getSelectionCube();
    EXPECT_EQ(cube->getCullingMode(), ox::oxSpatial::CULLING_BY_BOUND);
    EXPECT_EQ(cube->getLocalTransform().GetTranslate(), Wm4::Vector3<float>(10.0f, 0.0f, 0.0f));

    // The flag recomputes at once on the calling thread; the next frame
    // applies the result.
    // The solver reads the flag of the application's selection.
    scene.application().editSelection().setPickingSelectionBoxingOverlapped(true);
    // The application's selection had to get the flag first, because this call already computes
    // the result that the next frame applies.
    selection.setPickingSelectionBoxingOverlapped(true);
    EXPECT_TRUE(isInstalled(scene.application(), &selection));
    scene.application().onFrameUpdate();
    EXPECT_EQ(selection.getInstances(), (SelectionIds{leaves[1], overlapping}));
    EXPECT_FALSE(isInstalled(scene.application(), &selection));
}

TEST_F(SelectionModel, MinimumVolumeChangesEmitAndRecomputeOnlyWhenAsked)
{
    SelectionScene scene;
    const SelectionIds leaves = scene.addLeaves(2);
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    QSignalSpy minVolume(&selection, &oxDMSelection::minVolumeChanged);

    // The minimum volume starts at 0, so this sets nothing new.
    selection.setPickingSelectionMinVolume(0.0f, true);
    EXPECT_EQ(minVolume.count(), 0) << "the same value";
    selection.setPickingSelectionMinVolume(5.0f, true);
    EXPECT_EQ(minVolume.count(), 1);
    EXPECT_FALSE(isInstalled(scene.application(), &selection)) << "not in the minimum-volume mode";

    selection.setPickingSelectionMode(oxDMSelection::PickingMinVolume);
    // The value is announced, but with the second argument false no result is prepared, even in
    // the mode that uses it.
    selection.setPickingSelectionMinVolume(10.0f, false);
    EXPECT_EQ(minVolume.count(), 2);
    EXPECT_FALSE(isInstalled(scene.application(), &selection));
    selection.setPickingSelectionMinVolume(2.0f, true);
    EXPECT_EQ(minVolume.count(), 3);
    ASSERT_TRUE(isInstalled(scene.application(), &selection));
    // No wait for the solver is needed here: the result is ready as soon as the setter returns.
    scene.application().onFrameUpdate();
    EXPECT_EQ(selection.getInstances(), leaves) << "both leaves have radius sqrt(3)";

    // A NaN compares unequal to everything, including 0, so the clear treats it as a value that
    // still has to be reset and announces that.
    selection.setPickingSelectionMinVolume(std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ(minVolume.count(), 4);
    selection.clearSelection();
    EXPECT_EQ(minVolume.count(), 5) << "a NaN is not 0";
}

TEST_F(SelectionModel, BindingTwiceChangesNothing)
{
    SelectionScene scene;
    oxDMSelection selection;
    selection.setApplication(&scene.application());
    SelectionSolver* solver = selection.getSolver();
    const ox::oxSelectionCube* cube = selection.getSelectionCube();
    SelectionScene other;
    // The first binding wins. A second application is ignored entirely, so pointers to the solver
    // and the cube obtained earlier stay valid.
    selection.setApplication(&other.application());
    EXPECT_EQ(selection.getApplication(), &scene.application());
    EXPECT_EQ(selection.getSolver(), solver);
    EXPECT_EQ(selection.getSelectionCube(), cube);
}

} // namespace
} // namespace kyd
