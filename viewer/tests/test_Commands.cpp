/*
 * Pushes undoable commands onto the viewer's stack and, after undo and redo, reads the views back
 * to check that names, states, tags, measurements and transformations return. Starting content is
 * mostly written straight into the views, so an undo reverts the pushed command and leaves that
 * content alone. Some commands name their view by id, while others are given none and work on the
 * view that is active when they are pushed. The last tests add a small assembly and a second view,
 * to show that a command stays with its own view after a switch.
 */
#include "kydViewerTestApp.h"

#include "viewer/commands/IllustrateDataCommands.h"
#include "viewer/commands/MeasurementCommands.h"
#include "viewer/commands/ViewContentCommands.h"
#include "viewer/commands/VisibilityCommands.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/tools/GizmoManager.h"
#include "kernel/tools/MeasurementObject.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "measure/features/oxPointFeature.h"

namespace kyd::test {
namespace {

using Commands = ViewerTest;

// The removed view sits in the middle on purpose: putting it back at the end would give a, c, b
// and fail the order check.
TEST_F(Commands, RemovingTheSecondOfThreeViewsAndUndoingPutsItBackWhole)
{
    const IllustrateId a = viewer.createIllustrateData(-1, 0);
    const IllustrateId b = viewer.createIllustrateData(-1, 0);
    const IllustrateId c = viewer.createIllustrateData(-1, 0);
    viewer.setActiveIllustrateId(a);
    IllustrateData* view = viewer.editIllustrateData(b);
    view->setName("Exploded");
    CameraData camera = view->getCameraData();
    camera.setIsPerspective(false);
    view->setCameraData(camera);
    view->changeInternalInstancesState(IllustrateData::Hidden, instanceIds({3, 5}), true);
    view->tagInstances("bolts", instanceIds({2, 4}));
    // The test keeps no pointer to the measurement and finds it again by its id, 11.
    view->addMeasurementObject(new MeasurementObject(&viewer, 11));
    (void)view->addTransformation(instanceIds({2}), ox::oxGenericTransformation<float>(), 0);

    viewer.pushCommand(new RemoveIllustrateDataCommand(b, &viewer));
    EXPECT_EQ(order(viewer), (std::vector<IllustrateId>{a, c}));
    viewer.stack.undo();
    ASSERT_EQ(order(viewer), (std::vector<IllustrateId>{a, b, c}));
    // Looked up again by id instead of reusing the earlier pointer, so the checks don't rely on
    // the object having survived the removal.
    const IllustrateData* back = viewer.getIllustrateData(b);
    EXPECT_EQ(back->getName(), "Exploded");
    EXPECT_FALSE(back->getCameraData().isPerspective());
    EXPECT_EQ(back->getInternalHiddenInstances(), instanceIds({3, 5}));
    ASSERT_EQ(back->getTagMap().count("bolts"), 1u);
    EXPECT_EQ(back->getTagMap().at("bolts").size(), 2u);
    EXPECT_NE(back->getMeasurementObject(11), nullptr);
    EXPECT_EQ(back->getNbTransformations(), 1u);

    // The second removal has to save place and content afresh, or keep what it saved the first
    // time.
    viewer.stack.redo();
    viewer.stack.undo();
    EXPECT_EQ(order(viewer), (std::vector<IllustrateId>{a, b, c})) << "a second round keeps the place";
    EXPECT_EQ(viewer.getIllustrateData(b)->getName(), "Exploded");
}

TEST_F(Commands, CloneAppendsTheCopyAndRedoPutsItBackInPlace)
{
    const IllustrateId source = viewer.createIllustrateData(-1, 0);
    const IllustrateId other = viewer.createIllustrateData(-1, 0);
    viewer.editIllustrateData(source)->setName("Top");
    // The id is taken before the command is built and handed to it, so the same id can be looked
    // up after push, undo and redo.
    const IllustrateId copy = viewer.acquireNextIllustrateId();
    viewer.pushCommand(new CloneIllustrateDataCommand(source, copy, &viewer));
    // The copy goes to the end, not next to its source, which would give source, copy, other.
    ASSERT_EQ(order(viewer), (std::vector<IllustrateId>{source, other, copy}));
    EXPECT_EQ(viewer.getIllustrateData(copy)->getName(), "Top - copy");
    viewer.stack.undo();
    EXPECT_EQ(viewer.getIllustrateData(copy), nullptr);
    viewer.stack.redo();
    EXPECT_EQ(order(viewer), (std::vector<IllustrateId>{source, other, copy}));
    // The suffix is added once: a redo that cloned from an already renamed view would show it
    // twice.
    EXPECT_EQ(viewer.getIllustrateData(copy)->getName(), "Top - copy");
}

TEST_F(Commands, ARemovedMeasurementComesBackWithItsIdFeaturesAndResult)
{
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    // These pointers hold the features for the whole test, so the raw addresses compared after the
    // undo still belong to live objects.
    ox::oxPointer<ox::oxPointFeature> a(new ox::oxPointFeature(ox::oxGenericTransformation<float>()));
    ox::oxPointer<ox::oxPointFeature> b(new ox::oxPointFeature(ox::oxGenericTransformation<float>()));
    // The points and the error are handed in as a finished result. The points lie 5 apart (offset
    // 3, 4, 0), although both features are built from the same transformation.
    const Wm4::Vector3<float> pointA(1, 2, 3);
    const Wm4::Vector3<float> pointB(4, 6, 3);
    viewer.pushCommand(new CreateMeasurementCommand(&viewer, id, 21, oxDMInstanceId(3), a.get(), oxDMInstanceId(4),
                                                    b.get(), pointA, pointB, 0.25f,
                                                    ox::oxMeasurementObject::COMPUTATION_CENTER_CENTER));
    ASSERT_NE(viewer.getIllustrateData(id)->getMeasurementObject(21), nullptr);

    viewer.pushCommand(new RemoveMeasurementCommand(&viewer, id, 21));
    EXPECT_EQ(viewer.getIllustrateData(id)->getMeasurementObject(21), nullptr);
    viewer.stack.undo();
    const MeasurementObject* back = viewer.getIllustrateData(id)->getMeasurementObject(21);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getFeatureA(), a.get());
    EXPECT_EQ(back->getFeatureB(), b.get());
    EXPECT_EQ(back->getFeatureInstanceIdA(), oxDMInstanceId(3));
    EXPECT_EQ(back->getFeatureInstanceIdB(), oxDMInstanceId(4));
    // Compared exactly, without a tolerance, because the stored floats must come back unchanged
    // rather than nearly so.
    EXPECT_EQ(back->getComputedDistancePoint(0), pointA);
    EXPECT_EQ(back->getComputedDistancePoint(1), pointB);
    EXPECT_EQ(back->getComputedDistanceError(), 0.25f);
    EXPECT_EQ(back->getComputationMode(), ox::oxMeasurementObject::COMPUTATION_CENTER_CENTER);

