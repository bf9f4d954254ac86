/*
 * Plays animations through a manager and checks the frame counter, the state and the exact notices
 * that a listener receives. Time is simulated: frame() stores the elapsed milliseconds, the
 * manager's update reads them through the source that animate() installed, and the notices land in
 * a journal that take() empties. The expected numbers follow from 25 frames per second of
 * controller time, so the fixture's 4.0 second controller gives 100 frames. A second fixture adds
 * a mesh driver that hands back prepared objects, so the loading tests work on scenes built in
 * memory.
 */
#include "scenegraph/animation/oxAnimation.h"
#include "scenegraph/animation/oxAnimationManager.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;

namespace {

using States = std::vector<std::string>;

// The duration is the one property that sets these controllers apart, and the frame counts in the
// tests are derived from it.
oxKeyframeController* attachTimed(oxSpatial* spatial, double duration)
{
    oxKeyframeController* controller = new oxKeyframeController;
    controller->maxTime = duration;
    spatial->AttachController(controller);
    return controller;
}

// A manager with a journal, and one animated node whose clock the test sets.
class AnimationPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        mManager.installListener(&mJournal);
        mNode = new oxNode;
        mNode->SetName("arm");
        attachTimed(mNode.get(), 4.0);
    }
    oxAnimation* animate(oxSpatial* spatial)
    {
        // The interface is cast down to the concrete class because the elapsed source is set
        // through editAction().
        oxAnimation* animation = static_cast<oxAnimation*>(mManager.getOrCreateAnimation(spatial));
        // The lambda reads mElapsedMs when it is called, so a value stored later by frame() is
        // seen without installing the source again.
        animation->editAction().setElapsedSource([this] { return mElapsedMs; });
        return animation;
    }
    // One engine frame with ms elapsed.
    void frame(int64_t ms)
    {
        // The time must be stored before the update, which reads it. It is the length of this
        // step, not a running clock: 1000 followed by 3000 brings an animation to 4.0 seconds.
        mElapsedMs = ms;
        mManager.updateController(nullptr);
    }

    // Declared before the manager, which is constructed with its address and is destroyed before
    // it.
    test::oxTestEngine mEngine;
    oxAnimationManager mManager{&mEngine};
    test::oxTestAnimationJournal mJournal;
    oxPointer<oxNode> mNode;
    int64_t mElapsedMs = 0;
};

} // namespace

TEST_F(AnimationPlayback, FramesComeFromTheLongestController)
{
    EXPECT_EQ(animate(mNode.get())->frameCount(), 100u);
    oxPointer<oxNode> other = new oxNode;
    attachTimed(other.get(), 3.5);
    attachTimed(other.get(), 1.0);
    oxAnimation* a = animate(other.get());
    // The 3.5 second controller decides: 3.5 * 25 = 87.5, which becomes 88. The 1.0 second one
    // counts as controlled but adds no frames.
    EXPECT_EQ(a->frameCount(), 88u);
    // The last frame equals the count, so positions run from 0 to 88 inclusive.
    EXPECT_EQ(a->lastFrame(), 88u);
    EXPECT_EQ(a->getNbSpatialControlled(), 2);

    // No controller: no frames, and nothing divides by them.
    oxPointer<oxNode> still = new oxNode;
    oxAnimation* none = animate(still.get());
    EXPECT_EQ(none->frameCount(), 0u);
    none->gotoFrame(5);
    none->play();
    frame(40);
    EXPECT_EQ(none->state(), oxAnimationInterface::AS_STOPPED);
    EXPECT_EQ(none->currentFrame(), 0u);
}

TEST_F(AnimationPlayback, LoopingEndRestartsBeforeTheFrameIsReported)
{
    oxAnimation* a = animate(mNode.get());
    a->setLoop(true);
    a->play();
    // A start from the stopped state sends this pair of notices. Taking them here leaves the
    // journal empty for the next check.
    EXPECT_EQ(mJournal.take(), (States{"state 0", "state 1"}));
    a->play();
    EXPECT_TRUE(mJournal.take().empty()) << "play while playing sends nothing";

    frame(1000);
    EXPECT_EQ(a->currentFrame(), 25u);
    EXPECT_EQ(mJournal.take(), (States{"frame 25"}));
    // The two steps add up to 4000 ms, which is exactly frame 100, the end of the range.
    frame(3000);
    // The order is the point of the test: the stop pair, then the start pair, and only then the
    // frame, already reported as 0 and not 100.
    EXPECT_EQ(mJournal.take(), (States{"state 4", "state 5", "state 0", "state 1", "frame 0"}));
    EXPECT_EQ(a->state(), oxAnimationInterface::AS_PLAYING);
    EXPECT_EQ(a->currentFrame(), 0u);
}

