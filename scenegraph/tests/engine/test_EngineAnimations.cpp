/*
 * Checks how an engine builds default animations for the animated nodes of a scene, and how it
 * shortens keyframe arrays that end in repeated values. The fixture gives its scene to the test
 * engine first; the tests then attach nodes and controllers to that scene and call the engine on
 * the whole graph. Key arrays come from two small builders, so the expected key counts and
 * durations can be worked out by hand from the array length and the length of the final run.
 */
#include "scenegraph/animation/oxAnimationManager.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using Wm4::Quaternion;
using Wm4::Vector3;

namespace {

class EngineAnimations : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScene = new oxScene;
        mEngine.setScene(mScene.get());
    }
    // Returns the attached controller so that a test can fill its arrays afterwards. It starts
    // with no arrays set here, only a duration.
    oxKeyframeController* keyframes(oxSpatial* spatial, double duration)
    {
        oxKeyframeController* c = new oxKeyframeController;
        c->maxTime = duration;
        spatial->AttachController(c);
        return c;
    }

    // Declared before the engine, so the engine that was given this scene is destroyed first.
    oxPointer<oxScene> mScene;
    test::oxTestEngine mEngine;
};

// n keys whose last run repeats the last value run + 1 times in all.
oxVector3fArray* keysEndingInRun(int n, int run)
{
    // With n = 10 and run = 3 the index is capped at 6, giving 0 to 6 and then 6 three more times.
    // A run of 0 makes all keys distinct, and a run of n - 1 makes all of them 0.
    Vector3<float>* keys = new Vector3<float>[size_t(n)];
    for (int i = 0; i < n; ++i)
        keys[i] = Vector3<float>(float(std::min(i, n - 1 - run)), 0, 0);
    return new oxVector3fArray(n, keys);
}

// Key i lies at time i, so a shortened times array still matches the keys that remain.
oxFloatArray* evenTimes(int n)
{
    float* times = new float[size_t(n)];
    for (int i = 0; i < n; ++i)
        times[i] = float(i);
    return new oxFloatArray(n, times);
}

} // namespace

// The search stops at the first animated node on each path: arm gets an animation and hand below
// it gets none. leg has no controller, so the search goes on to foot, whose controller is not a
// keyframe one but counts as well.
TEST_F(EngineAnimations, AnimatedNodesGetOneAnimationAndHideTheirSubtrees)
{
    oxNode* arm = new oxNode;
    oxNode* hand = new oxNode;
    oxNode* leg = new oxNode;
    oxNode* foot = new oxNode;
    mScene->attachChild(arm);
    mScene->attachChild(leg);
    arm->attachChild(hand);
    leg->attachChild(foot);
    keyframes(arm, 1.0);
    keyframes(hand, 1.0);
    foot->AttachController(new test::oxFakeController);

    oxAnimationManager manager(&mEngine);
    std::vector<oxAnimationInterface*> out;
    mEngine.buildDefaultAnimations(out, &manager);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->getSpatial(), arm);
    EXPECT_EQ(out[1]->getSpatial(), foot);
    EXPECT_EQ(manager.getAnimation(hand), nullptr) << "below an animated node";

    // A controller on the root now covers the whole graph, so one animation replaces the two found
    // before.
    keyframes(mScene.get(), 2.0);
    // Emptied so that the count below covers the next call only.
    out.clear();
    mEngine.buildDefaultAnimations(out, &manager);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->getSpatial(), mScene.get());

    test::oxTestEngine empty;
    // out still holds the scene's animation from the call before, so a size of 1 shows that
    // nothing was added and nothing removed.
    empty.buildDefaultAnimations(out, &manager);
    empty.optimizeControllers();
    EXPECT_EQ(out.size(), 1u) << "nothing without a scene";
}

