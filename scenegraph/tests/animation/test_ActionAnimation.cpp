/*
 * Checks how an action collects the keyframe controllers below a node and moves their times. Most
 * cases use a rig that builds one node with controllers of given durations and replaces the clock
 * by a number the test sets. A case picks the mode, starts the action, moves the clock and then
 * compares times, positions and active flags. Positions run from 0 to 100000 over a controller's
 * duration, while times are in seconds and the clock in milliseconds.
 */
#include "scenegraph/animation/oxActionAnimation.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/animation/oxTextureKeyFrameController.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

using namespace ox;

namespace {

oxKeyframeController* timedController(oxNode* node, double duration)
{
    oxKeyframeController* controller = new oxKeyframeController;
    controller->maxTime = duration;
    node->AttachController(controller);
    return controller;
}

// An action over one node carrying controllers of the given durations, with
// a clock the test sets.
struct ActionRig {
    explicit ActionRig(std::initializer_list<double> durations)
    {
        node = new oxNode;
        for (double d : durations)
            timedController(node.get(), d);
        action.setControlledSpatial(node.get());
        // The lambda holds the address of this rig, so a copied or moved rig would still read the
        // clock of the first one.
        action.setElapsedSource([this] { return elapsedMs; });
    }
    oxPointer<oxNode> node;
    oxActionAnimation action;
    int64_t elapsedMs = 0;
};

} // namespace

TEST(ActionCollection, FindsKeyframeKindsDepthFirst)
{
    oxPointer<oxNode> root = new oxNode;
    oxNode* a = new oxNode;
    oxNode* b = new oxNode;
    oxNode* a1 = new oxNode;
    root->attachChild(a);
    // A null child must be passed over by the search without ending it.
    root->attachChild(nullptr);
    root->attachChild(b);
    a->attachChild(a1);
    timedController(root.get(), 1.0);
    root->AttachController(new test::oxFakeController); // not a kind that plays
    timedController(a1, 4.0);
    oxTextureKeyFrameController* texture = new oxTextureKeyFrameController;
    texture->maxTime = 2.0;
    b->AttachController(texture);
    timedController(b, 3.0);
    timedController(b, 0.5);

    oxActionAnimation action;
    action.setControlledSpatial(root.get());
    ASSERT_EQ(action.getNbSpatialControlled(), 5);
    // One entry for each playing controller, not for each node: b carries three and appears three
    // times. The node a has none and is missing, but its child a1 is found before b.
    const std::vector<oxSpatial*> expected{root.get(), a1, b, b, b};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(action.getSpatialControlled()[size_t(i)].get(), expected[size_t(i)]) << "entry " << i;
    // Entry 2 is the first controller attached to b, so attach order is kept within a node.
    EXPECT_EQ(action.getController(2), texture);
    EXPECT_EQ(action.getMaxAnimationTime(), 4.0);
    EXPECT_FALSE(action.isAnimationActive()) << "entries start inactive";
    action.startAnimation();
    EXPECT_TRUE(action.isAnimationActive());

    oxActionAnimation empty;
    // The search starts below a this time and finds the single controller on a1.
    empty.setControlledSpatial(a);
    EXPECT_EQ(empty.getNbSpatialControlled(), 1);
    oxPointer<oxNode> bare = new oxNode;
    // Setting a new node replaces the earlier entries, and an action without entries answers -1
    // for times and 0 for counts.
    empty.setControlledSpatial(bare.get());
    EXPECT_EQ(empty.getNbSpatialControlled(), 0);
    EXPECT_EQ(empty.getMaxAnimationTime(), -1.0);
    EXPECT_FALSE(empty.isAnimationActive());
    EXPECT_EQ(empty.updateAnimationTimes(1.0), -1.0);
    EXPECT_EQ(empty.updateAnimation(), 0);
    EXPECT_EQ(empty.stopAnimation(), 0);
}