TEST_F(AnimationPlayback, EndWithoutLoopPausesOnTheLastFrame)
{
    oxAnimation* a = animate(mNode.get());
    // An explicit range ends the play at frame 50, halfway through the controller's 100 frames.
    a->play(0, 50);
    mJournal.take();
    // Unlimited, 5000 ms would be frame 125. The step is cut at frame 50, and 50 / 25 gives the
    // 2.0 seconds expected as the application time.
    frame(5000);
    EXPECT_EQ(mJournal.take(), (States{"state 2", "state 3", "frame 50"}));
    EXPECT_EQ(a->state(), oxAnimationInterface::AS_PAUSED);
    EXPECT_EQ(a->currentFrame(), 50u);
    EXPECT_NEAR(static_cast<oxKeyframeController*>(mNode->GetController(0))->getLastApplicationTime(), 2.0, 1e-9)
        << "the step stopped at the end of the range";

    a->stop();
    EXPECT_EQ(a->state(), oxAnimationInterface::AS_STOPPED);
    EXPECT_EQ(a->currentFrame(), 0u);
}

TEST_F(AnimationPlayback, SeekingAStoppedAnimationPassesThroughPlaying)
{
    oxAnimation* a = animate(mNode.get());
    a->gotoFrame(40);
    // Seeking from the stopped state sends the start pair and then the pause pair, with no frame
    // notice in between.
    EXPECT_EQ(mJournal.take(), (States{"state 0", "state 1", "state 2", "state 3"}));
    EXPECT_EQ(a->currentFrame(), 40u);
    EXPECT_EQ(a->state(), oxAnimationInterface::AS_PAUSED);
    // Frame 40 at 25 frames per second is 1.6 seconds, so the seek has already applied the
    // controller without waiting for an update.
    EXPECT_NEAR(static_cast<oxKeyframeController*>(mNode->GetController(0))->getLastApplicationTime(), 1.6, 1e-6);

    a->gotoTime(0);
    EXPECT_EQ(a->state(), oxAnimationInterface::AS_STOPPED) << "the first frame is the stopped place";
}

TEST_F(AnimationPlayback, ReversedPlayCountsDownAndSpeedScales)
{
    oxAnimation* a = animate(mNode.get());
    // Set before play(), because the direction decides which end the animation starts from.
    a->setReversed(true);
    a->play();
    EXPECT_EQ(a->currentFrame(), 100u) << "starts at the last frame";
    // 1010 ms is 25.25 frames, and 100 - 25.25 = 74.75.
    frame(1010);
    EXPECT_EQ(a->currentFrame(), 74u) << "74.75 rounds down";

    oxPointer<oxNode> other = new oxNode;
    attachTimed(other.get(), 4.0);
    oxAnimation* fast = animate(other.get());
    fast->setSpeed(2.0f);
    EXPECT_EQ(fast->speed(), 2.0f);
    fast->play();
    // Doubled speed turns 500 ms into 1.0 second of animation, hence frame 25.
    frame(500);
    EXPECT_EQ(fast->currentFrame(), 25u);
}

TEST_F(AnimationPlayback, StatisticsNameTheAnimationsThatApplied)
{
    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    // With the controller from SetUp the node now carries three, the number shown in the
    // statistics text.
    attachTimed(mNode.get(), 2.0);
    attachTimed(mNode.get(), 1.0);
    oxPointer<oxNode> idle = new oxNode;
    idle->SetName("idle");
    attachTimed(idle.get(), 1.0);
    // This animation exists but is not played, so it must be missing from both the count and the
    // list of names.
    animate(idle.get());
    animate(mNode.get())->play();
    frame(100);
    const std::string stats = mManager.getStats();
    // The measured time differs from run to run, so only the text before it and after it is
    // compared. Finding the prefix at position 0 means the text starts with it.
    EXPECT_EQ(stats.rfind("Update 1 animations in ", 0), 0u) << stats;
    const std::string tail = "ms(arm [Anim:3],)";
    // Checked first because the unsigned subtraction below would wrap around if the text were
    // shorter than the tail.
    ASSERT_GE(stats.size(), tail.size());
    EXPECT_EQ(stats.substr(stats.size() - tail.size()), tail) << stats;

    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::NONE);
    frame(100);
    EXPECT_EQ(mManager.getStats(), stats) << "left as it was without statistics";
}