// The final runs are 3, 3, 1 and 2 repeats long. The shortest of them, 1, is what every key array
// on this node loses: 10 keys become 9, 8 become 7 and 4 become 3.
TEST_F(EngineAnimations, TrimmingDropsTheSharedRunOnceAndScalesTheDurationOnce)
{
    oxNode* node = new oxNode;
    mScene->attachChild(node);
    oxKeyframeController* a = keyframes(node, 10.0);
    oxKeyframeController* b = keyframes(node, 8.0);
    a->translationTimes = evenTimes(10);
    a->translationData = keysEndingInRun(10, 3);
    // Both tracks use one times array. It must lose its key once, ending at 9 entries; shortening
    // it for each track would leave 8.
    a->scaleTimes = a->translationTimes;
    a->scaleData = keysEndingInRun(10, 3);
    b->rotationTimes = evenTimes(8);
    Quaternion<float>* q = new Quaternion<float>[8];
    for (int i = 0; i < 8; ++i)
        q[i] = Quaternion<float>(1, i < 6 ? float(i) : 6.0f, 0, 0);
    b->rotationData = new oxQuaternionfArray(8, q); // a run of 1
    // The values are 0, 1, 1, 1, so this array alone could lose two keys.
    oxVector3fArray* shared = keysEndingInRun(4, 2);
    b->translationData = shared; // no times: key 0 only, but measured
    b->translationTimes = evenTimes(4);

    mEngine.optimizeControllers();
    EXPECT_EQ(a->translationData->GetQuantity(), 9);
    EXPECT_EQ(a->scaleData->GetQuantity(), 9);
    EXPECT_EQ(a->translationTimes->GetQuantity(), 9) << "times follow their keys";
    EXPECT_EQ(b->rotationData->GetQuantity(), 7);
    EXPECT_EQ(b->rotationTimes->GetQuantity(), 7);
    EXPECT_EQ(b->translationData->GetQuantity(), 3);
    // 10 * 9/10 gives 9; scaling for both arrays would give 8.1. The ratio is computed in float
    // and then widened, because a double 0.9 differs from it by more than the comparison
    // tolerates.
    EXPECT_DOUBLE_EQ(a->maxTime, 10.0 * double(9.0f / 10.0f)) << "scaled once, not once per array";
    // The translation ratio 3/4 gives 6. The rotation array, cut from 8 to 7, would have given 7,
    // so translation comes before rotation here.
    EXPECT_DOUBLE_EQ(b->maxTime, 8.0 * double(3.0f / 4.0f)) << "by its first shortened array";

    // The trimmed controller still plays its arrays in range.
    EXPECT_TRUE(a->Update(100.0));
}

// The three controllers sit on separate nodes, so the arrays without a run do not keep the third
// one from being shortened.
TEST_F(EngineAnimations, SingleKeysAndRunlessArraysStay)
{
    oxNode* node = new oxNode;
    mScene->attachChild(node);
    oxKeyframeController* single = keyframes(node, 4.0);
    single->translationData = keysEndingInRun(1, 0);
    oxNode* other = new oxNode;
    mScene->attachChild(other);
    oxKeyframeController* distinct = keyframes(other, 4.0);
    distinct->scaleData = keysEndingInRun(5, 0);
    oxNode* third = new oxNode;
    mScene->attachChild(third);
    oxKeyframeController* long_run = keyframes(third, 4.0);
    // All five keys are 0. Four repeats go and one key stays, which scales the duration from 4 to
    // 4/5.
    long_run->scaleData = keysEndingInRun(5, 4);

    mEngine.optimizeControllers();
    EXPECT_EQ(single->translationData->GetQuantity(), 1);
    EXPECT_EQ(single->maxTime, 4.0);
    EXPECT_EQ(distinct->scaleData->GetQuantity(), 5);
    EXPECT_EQ(distinct->maxTime, 4.0);
    EXPECT_EQ(long_run->scaleData->GetQuantity(), 1) << "never below one key";
    EXPECT_DOUBLE_EQ(long_run->maxTime, 4.0 * double(1.0f / 5.0f));
}