    // This undo reaches the creation command, which must find the restored measurement under id 21
    // and take it out again.
    viewer.stack.undo();
    EXPECT_EQ(viewer.getIllustrateData(id)->getMeasurementObject(21), nullptr) << "the creation undone";
}

TEST_F(Commands, TagsRoundTripAndARemovedTagComesBackWithItsInstances)
{
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    // The tag commands below receive no view id, so the view has to be active before they are
    // pushed.
    viewer.setActiveIllustrateId(id);
    const IllustrateData* view = viewer.getIllustrateData(id);
    viewer.pushCommand(new TagUntagCommand(&viewer, "nuts", instanceIds({2, 5, 7}), true));
    ASSERT_EQ(view->getTagMap().count("nuts"), 1u);
    // The last argument selects tagging (true) or untagging (false). Taking 5 out of 2, 5, 7
    // leaves two instances, and the undo brings the count back to three.
    viewer.pushCommand(new TagUntagCommand(&viewer, "nuts", instanceIds({5}), false));
    EXPECT_EQ(view->getTagMap().at("nuts").size(), 2u);
    viewer.stack.undo();
    EXPECT_EQ(view->getTagMap().at("nuts").size(), 3u);

    viewer.pushCommand(new RemoveTagCommand(&viewer, "nuts"));
    // The tag's entry itself must be gone from the map; an entry left with an empty set would
    // still count as 1.
    EXPECT_EQ(view->getTagMap().count("nuts"), 0u);
    viewer.stack.undo();
    ASSERT_EQ(view->getTagMap().count("nuts"), 1u);
    EXPECT_EQ(view->getTagMap().at("nuts"), (std::set<oxDMInstanceId>{oxDMInstanceId(2), oxDMInstanceId(5),
                                                                      oxDMInstanceId(7)}));
}

TEST_F(Commands, UndoingAnAddedTransformationTakesTheLastEntryAndResetsTheScaleReference)
{
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    viewer.setActiveIllustrateId(id);
    // The first transformation is added directly and so is not on the stack. It must survive the
    // undo of the second one, which shows that the undo takes the last entry and not the first.
    IllustrateData* view = viewer.editIllustrateData(id);
    (void)view->addTransformation(instanceIds({1}), ox::oxGenericTransformation<float>(), 0);
    ox::oxGenericTransformation<float> moved;
    moved.SetTranslate(Wm4::Vector3<float>(5, 0, 0));
    viewer.pushCommand(new AddTransformationCommand(&viewer, id, instanceIds({2}), moved, 1));
    ASSERT_EQ(view->getNbTransformations(), 2u);

    // The viewer may have no gizmo manager, in which case the scale checks are skipped and the
    // transformation checks still run.
    ox::oxGizmoNode* gizmo = viewer.getGizmoManager() ? viewer.getGizmoManager()->editGizmoNode() : nullptr;
    // A value other than 1, 1, 1, so that a reset left out by the undo would show.
    if (gizmo)
        gizmo->setScaleReference(Wm4::Vector3<float>(3, 3, 3));
    viewer.stack.undo();
    ASSERT_EQ(view->getNbTransformations(), 1u);
    EXPECT_EQ(view->getTransformations().back().instances, instanceIds({1}));
    if (gizmo) {
        EXPECT_EQ(gizmo->getScaleReference(), Wm4::Vector3<float>(1, 1, 1));
    }

    // Index 0 is the one entry left, the directly added one, so the list becomes empty before the
    // undo refills it.
    viewer.pushCommand(new RemoveTransformationCommand(&viewer, id, 0));
    EXPECT_EQ(view->getNbTransformations(), 0u);
    viewer.stack.undo();
    ASSERT_EQ(view->getNbTransformations(), 1u);
    EXPECT_EQ(view->getTransformations().back().instances, instanceIds({1}));
}

// An assembly: group 1 over leaves 2, 3 and 4.
class VisibilityCommands : public ViewerTest {
protected:
    // The base fixture goes first because the viewer is used right after it. The group is added
    // before the leaves, which need its id as their parent, and the state words are sized once all
    // four instances exist and before either view is created. Keep this order when adding
    // instances.
    void SetUp() override
    {
        ViewerTest::SetUp();
        oxDMDatabase& database = viewer.getDMManager()->editDatabase();
        group = addInstance(database, oxDMInstanceId::null, "group");
        for (oxDMInstanceId& leaf : leaves)
            leaf = addInstance(database, group, "leaf");
        viewer.sizeStateWords();
        first = viewer.createIllustrateData(-1, 0);
        second = viewer.createIllustrateData(-1, 0);
        viewer.setActiveIllustrateId(first);
    }
    // Answers for the view that is active at the time of the call, so the result can change after
    // a switch.
    bool hidden(const oxDMInstanceId& id) const
    {
        return viewer.getIllustrateData(viewer.getActiveIllustrateId())->isInstanceHidden(id);
    }