TEST(ActionAdvance, RunningModesMoveAndStopAsTheyShould)
{
    struct Row {
        const char* name;
        oxActionAnimation::State mode;
        double start;
        int64_t ms;
        double maxStep;
        double speed;
        double time;
        double position;
        bool activeAfter;
        bool finished;
    };
    // The duration is 2 s in every row. "loop wraps" goes from 1.5 s by 1 s to 2.5 s, which wraps
    // to 0.5 s, a quarter of the way or 25000. In "forward step capped" the cap is a fraction of
    // the duration: 0.1 of 2 s allows 0.2 s of the 0.5 s passed, so 0.5 becomes 0.7. Loop rows
    // expect finished to be true although the entry stays active.
    const Row rows[] = {
        {"loop wraps", oxActionAnimation::AT_LOOP, 1.5, 1000, 1.0, 1.0, 0.5, 25000, true, true},
        {"loop ignores the cap", oxActionAnimation::AT_LOOP, 0.0, 500, 0.0, 1.0, 0.5, 25000, true, true},
        {"loop at double speed", oxActionAnimation::AT_LOOP, 0.0, 500, 1.0, 2.0, 1.0, 50000, true, true},
        {"forward clamps at the end", oxActionAnimation::AT_FORWARD, 1.8, 500, 1.0, 1.0, 2.0, 100000, false, true},
        {"forward runs on", oxActionAnimation::AT_FORWARD, 0.5, 500, 1.0, 1.0, 1.0, 50000, true, false},
        {"forward step capped", oxActionAnimation::AT_FORWARD, 0.5, 500, 0.1, 1.0, 0.7, 35000, true, false},
        {"backward reaches 0", oxActionAnimation::AT_BACKWARD, 0.2, 500, 1.0, 1.0, 0.0, 0, false, true},
        {"backward runs on", oxActionAnimation::AT_BACKWARD, 1.5, 500, 1.0, 1.0, 1.0, 50000, true, false},
    };
    for (const Row& row : rows) {
        ActionRig rig{2.0};
        rig.action.changeAnimationType(row.mode);
        rig.action.setSpeedFactor(float(row.speed));
        rig.action.startAnimation();
        // Placed after the start and while the clock is still 0, so the whole of row.ms counts as
        // the step that follows.
        rig.action.gotoAnimation(int(row.start / 2.0 * 100000));
        rig.elapsedMs = row.ms;
        EXPECT_NEAR(rig.action.updateAnimationTimes(row.maxStep), row.position, 1e-6) << "case " << row.name;
        EXPECT_NEAR(rig.action.getEntryTime(0), row.time, 1e-9) << "case " << row.name;
        EXPECT_EQ(rig.action.isEntryActive(0), row.activeAfter) << "case " << row.name;
        EXPECT_EQ(rig.action.isActionFinished(), row.finished) << "case " << row.name;
        // The entry is still counted in the rows where it has just become inactive.
        EXPECT_EQ(rig.action.updateAnimation(), 1) << "case " << row.name;
    }
}

TEST(ActionAdvance, ControllersWithoutDurationNeitherHangNorDivide)
{
    for (oxActionAnimation::State mode :
         {oxActionAnimation::AT_LOOP, oxActionAnimation::AT_FORWARD, oxActionAnimation::AT_BACKWARD}) {
        // Durations of 0 and below would divide by zero in a position or never finish wrapping in
        // a loop; the times must stay 0 in all three modes.
        ActionRig rig{0.0, -1.0};
        rig.action.changeAnimationType(mode);
        rig.action.startAnimation();
        rig.elapsedMs = 250;
        const double position = rig.action.updateAnimationTimes(1.0);
        EXPECT_TRUE(position == -1.0 || position == 0.0) << "mode " << mode;
        EXPECT_EQ(rig.action.getEntryTime(0), 0.0) << "mode " << mode;
        rig.action.gotoTime(50000);
        EXPECT_EQ(rig.action.stopAnimation(), 0);
    }
    // A long pause before a loop step wraps at once.
    ActionRig rig{0.001};
    rig.action.startAnimation();
    // 2^40 ms over a clip of 1 ms is about 1.1 trillion rounds, so wrapping by repeated
    // subtraction would not finish in reasonable time.
    rig.elapsedMs = int64_t(1) << 40;
    rig.action.updateAnimationTimes(1.0);
    EXPECT_GT(rig.action.getEntryTime(0), 0.0);
    // The end of the clip is an allowed result and 0 is not.
    EXPECT_LE(rig.action.getEntryTime(0), 0.001);
}

TEST(ActionPlacing, GotoAndStopReportPositions)
{
    ActionRig rig{2.0, 4.0};
    // The position applies to each entry's own duration: half of 2 s and half of 4 s.
    rig.action.gotoAnimation(50000);
    EXPECT_DOUBLE_EQ(rig.action.getEntryTime(0), 1.0);
    EXPECT_DOUBLE_EQ(rig.action.getEntryTime(1), 2.0);

    rig.action.setSpeedFactor(2.0f);
    rig.action.changeAnimationType(oxActionAnimation::AT_FORWARD);
    // gotoTime takes the speed into account: a quarter of 2 s at double speed is 1 s.
    rig.action.gotoTime(25000);
    EXPECT_DOUBLE_EQ(rig.action.getEntryTime(0), 1.0) << "twice the position";
    EXPECT_FALSE(rig.action.isActionFinished());
    rig.action.changeAnimationType(oxActionAnimation::AT_LOOP);
    rig.action.gotoTime(75000);
    EXPECT_DOUBLE_EQ(rig.action.getEntryTime(1), 2.0) << "6 s wrapped into 4 s";
    rig.action.changeAnimationType(oxActionAnimation::AT_BACKWARD);
    rig.action.startAnimation();
    // 60 percent at double speed is 120 percent of the clip, so backward play is past its
    // beginning: the time stops at 0 and the entry becomes inactive.
    rig.action.gotoTime(60000);
    EXPECT_EQ(rig.action.getEntryTime(0), 0.0);
    EXPECT_FALSE(rig.action.isEntryActive(0));

    ActionRig third{3.0};
    third.action.changeAnimationType(oxActionAnimation::AT_LOOP);
    third.action.startAnimation();
    third.elapsedMs = 1000;
    third.action.updateAnimationTimes(1.0);
    // stopAnimation returns the position reached, here 1 s of 3 s.
    EXPECT_EQ(third.action.stopAnimation(), 33333) << "a third of the way, truncated";
    EXPECT_FALSE(third.action.isAnimationActive());
    EXPECT_TRUE(third.action.isActionFinished());
}
