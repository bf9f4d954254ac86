/*
 * Checks how the transformation manager turns finished drags into records of the active view, and
 * how the instances' placements follow from those records and the active index. Records are kept
 * in the model root's frame and applied in order up to the index, where -1 means none. Changes go
 * through the undo stack, and a new record first drops those behind the index. Further tests cover
 * activation, application events, the recomputation of measurements, loading a new document and
 * the history panel. One long randomized test compares the placements left by single steps with a
 * replay from the untransformed model.
 */
#include "kydTransformationFixture.h"

#include "viewer/commands/ViewContentCommands.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/MeasurementObject.h"
#include "kernel/tools/SetPivotCommand.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>

namespace kyd {
namespace {

using Transform = ox::oxGenericTransformation<float>;
using Vec3 = Wm4::Vector3<float>;
using Ids = std::vector<oxDMInstanceId>;

class GuiTransformationManager : public test::TransformationTest {
protected:
    void SetUp() override
    {
        TransformationTest::SetUp();
        // Without a working base fixture there is no manager or model root to set up below.
        if (HasFatalFailure())
            return;
        // Turned a quarter about Z and moved: records live in its frame.
        placeModelRoot(test::rotation(Vec3::UNIT_Z, 90.0f, Vec3(5.0f, -2.0f, 1.0f)));
        manager->setActive(true);
    }