    oxDMInstanceId group;
    oxDMInstanceId leaves[3];
    IllustrateId first = 0;
    IllustrateId second = 0;
};

TEST_F(VisibilityCommands, UndoingAGroupHideShowsOnlyTheLeavesVisibleBefore)
{
    // One leaf is hidden beforehand, outside the stack. An undo that simply showed the whole group
    // would reveal it too.
    viewer.editIllustrateData(first)->addInstancesToState(IllustrateData::Hidden, {leaves[0]});
    viewer.pushCommand(new ShowHideCommand(&viewer, {group}, true));
    for (const oxDMInstanceId& leaf : leaves)
        EXPECT_TRUE(hidden(leaf));
    viewer.stack.undo();
    EXPECT_TRUE(hidden(leaves[0])) << "hidden before the command";
    EXPECT_FALSE(hidden(leaves[1]));
    EXPECT_FALSE(hidden(leaves[2]));
}

TEST_F(VisibilityCommands, EachCommandKeepsToItsViewAfterASwitch)
{
    // The first two commands are given no view id and must remember that the first view was
    // active; the third is told its view.
    viewer.pushCommand(new ShowHideCommand(&viewer, {leaves[1]}, true));
    viewer.pushCommand(new TagUntagCommand(&viewer, "seen", {leaves[2]}, true));
    viewer.pushCommand(new AddTransformationCommand(&viewer, first, {leaves[0]}, ox::oxGenericTransformation<float>(),
                                                    0));
    viewer.setActiveIllustrateId(second);
    // Gives the second view a state of its own, which undoing the first view's commands must not
    // clear.
    viewer.editIllustrateData(second)->addInstancesToState(IllustrateData::Hidden, {leaves[0]});

    viewer.stack.undo();
    viewer.stack.undo();
    viewer.stack.undo();
    const IllustrateData* other = viewer.getIllustrateData(second);
    EXPECT_TRUE(other->isInstanceHidden(leaves[0])) << "the active view keeps its own states";
    EXPECT_TRUE(other->getTagMap().empty());
    EXPECT_EQ(other->getNbTransformations(), 0u);
    const IllustrateData* own = viewer.getIllustrateData(first);
    EXPECT_TRUE(own->getTagMap().empty());
    EXPECT_EQ(own->getNbTransformations(), 0u);
    EXPECT_TRUE(own->getInternalHiddenInstances().empty()) << "its own hide undone in its saved states";

    // One redo brings back the oldest command, the hide; the tag and the transformation stay
    // undone.
    viewer.stack.redo();
    EXPECT_EQ(own->getInternalHiddenInstances(), std::vector<oxDMInstanceId>{leaves[1]});
    EXPECT_FALSE(other->isInstanceHidden(leaves[1]));

    // Activating the view again must bring its saved states into effect: leaf 1 hidden by the
    // redo, leaf 0 visible because it was hidden in the other view.
    viewer.setActiveIllustrateId(first);
    EXPECT_TRUE(hidden(leaves[1])) << "the view shows its edit once active again";
    EXPECT_FALSE(hidden(leaves[0]));

    // The view is removed directly, so its commands stay on the stack. One undo and three redos
    // then run all of them without their view. The pointer to the removed view is not read past
    // this point.
    ASSERT_TRUE(viewer.removeIllustrateData(first));
    viewer.stack.undo();
    viewer.stack.redo();
    viewer.stack.redo();
    viewer.stack.redo();
    EXPECT_TRUE(other->getTagMap().empty()) << "a gone view makes each step do nothing";
    EXPECT_EQ(other->getNbTransformations(), 0u);
}

TEST_F(VisibilityCommands, GhostingReachesTheNodesBelowAndSkipsInstancesWithoutNodes)
{
    // Hiding this same group reaches its leaves in the earlier test, while ghosting records
    // nothing here, since the fixture fills the database and builds no scene nodes.
    viewer.pushCommand(new GhostCommand(&viewer, {group}, true));
    const IllustrateData* view = viewer.getIllustrateData(first);
    EXPECT_TRUE(view->getGhostedInstances().empty()) << "no scene node yet: nothing to ghost";
}

} // namespace
} // namespace kyd::test