TEST_F(AnimationPlayback, ManagerOwnsOneAnimationPerSpatial)
{
    oxAnimationInterface* a = mManager.getOrCreateAnimation(mNode.get());
    EXPECT_EQ(mManager.getOrCreateAnimation(mNode.get()), a);
    EXPECT_EQ(mManager.getAnimation(nullptr), nullptr);
    // The vector starts with three null entries to show that the call replaces the old contents
    // instead of appending to them.
    std::vector<oxAnimationInterface*> all{nullptr, nullptr, nullptr};
    mManager.getAllAnimations(all);
    EXPECT_EQ(all, std::vector<oxAnimationInterface*>{a});
    test::oxTestAnimationJournal stranger;
    EXPECT_FALSE(mManager.removeListener(&stranger));

    a->play();
    mJournal.take();
    // Destroying an animation that is playing stops it first, so the listener still receives the
    // stop pair.
    mManager.destroyAnimation(mNode.get());
    EXPECT_EQ(mJournal.take(), (States{"state 4", "state 5"}));
    EXPECT_EQ(mManager.getAnimation(mNode.get()), nullptr);
    // A second call for the same spatial finds no animation and must be harmless.
    mManager.destroyAnimation(mNode.get());
    EXPECT_TRUE(mManager.removeListener(&mJournal));

    // The animation is gone, yet the answer is true: it depends on the controllers attached to the
    // spatial, which destroyAnimation leaves in place.
    EXPECT_TRUE(oxAnimationManager::hasAnimation(mNode.get()));
    oxNode* child = new oxNode;
    mNode->attachChild(child);
    EXPECT_TRUE(oxAnimationManager::hasAnimationPlaying(child)) << "through its parent";
    // An inactive controller no longer counts as playing, and the child has none of its own.
    static_cast<oxController*>(mNode->GetController(0))->active = false;
    EXPECT_FALSE(oxAnimationManager::hasAnimationPlaying(child));
    child->AttachController(new test::oxFakeController);
    EXPECT_TRUE(oxAnimationManager::hasAnimation(child)) << "the answer of the spatial nearest the root";
}

namespace {

class AnimationFiles : public AnimationPlayback {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the manager, journal and node have to be set
        // up by this explicit call.
        AnimationPlayback::SetUp();
        oxIoManager::createInstance();
        oxIoManager::edit().editMeshManager().registerDriver(&mDriver, true);
    }
    void TearDown() override
    {
        // The driver is a member of the fixture and was registered by address, so it is taken out
        // while the instance still exists.
        oxIoManager::edit().editMeshManager().unregisterDriver(&mDriver);
        oxIoManager::destroyInstance();
    }
    // The file's top node with one first child.
    oxNode* fileWith(oxSpatial* first)
    {
        oxNode* top = new oxNode;
        top->attachChild(first);
        mDriver.objectsToReturn = {top};
        return top;
    }

    test::oxTestMeshDriver mDriver{{"anim"}, {}};
};

} // namespace

TEST_F(AnimationFiles, RootChildGivesItsControllersToTheAnimatedSpatial)
{
    oxNode* root = new oxNode;
    // The name matters: the controllers of a first child called "root" go to the animated spatial
    // itself, although that one is called "arm".
    root->SetName("root");
    attachTimed(root, 2.0);
    attachTimed(root, 6.0);
    fileWith(root);
    oxAnimation* a = animate(mNode.get());
    ASSERT_TRUE(a->loadAnimationFromFile("walk.anim"));
    // Two and not three, since the controller from SetUp is replaced.
    ASSERT_EQ(mNode->GetControllerQuantity(), 2);
    EXPECT_EQ(static_cast<oxController*>(mNode->GetController(1))->maxTime, 6.0);
    EXPECT_NE(mNode->GetController(0), root->GetController(0)) << "clones";
    EXPECT_EQ(mNode->GetController(0)->GetObject(), mNode.get());
    // The longer of the loaded controllers counts: 6.0 * 25 = 150.
    EXPECT_EQ(a->frameCount(), 150u);
    EXPECT_EQ(a->getNbSpatialControlled(), 2);
}