    // The records are a list, so this walks to the index, which must be below the number of
    // records. The transformation is returned by value and stays valid when the view's list
    // changes.
    Transform record(size_t index)
    {
        return std::next(view().getTransformations().begin(), long(index))->transformation;
    }
    // A measurement between features of the two instances, or of one.
    MeasurementObject* measure(MeasurementId id, oxDMInstanceId a, oxDMInstanceId b)
    {
        // Both features are null: these tests depend on which instances a measurement refers to,
        // not on its geometry. The object is handed to the view, and the pointer returned here is
        // for reference.
        auto* measurement = new MeasurementObject(&app(), id);
        measurement->setFeatureA(nullptr, a);
        measurement->setFeatureB(nullptr, b);
        view().addMeasurementObject(measurement);
        return measurement;
    }
};

TEST_F(GuiTransformationManager, RecordsLiveInTheModelRootsFrameAndApplyInOrder)
{
    // With m the root's placement, moving the world by w must equal applying a record inside the
    // root: w * m = m * record, so record = inverse(m) * w * m. As m includes a quarter turn about
    // Z, the 3 along world X of the first row is stored as 3 along the root's Y axis, while Z
    // stays -1.
    const Transform m = modelRoot()->getLocalTransform();
    Transform mInverse;
    m.Inverse(mInverse);
    Transform scale;
    scale.SetUniformScale(2.0f);
    scale.SetTranslate(Vec3(1.0f, 0.0f, 0.0f));
    struct Row {
        const char* name;
        Transform w;
    };
    const Row rows[] = {
        {"translation", test::translation(Vec3(3.0f, 0.0f, -1.0f))},
        {"rotation about a point", test::rotation(Vec3::UNIT_Y, 30.0f, Vec3(0.5f, 2.0f, 0.0f))},
        {"homothety", scale},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const oxDMInstanceId part = add(Vec3(1.0f, 2.0f, 3.0f));
        const Transform before = world(part);
        manager->recordTransformation(row.w, {part}, 0);
        // Records of the earlier rows remain in the view, so the newest one is at the end.
        const size_t last = view().getNbTransformations() - 1;
        EXPECT_LT(test::distance(record(last), test::product(mInverse, test::product(row.w, m))), 1e-5f);
        EXPECT_LT(test::distance(world(part), test::product(row.w, before)), 1e-5f);
    }

    // Three records on one part, then one on an assembly and one on its child.
    const oxDMInstanceId part = add(Vec3(0.0f, 1.0f, 0.0f));
    const Transform start = world(part);
    const Transform w[] = {test::translation(Vec3(1.0f, 0.0f, 0.0f)), test::rotation(Vec3::UNIT_X, 45.0f),
                           test::translation(Vec3(0.0f, 0.0f, 2.0f))};
    // A later record acts on the result of the earlier ones and so stands outermost in the
    // product. The 45 degree turn does not commute with the translations, so a wrong order would
    // show.
    for (const Transform& step : w)
        manager->recordTransformation(step, {part}, 0);
    EXPECT_LT(test::distance(world(part), test::product(w[2], test::product(w[1], test::product(w[0], start)))), 1e-5f);

    const oxDMInstanceId assembly = add(Vec3(2.0f, 0.0f, 0.0f));
    const oxDMInstanceId child = add(Vec3(0.0f, 3.0f, 0.0f), assembly);
    const Transform assemblyStart = world(assembly);
    const Transform childStart = world(child);
    const Transform onAssembly = test::rotation(Vec3::UNIT_Z, 30.0f, Vec3(1.0f, 1.0f, 0.0f));
    const Transform onChild = test::translation(Vec3(0.0f, 0.0f, 4.0f));
    // The child is moved by its assembly's record first and by its own afterwards, both given in
    // world terms, which is why its expected product holds both.
    manager->recordTransformation(onAssembly, {assembly}, 1);
    manager->recordTransformation(onChild, {child}, 0);
    EXPECT_LT(test::distance(world(assembly), test::product(onAssembly, assemblyStart)), 1e-5f);
    EXPECT_LT(test::distance(world(child), test::product(onChild, test::product(onAssembly, childStart))), 1e-5f);

    // Everything is applied again from the untransformed model on each change.
    view().setActiveTransformIndex(-1);
    // With no record in force both return to where they were before any recording, not just one
    // step back.
    EXPECT_LT(test::distance(world(child), childStart), 1e-5f);
    EXPECT_LT(test::distance(world(part), start), 1e-5f);
}

TEST_F(GuiTransformationManager, ADragDropsTheRedoTailInOneMacroThatUndoTakesBack)
{
    const oxDMInstanceId part = add(Vec3(1.0f, 0.0f, 0.0f));
    const int before = stack().count();
    manager->recordTransformation(Transform(), {part}, 0);
    manager->recordTransformation(test::translation(Vec3::ZERO), {part}, 0);
    manager->recordTransformation(test::translation(Vec3(1.0f, 0.0f, 0.0f)), {}, 0);
    EXPECT_EQ(stack().count(), before) << "identities and empty lists record nothing";
    EXPECT_EQ(view().getNbTransformations(), 0u);

    for (int i = 1; i <= 3; ++i)
        manager->recordTransformation(test::translation(Vec3(float(i), 0.0f, 0.0f)), {part}, 0);
    // Puts the index on the first of three records, so that the other two become the tail a new
    // record has to drop. Going through a command keeps this step on the undo stack.
    stack().push(new SetTransformationIndexCommand(&app(), views[0], 0));
    // A copy, because the macro below changes the view's own list.
    const std::list<IllustrateData::Transformation> kept = view().getTransformations();
    const int count = stack().count();

    manager->recordTransformation(test::translation(Vec3(0.0f, 9.0f, 0.0f)), {part}, 2);
    ASSERT_EQ(stack().count(), count + 1);
    const QUndoCommand* macro = stack().command(count);
    // Two removals for the records behind the index, then the addition, then the move of the
    // index. Three records less two plus one leave two, with the new one active at index 1.
    ASSERT_EQ(macro->childCount(), 4);
    EXPECT_EQ(macro->text(), QStringLiteral("Add transformation"));
    EXPECT_EQ(macro->child(0)->text(), QStringLiteral("Remove transformation"));
    EXPECT_EQ(macro->child(1)->text(), QStringLiteral("Remove transformation"));
    EXPECT_EQ(macro->child(2)->text(), QStringLiteral("Add transformation"));
    EXPECT_EQ(macro->child(3)->text(), QStringLiteral("Change active transformation"));
    EXPECT_EQ(view().getNbTransformations(), 2u);
    EXPECT_EQ(view().getActiveTransformIndex(), 1);
    EXPECT_EQ(view().getTransformations().back().mode, 2);

    // A single undo has to reverse all four children, so the index is 0 again and both dropped
    // records are back in their old order.
    stack().undo();
    EXPECT_EQ(view().getActiveTransformIndex(), 0);
    ASSERT_EQ(view().getNbTransformations(), 3u);
    // The sizes were asserted equal just before, so the iterator cannot run past the copy. The
    // three translations differ in length, so a swapped pair would be noticed.
    auto it = kept.begin();
    for (const IllustrateData::Transformation& entry : view().getTransformations()) {
        EXPECT_EQ(entry.transformation.GetTranslate(), it->transformation.GetTranslate());
        ++it;
    }
}

TEST_F(GuiTransformationManager, OnlyADragOfTheGizmosFirstObjectRecordsAndThePivotModeMovesThePivot)
{
    const oxDMInstanceId part = add(Vec3(1.0f, 0.0f, 0.0f));
    const oxDMInstanceId other = add(Vec3(4.0f, 0.0f, 0.0f));
    // The drag ends are reported by calling the manager's handlers directly; no mouse is involved.
    const Transform moved = test::translation(Vec3(2.0f, 0.0f, 0.0f));

    app().editSelection().clearSelection();
    manager->onTranslateManipulatorEnd(moved);
    EXPECT_EQ(view().getNbTransformations(), 0u) << "an empty selection";

    select({part});
    // Shows the gizmo on the other instance while the part is selected, a mismatch that must not
    // be recorded.
    gizmos().showGizmo({spatial(other)});
    manager->onTranslateManipulatorEnd(moved);
    EXPECT_EQ(view().getNbTransformations(), 0u) << "the first selected instance is no reference object";

    // Brings the gizmo back onto the selected part, after which the same kind of drag end does
    // record.
    manager->updateGizmo();
    manager->onRotateManipulatorEnd(test::rotation(Vec3::UNIT_Z, 10.0f));
    ASSERT_EQ(view().getNbTransformations(), 1u);
    EXPECT_EQ(view().getTransformations().back().mode, 1);

    manager->setTransformationMode(TransformationManager::Pivot);
    const int count = stack().count();
    // In pivot mode the same handler leaves the list of records alone and pushes a pivot command
    // instead.
    manager->onTranslateManipulatorEnd(moved);
    EXPECT_EQ(view().getNbTransformations(), 1u);
    ASSERT_EQ(stack().count(), count + 1);
    EXPECT_NE(dynamic_cast<const SetPivotCommand*>(stack().command(count)), nullptr);

    manager->setTransformationMode(TransformationManager::Align);
    EXPECT_EQ(gizmos().getGizmoMode(), ox::oxGizmoNode::NONE) << "align shows no handles";
    EXPECT_FALSE(gizmos().isReferencedObjectEmpty());
}

TEST_F(GuiTransformationManager, SwitchingFollowsTheToolTheStatusAndTheApplicationEvents)
{
    // SetUp has already activated the manager, so it is switched off before the spies are attached
    // and the count starts from a real change.
    manager->setActive(false);
    const oxDMInstanceId part = add(Vec3(1.0f, 0.0f, 0.0f));
    QSignalSpy activeChanges(manager, &TransformationManager::isActiveChanged);
    QSignalSpy idChanges(manager, &TransformationManager::instanceIdsChanged);
    manager->setActive(true);
    // The repeated call changes nothing and must not signal. It must not connect to the selection
    // a second time either, which would show as two signals in the selection check below.
    manager->setActive(true);
    EXPECT_EQ(activeChanges.count(), 1);
    // Leaves out whatever the activation itself emitted.
    idChanges.clear();
    select({part});
    EXPECT_EQ(idChanges.count(), 1) << "the selection is followed once";
    EXPECT_FALSE(gizmos().isReferencedObjectEmpty());

    manager->setUserTransformEnabled(false);
    EXPECT_TRUE(gizmos().isReferencedObjectEmpty());
    EXPECT_FALSE(manager->isTransformActive());
    manager->setUserTransformEnabled(true);
    EXPECT_FALSE(gizmos().isReferencedObjectEmpty());

    // A busy status outside the plain idle one stops the gizmo through the workflow.
    app().setApplicationStatus(AppStatus(AppStatusBusy, "busy"));
    EXPECT_FALSE(manager->isUserTransformEnabled());
    app().setApplicationStatus(AppStatus());
    EXPECT_TRUE(manager->isUserTransformEnabled());

    const Transform start = world(part);
    manager->recordTransformation(test::translation(Vec3(0.0f, 3.0f, 0.0f)), {part}, 0);
    const Transform moved = world(part);
    // Each pair is an event that shows the original placements and the one that applies the
    // records again. The record itself stays in the view throughout.
    for (const auto& [away, back] :
         {std::pair{kydAppEventLoading, kydAppEventLoadTakenOver}, std::pair{kydAppEventBusy, kydAppEventLeftBusy}}) {
        app().sendAppEvent(away);
        EXPECT_LT(test::distance(world(part), start), 1e-6f) << "event " << away;
        app().sendAppEvent(back);
        EXPECT_LT(test::distance(world(part), moved), 1e-6f) << "event " << back;
    }

    manager->setActive(false);
    EXPECT_TRUE(gizmos().isReferencedObjectEmpty());
    // The T key toggles it.
    app().getActionManager()->getActionByName(QStringLiteral("ActiveTransformationAction"))->trigger();
    EXPECT_TRUE(manager->isActive());
    EXPECT_EQ(toolBar().getActiveTool(), 1) << "the tool bar follows";
}

TEST_F(GuiTransformationManager, IndexChangesRecomputeMeasurementsOfEveryMovedDescendant)
{
    std::vector<MeasurementId> recomputed;
    int clears = 0;
    // The callbacks note which measurements would be recomputed, in order, so the tests can
    // compare lists of ids.
    manager->setMeasurementRecompute([&](MeasurementObject* m) { recomputed.push_back(m->getId()); },
                                     [&] { ++clears; });
    const oxDMInstanceId assembly = add(Vec3(0.0f, 0.0f, 0.0f));
    const oxDMInstanceId child = add(Vec3(1.0f, 0.0f, 0.0f), assembly);
    const oxDMInstanceId grandchild = add(Vec3(0.0f, 1.0f, 0.0f), child);
    const oxDMInstanceId apart = add(Vec3(9.0f, 0.0f, 0.0f));
    const oxDMInstanceId other = add(Vec3(9.0f, 9.0f, 0.0f));
    // Measurement 1 joins a descendant of the assembly to an outsider, 2 joins two outsiders, and
    // 3 sits on a descendant but has no second instance.
    measure(1, grandchild, apart);
    measure(2, apart, other);
    measure(3, child, oxDMInstanceId());

    manager->recordTransformation(test::translation(Vec3(0.0f, 0.0f, 5.0f)), {assembly}, 0);
    // Moving the assembly has to reach two levels down to find measurement 1. Number 2 has no
    // moved end, and 3 is passed over because its second feature is missing.
    EXPECT_EQ(recomputed, std::vector<MeasurementId>{1}) << "the grandchild's measurement follows its assembly";
    EXPECT_GE(clears, 1);

    const Transform childMoved = world(child);
    recomputed.clear();
    // Going back to the original does not look at what moved: measurement 2 is recomputed too,
    // while 3 still lacks a feature.
    view().setActiveTransformIndex(-1);
    EXPECT_EQ(recomputed, (std::vector<MeasurementId>{1, 2})) << "back to the original: all with both features";
    // The assembly was added without any offset, so its original world placement is the root's
    // own.
    EXPECT_LT(test::distance(world(assembly), modelRoot()->getWorldTransform()), 1e-6f);
    EXPECT_NE(test::distance(world(child), childMoved), 0.0f);
}

TEST_F(GuiTransformationManager, ALoadedDocumentKeepsItsOwnPlacementsOfReusedIds)
{
    const oxDMInstanceId part = add(Vec3(1.0f, 0.0f, 0.0f));
    manager->recordTransformation(test::translation(Vec3(0.0f, 4.0f, 0.0f)), {part}, 0);
    // Makes sure something is stored first; otherwise finding it empty after the reset would prove
    // nothing.
    ASSERT_FALSE(manager->getInitialTransforms().empty());

    // A new document: the model is reset, the next one reuses the ids.
    app().clearViewerApp();
    EXPECT_TRUE(manager->getInitialTransforms().empty());
    views = setViews({QStringLiteral("Loaded")});
    // An identity root makes world and local placements the same, so the position given to add()
    // can be compared directly.
    placeModelRoot(Transform());
    const oxDMInstanceId same = add(Vec3(7.0f, 7.0f, 7.0f));
    // The test depends on the id being reused. If it were not, a leftover placement could never be
    // applied to the new instance.
    ASSERT_EQ(same, part);
    // The event applies the records again. A placement left over from the old document under the
    // same id would pull the new instance away from (7, 7, 7).
    app().sendAppEvent(kydAppEventLoadTakenOver);
    EXPECT_EQ(world(same).GetTranslate(), Vec3(7.0f, 7.0f, 7.0f));
}

TEST_F(GuiTransformationManager, EveryStepLeavesThePlacementsOfAFullReplay)
{
    // Assemblies two deep, so that records on a parent and on its child
    // compound; one record lists an instance twice.
    Ids parts;
    // Four chains of assembly, child and grandchild give 12 ids, in that order: parts[0] to
    // parts[2] are the first chain.
    for (int i = 0; i < 4; ++i) {
        const oxDMInstanceId assembly = add(Vec3(float(i), 0.0f, 0.0f));
        const oxDMInstanceId child = add(Vec3(0.0f, 1.0f, 0.0f), assembly);
        parts.insert(parts.end(), {assembly, child, add(Vec3(0.0f, 0.0f, 1.0f), child)});
    }
    // The fixed seed makes every run use the same sequence, so a failing step can be reproduced by
    // its number.
    std::mt19937 random(96);
    for (int r = 0; r < 12; ++r) {
        Ids ids;
        // Drawn with replacement, so a record may hold a parent together with its own child. The
        // extra entry at r == 3 guarantees at least one list with a duplicate.
        for (int k = 0; k < 4; ++k)
            ids.push_back(parts[random() % parts.size()]);
        if (r == 3)
            ids.push_back(ids.front());
        // The angles grow from 7 to 84 degrees and the centres shift with r, so the turns do not
        // share one centre and their order matters.
        manager->recordTransformation(
            test::rotation(Vec3::UNIT_Z, 7.0f * float(r + 1), Vec3(0.5f, 0.1f * float(r), -0.2f)), ids, r % 3);
    }
    auto placements = [&] {
        std::vector<Transform> out;
        for (const oxDMInstanceId id : parts)
            out.push_back(spatial(id)->getLocalTransform());
        return out;
    };
    // What the untransformed model with every record in force up to the
    // active index gives, computed from scratch.
    auto fullReplay = [&] {
        // The initial placements are restored first, so the handler has to build up everything
        // again with nothing carried over from the step before.
        manager->restoreInitialTransforms();
        manager->onTransformIndexChanged();
        return placements();
    };
    // What one step left behind, together with the index and records needed to reproduce it later.
    struct Step {
        int index;
        std::vector<Transform> placements;
        std::list<IllustrateData::Transformation> records;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 40; ++i) {
        // Gives -2 to 11, which the clamp turns into -1 to 11: the original placement comes up
        // about twice as often as any other index, and 11 is the last of the 12 records.
        const int index = int(random() % 14) - 2;
        if (i % 10 == 9) {
            // The exact distance of the last record edited, as the parameters panel does.
            view().editLastTransformationTranslate(Vec3(0.25f, 0.0f, 0.0f));
            // The edit changes a record and not the index, so the handler is called here to bring
            // the placements up to date.
            manager->onTransformIndexChanged();
        } else {
            view().setActiveTransformIndex(std::clamp(index, -1, 11));
        }
        // The records are copied with each step because the edits at i = 9, 19, 29 and 39 change
        // the last one in between.
        steps.push_back({view().getActiveTransformIndex(), placements(), view().getTransformations()});
    }
    // A move outside the history, then its record.
    view().setActiveTransformIndex(11);
    // parts[4] is the child in the second chain. With the index on the last record, the one added
    // below has no tail to drop and becomes number 12.
    manager->storeInitialTransforms({parts[4]});
    spatial(parts[4])->editLocalTransform(true).SetTranslate(Vec3(50.0f, 0.0f, 0.0f));
    manager->recordTransformation(test::translation(Vec3(0.0f, 0.0f, 3.0f)), {parts[4]}, 0);
    steps.push_back({view().getActiveTransformIndex(), placements(), view().getTransformations()});

    // The comparison waits until all steps are done. A replay between them would reset the model
    // and so hide an error that one step passes on to the next.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << ", index " << steps[i].index);
        // The list goes in before the index, which refers to positions in it.
        view().setTransformations(steps[i].records);
        view().setActiveTransformIndex(steps[i].index);
        // Compared exactly and not within a tolerance: a single step has to arrive at the very
        // same floats as the full replay, so that rounding does not build up over a long history.
        EXPECT_TRUE(fullReplay() == steps[i].placements);
    }
}

// ---- the history panel ----

class GuiTransformationHistory : public test::TransformationTest {
protected:
    TransformationHistoryWidget& panel() { return *app().getMainWidget()->getTransformationHistoryWidget(); }
    std::vector<QString> texts()
    {
        // The button for the original placement comes first, so the text of record i stands at
        // position i + 1.
        std::vector<QString> out{panel().getInitialButton()->text()};
        for (const QPushButton* entry : panel().getEntries())
            out.push_back(entry->text());
        return out;
    }
    // Returns the index in the view's own terms: -1 for the original and 0 upwards for a record.
    // -2 means that no button is checked, which matches no valid index.
    int checked()
    {
        if (panel().getInitialButton()->isChecked())
            return -1;
        for (size_t i = 0; i < panel().getEntries().size(); ++i)
            if (panel().getEntries()[i]->isChecked())
                return int(i);
        return -2;
    }
};

TEST_F(GuiTransformationHistory, ListsTheViewsRecordsAndChoosesTheActiveOneUndoably)
{
    // Fills the list with count copies of one id, which is enough here because the label shows the
    // number of ids and the kind: (3, 0) reads "Translate 3 obj.".
    auto entry = [](int count, int kind) {
        return IllustrateData::Transformation{Ids(size_t(count), oxDMInstanceId(1)), Transform(), kind};
    };
    view().setTransformations({entry(3, 0), entry(1, 1), entry(2, 4)});
    EXPECT_EQ(texts(), (std::vector<QString>{QStringLiteral("ORIGINAL"), QStringLiteral("Translate 3 obj."),
                                             QStringLiteral("Rotate 1 obj."), QStringLiteral("Align 2 obj.")}));
    // Setting the records makes the last of them the active one.
    EXPECT_EQ(checked(), 2);

    panel().show();
    QTest::mouseClick(panel().getInitialButton(), Qt::LeftButton);
    EXPECT_EQ(view().getActiveTransformIndex(), -1);
    EXPECT_EQ(checked(), -1);
    // Undo returns to the index held before the click, 2, and not to a neighbour of -1.
    stack().undo();
    EXPECT_EQ(view().getActiveTransformIndex(), 2);
    EXPECT_EQ(checked(), 2);
    QTest::mouseClick(panel().getEntries()[0], Qt::LeftButton);
    EXPECT_EQ(view().getActiveTransformIndex(), 0);
    EXPECT_EQ(checked(), 0);

    app().setActiveIllustrateId(views[1]);
    EXPECT_EQ(texts(), std::vector<QString>{QStringLiteral("ORIGINAL")}) << "the other view has none";
    app().setActiveIllustrateId(views[0]);
    // The first view still has its three records, plus the entry for the original.
    EXPECT_EQ(texts().size(), 4u);

    // The close button only hides; the action brings it back.
    const int commands = stack().count();
    QTest::mouseClick(panel().findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_FALSE(panel().isVisible());
    // Hiding the panel is no change to the document, so it adds no undo step and leaves the active
    // index as it was.
    EXPECT_EQ(stack().count(), commands);
    EXPECT_EQ(view().getActiveTransformIndex(), 0);
    app().getActionManager()->getActionByName(QStringLiteral("TransformationHistoryAction"))->trigger();
    EXPECT_TRUE(panel().isVisible());
    panel().hide();
}

} // namespace
} // namespace kyd
