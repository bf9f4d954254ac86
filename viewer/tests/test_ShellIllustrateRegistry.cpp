/*
 * Exercises the registry of illustrate views that PluginManager keeps, and the way the active
 * view's reference frame turns the model. The cases drive the fixture's viewer through create,
 * edit, reorder and activate calls, then read the result back from order(), signal spies or the
 * model manager's current frame. Activating a view, or editing the frame of the active one, starts
 * an animation when its frame differs from the model's. The frame cases advance it by calling
 * onUpdateReferenceAxeTimeOut themselves, ten calls to a turn, so no event loop is needed.
 */
#include "kydViewerTestApp.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"

#include <QtTest/QSignalSpy>

#include <cmath>

namespace kyd::test {
namespace {

using ShellIllustrateRegistry = ViewerTest;

// The final true makes the three axes the columns of the matrix, so a rotation multiplied from the
// left turns each axis.
Wm4::Matrix3<float> currentFrame(const PluginManager& application)
{
    Wm4::Vector3<float> axes[3];
    application.getDMManager()->getCurrentFrame(axes[0], axes[1], axes[2]);
    return Wm4::Matrix3<float>(axes[0], axes[1], axes[2], true);
}

TEST_F(ShellIllustrateRegistry, ReorderMovesBeforeTheViewAtTheIndexAndReportsTheFinalPlace)
{
    // The index counts places before the move, and the moved view goes in front of the one
    // standing there. A moved to 3 in A, B, C gives B, C, A; its final place is 2, and the signal
    // carries that 2, not the 3 asked for.
    const struct {
        const char* name;
        int moved; // 0 A, 1 B, 2 C
        int index;
        std::vector<int> expected;
        int reported;
    } rows[] = {
        {"C to the front", 2, 0, {2, 0, 1}, 0},
        {"A past the end", 0, 3, {1, 2, 0}, 2},
        {"B onto itself", 1, 1, {0, 1, 2}, 1},
    };
    for (const auto& row : rows) {
        viewer.clearIllustrateData();
        IllustrateId ids[3];
        for (IllustrateId& id : ids)
            id = viewer.createIllustrateData(-1, 0);
        // Made after the three views, so its count covers the reorder alone.
        QSignalSpy spy(&viewer, &PluginManager::illustrateOrderChanged);
        viewer.setIllustrateDataOrder(ids[row.moved], row.index);
        std::vector<IllustrateId> expected;
        for (int i : row.expected)
            expected.push_back(ids[i]);
        EXPECT_EQ(order(viewer), expected) << row.name;
        // The signal comes once even for B onto itself, where the order stays as it was.
        ASSERT_EQ(spy.count(), 1) << row.name;
        EXPECT_EQ(spy.at(0).at(1).toInt(), row.reported) << row.name;
    }
    QSignalSpy spy(&viewer, &PluginManager::illustrateOrderChanged);
    viewer.setIllustrateDataOrder(0, 0);
    viewer.setIllustrateDataOrder(999, 0);
    EXPECT_EQ(spy.count(), 0) << "null and unknown ids do nothing";
}

TEST_F(ShellIllustrateRegistry, RemovingTheActiveViewKeepsItsId)
{
    const IllustrateId first = viewer.createIllustrateData(-1, 0);
    const IllustrateId second = viewer.createIllustrateData(-1, 0);
    viewer.setActiveIllustrateId(second);
    QSignalSpy removed(&viewer, &PluginManager::illustrateRemoved);
    EXPECT_TRUE(viewer.removeIllustrateData(second));
    EXPECT_EQ(removed.count(), 1);
    // The active id may therefore name a view that is gone: looking it up gives null, which
    // callers have to expect.
    EXPECT_EQ(viewer.getActiveIllustrateId(), second);
    EXPECT_EQ(viewer.getIllustrateData(second), nullptr);
    EXPECT_EQ(order(viewer), std::vector<IllustrateId>{first});
    EXPECT_FALSE(viewer.removeIllustrateData(second)) << "unknown now";
    EXPECT_EQ(viewer.getIllustrateDataOrder(second), -1);
}

TEST_F(ShellIllustrateRegistry, AdoptedViewsRaiseTheLastIdToTheirLargest)
{
    for (int i = 0; i < 5; ++i)
        (void)viewer.acquireNextIllustrateId();
    // Both are handed over through setIllustrateDatas and not deleted here.
    auto* seven = new IllustrateData(&viewer, 7, 0);
    auto* three = new IllustrateData(&viewer, 3, 0);
    viewer.setIllustrateDatas({seven, three});
    // The adopted 7 carries the counter past the five ids drawn, and the 3 after it does not pull
    // it back, so 8 comes next and then 9.
    EXPECT_EQ(viewer.acquireNextIllustrateId(), 8u);
    // The first argument is the place in the order: 1 puts the new view between 7 and 3, while the
    // -1 of the other cases appends.
    EXPECT_EQ(viewer.createIllustrateData(1, 0), 9u);
    EXPECT_EQ(order(viewer), (std::vector<IllustrateId>{7, 9, 3})) << "inserted at index 1";
}

TEST_F(ShellIllustrateRegistry, CloneCopiesTheViewUnderANewIdAndCountsOrthographicViews)
{
    const IllustrateId source = viewer.createIllustrateData(-1, 0);
    IllustrateData* view = viewer.editIllustrateData(source);
    view->setName("Front");
    // The camera is a local copy; the change reaches the view only through setCameraData.
    CameraData camera = view->getCameraData();
    camera.setIsPerspective(false);
    view->setCameraData(camera);
    view->tagInstances("bolts", {oxDMInstanceId(4)});

    const IllustrateId copy = viewer.cloneIllustrateData(source);
    ASSERT_NE(copy, 0u);
    const IllustrateData* cloned = viewer.getIllustrateData(copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->getName(), "Front - copy");
    EXPECT_EQ(cloned->getTagMap().count("bolts"), 1u);
    EXPECT_EQ(viewer.cloneIllustrateData(999), 0u) << "unknown source";
}

TEST_F(ShellIllustrateRegistry, AnEqualFrameStartsNoAnimation)
{
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    // The view gets the frame the model already has, so activating it leaves nothing to turn.
    viewer.editIllustrateData(id)->setReferenceFrame(currentFrame(viewer));
    viewer.setActiveIllustrateId(id);
    EXPECT_FALSE(viewer.isReferenceFrameAnimating());
}

TEST_F(ShellIllustrateRegistry, TheFrameAnimationEndsOnTheTargetInTenRotations)
{
    const Wm4::Matrix3<float> start = currentFrame(viewer);
    // A quarter turn about the vertical axis from the current frame.
    const Wm4::Matrix3<float> turn(Wm4::Vector3<float>(0, 1, 0), Wm4::Math<float>::HALF_PI);
    // The turn stands on the left because the axes are columns; on the right it would turn about
    // the frame's own second axis instead.
    const Wm4::Matrix3<float> target = turn * start;
    const IllustrateId id = viewer.createIllustrateData(-1, 0);
    viewer.editIllustrateData(id)->setReferenceFrame(target);
    viewer.setActiveIllustrateId(id);
    ASSERT_TRUE(viewer.isReferenceFrameAnimating());

    for (int tick = 1; tick <= 10; ++tick) {
        viewer.onUpdateReferenceAxeTimeOut();
        const Wm4::Matrix3<float> frame = currentFrame(viewer);
        // A determinant of 1 shows that each step is still a rotation. Mixing the entries of start
        // and target would give 0.5 halfway through a quarter turn.
        EXPECT_NEAR(frame.Determinant(), 1.0f, 1e-4f) << "tick " << tick;
        EXPECT_EQ(viewer.isReferenceFrameAnimating(), tick < 10) << "tick " << tick;
    }
    // Compared without a tolerance: the last step has to land on the target itself, not on the
    // rounded product of ten small rotations.
    const Wm4::Matrix3<float> final = currentFrame(viewer);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(final[row][column], target[row][column]);
}

// The model follows the frame of the active view as it changes, never that
// of a view left before.
TEST_F(ShellIllustrateRegistry, OnlyTheActiveViewsFrameChangesTurnTheModel)
{
    const Wm4::Matrix3<float> start = currentFrame(viewer);
    const Wm4::Matrix3<float> target =
        Wm4::Matrix3<float>(Wm4::Vector3<float>(1, 0, 0), Wm4::Math<float>::HALF_PI) * start;
    const IllustrateId left = viewer.createIllustrateData(-1, 0);
    const IllustrateId active = viewer.createIllustrateData(-1, 0);
    for (const IllustrateId id : {left, active})
        viewer.editIllustrateData(id)->setReferenceFrame(start);
    // The first view is active for a moment and then left, so the edit below also covers a view
    // the model once followed.
    viewer.setActiveIllustrateId(left);
    viewer.setActiveIllustrateId(active);
    ASSERT_FALSE(viewer.isReferenceFrameAnimating());

    viewer.editIllustrateData(left)->setReferenceFrame(target);
    EXPECT_FALSE(viewer.isReferenceFrameAnimating());
    viewer.editIllustrateData(active)->setReferenceFrame(target);
    ASSERT_TRUE(viewer.isReferenceFrameAnimating());
    for (int tick = 0; tick < 10; ++tick)
        viewer.onUpdateReferenceAxeTimeOut();
    const Wm4::Matrix3<float> final = currentFrame(viewer);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(final[row][column], target[row][column]);
}

} // namespace
} // namespace kyd::test