TEST_F(AnimationFiles, ChildrenMatchByNameInclusionOncePerLoad)
{
    oxNode* own1 = new oxNode;
    // Both children contain "Arm" in their names, so either could match the file's node. The first
    // one takes the controller.
    own1->SetName("Arm_1");
    oxNode* own2 = new oxNode;
    own2->SetName("Arm_2");
    mNode->attachChild(own1);
    mNode->attachChild(own2);
    attachTimed(own2, 9.0);

    oxNode* top = new oxNode;
    top->SetName("Top");
    oxNode* arm = new oxNode;
    arm->SetName("Arm");
    attachTimed(arm, 3.0);
    top->attachChild(arm);
    fileWith(top);

    oxAnimation* a = animate(mNode.get());
    ASSERT_TRUE(a->loadAnimationFromFile("arm.anim"));
    EXPECT_EQ(mNode->GetControllerQuantity(), 0) << "the subtree lost its controllers";
    ASSERT_EQ(own1->GetControllerQuantity(), 1);
    EXPECT_EQ(static_cast<oxController*>(own1->GetController(0))->maxTime, 3.0);
    // The old 9.0 second controller was removed with the rest of the subtree's, and the file's
    // single match is already used up.
    EXPECT_EQ(own2->GetControllerQuantity(), 0);
    EXPECT_EQ(a->frameCount(), 75u);
}

TEST_F(AnimationFiles, RefusedFilesLeaveTheAnimationAsItWas)
{
    oxAnimation* a = animate(mNode.get());
    oxController* before = mNode->GetController(0);
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"load fails", [this] { mDriver.loadResult = false; }},
        {"not a node", [this] { mDriver.objectsToReturn = {new test::oxFakeController}; }},
        {"no children", [this] { mDriver.objectsToReturn = {new oxNode}; }},
        {"first child not a node",
         [this] {
             // The leaf carries the name that would otherwise be accepted, so the refusal can only
             // come from its type.
             test::oxTestLeaf* leaf = new test::oxTestLeaf;
             leaf->SetName("root");
             fileWith(leaf);
         }},
    };
    for (const Row& row : rows) {
        // The first row leaves this false. Without the reset the later rows would fail at loading
        // and not reach their own case.
        mDriver.loadResult = true;
        row.arrange();
        EXPECT_FALSE(a->loadAnimationFromFile("bad.anim")) << "case " << row.name;
        ASSERT_EQ(mNode->GetControllerQuantity(), 1) << "case " << row.name;
        // Comparing pointers shows that the controller was kept, not removed and replaced by an
        // equal one.
        EXPECT_EQ(mNode->GetController(0), before) << "case " << row.name;
        EXPECT_EQ(a->frameCount(), 100u) << "case " << row.name;
        EXPECT_EQ(a->getAction().getController(0), before) << "case " << row.name;
    }
}

namespace {

// A single named triangle, a geometry whose name can compete with those of nodes.
class FileMatchMesh : public oxGeometry {
public:
    explicit FileMatchMesh(const char* name)
        : oxGeometry(test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, test::oxTestMeshLayout{}),
                     test::makeTestIndices({0, 1, 2}), false, -2)
    {
        SetName(name);
    }
};

} // namespace

// A geometry stands for its parent's shape only when it is the only child;
// among siblings it would take a node's controllers by a name it shares.
TEST_F(AnimationFiles, GeometriesAmongSiblingsAreNeverMatched)
{
    for (bool withSibling : {true, false}) {
        oxPointer<oxNode> owner = new oxNode;
        FileMatchMesh* mesh = new FileMatchMesh("Arm_mesh");
        // Attached before the sibling, so a match by name alone would reach the mesh first.
        owner->attachChild(mesh);
        oxNode* sibling = nullptr;
        if (withSibling) {
            sibling = new oxNode;
            sibling->SetName("Arm_1");
            owner->attachChild(sibling);
        }
        oxNode* top = new oxNode;
        top->SetName("Top");
        oxNode* arm = new oxNode;
        arm->SetName("Arm");
        attachTimed(arm, 3.0);
        top->attachChild(arm);
        fileWith(top);

        oxAnimation* a = animate(owner.get());
        ASSERT_TRUE(a->loadAnimationFromFile("arm.anim")) << "sibling " << withSibling;
        EXPECT_EQ(mesh->GetControllerQuantity(), withSibling ? 0 : 1) << "sibling " << withSibling;
        if (sibling) {
            EXPECT_EQ(sibling->GetControllerQuantity(), 1);
        }
        // The owner is released at the end of each pass, so its animation is removed from the
        // manager before that.
        mManager.destroyAnimation(owner.get());
    }
}
