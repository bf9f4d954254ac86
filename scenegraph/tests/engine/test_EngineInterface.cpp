#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ox;
using namespace ox::test;

namespace {

class EngineInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureSceneTestFactories();
        mScene = new oxScene;
        mEngine.setScene(mScene.get());
        mEngine.setView(&mView);
    }

    // One application tick followed by the view's paint when it was asked to.
    void tick(bool consume)
    {
        const int redraws = mView.mRedraws;
        mEngine.updateEngine();
        if (consume && mView.mRedraws > redraws)
            mEngine.restorePreviousFrame();
    }

    float aspect() const
    {
        float fov = 0, ratio = 0, dMin = 0, dMax = 0;
        EXPECT_TRUE(mEngine.getCamera()->GetFrustum(fov, ratio, dMin, dMax));
        return ratio;
    }

    oxPointer<oxScene> mScene;
    oxTestEngine mEngine;
    oxTestView mView;
};

} // namespace

TEST_F(EngineInterface, KernelSettingComputesExactlyTwoFramesAfterAChange)
{
    mEngine.setNbDrawAfterLastChange(2);
    mEngine.setComputeFrameOnlyIfPreviousWasConsumed(true);
    for (int i = 0; i < 6; ++i)
        tick(true);
    EXPECT_EQ(mEngine.mDraws, 2) << "the first frames after creation";
    EXPECT_TRUE(mView.mRedraws >= 2);

    mEngine.requestRedraw();
    for (int i = 0; i < 10; ++i)
        tick(true);
    EXPECT_EQ(mEngine.mDraws, 4);

    // A dirty scene after the controllers counts as a change.
    mScene->setDirtyUp(SF_MATERIAL);
    for (int i = 0; i < 10; ++i)
        tick(true);
    EXPECT_EQ(mEngine.mDraws, 6);
}

TEST_F(EngineInterface, UnconsumedFrameBlocksTheNextUnlessAllowed)
{
    mEngine.setNbDrawAfterLastChange(2);
    for (int i = 0; i < 5; ++i)
        tick(false);
    EXPECT_EQ(mEngine.mDraws, 1) << "the view never showed the first frame";

    oxTestEngine free;
    oxPointer<oxScene> scene = new oxScene;
    free.setScene(scene.get());
    free.setNbDrawAfterLastChange(2);
    free.setComputeFrameOnlyIfPreviousWasConsumed(false);
    free.updateEngine();
    free.updateEngine();
    EXPECT_EQ(free.mDraws, 2) << "two frames on consecutive ticks";
    free.updateEngine();
    EXPECT_EQ(free.mDraws, 2);
}

TEST_F(EngineInterface, NegativeLimitDrawsOnEveryConsumedTick)
{
    for (int i = 0; i < 4; ++i)
        tick(true);
    EXPECT_EQ(mEngine.mDraws, 4);
}

TEST_F(EngineInterface, NoSceneNoTickAndNotReadyNoFrame)
{
    oxTestEngine empty;
    oxTestView view;
    empty.setView(&view);
    empty.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    empty.updateEngine();
    EXPECT_EQ(empty.mDraws, 0);
    EXPECT_EQ(view.mRedraws, 0);
    EXPECT_EQ(view.mMakeCurrent, 0);

    mEngine.mReady = false;
    tick(true);
    EXPECT_EQ(mEngine.mDraws, 0);
}

TEST_F(EngineInterface, StatisticsForceAFrameAndARedrawOnEveryTick)
{
    mEngine.setNbDrawAfterLastChange(2);
    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    for (int i = 0; i < 4; ++i)
        tick(false);
    EXPECT_EQ(mEngine.mDraws, 4);
    EXPECT_EQ(mView.mRedraws, 4);
    // Level 1 reports only the whole update.
    const std::list<std::string>& lines = mEngine.getStatCollector()->getMeasureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().rfind("Update scene run in ", 0), 0u) << lines.front();
}

TEST_F(EngineInterface, DetailedStatisticsNameEachControllerAndMarkDisabledOnes)
{
    oxTestController on("on"), off("off");
    off.setControllerEnabled(false);
    mEngine.installController(&on);
    mEngine.installController(&off);
    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::DETAILED);
    tick(false);
    std::vector<std::string> lines(mEngine.getStatCollector()->getMeasureLines().begin(),
                                   mEngine.getStatCollector()->getMeasureLines().end());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind(" #Controller: ", 0), 0u);
    EXPECT_NE(lines[0].find("ox::test::oxTestController -> "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], " #Controller:            ox::test::oxTestController -> disabled");
    EXPECT_NE(lines[2].find("Engine scene private update -> "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("Update scene run in ", 0), 0u);
}

TEST_F(EngineInterface, ControllersRunInPriorityOrderAndDisabledOnesAreSkipped)
{
    std::vector<std::string> journal;
    oxTestController late("late", &journal, 5), early("early", &journal, -1), off("off", &journal, 0);
    off.setControllerEnabled(false);
    mEngine.installController(&late);
    mEngine.installController(&early);
    mEngine.installController(&off);
    mEngine.installController(&early);
    ASSERT_EQ(mEngine.getControllers().size(), 3u);
    tick(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"early:update", "late:update", "early:beforeDraw", "late:beforeDraw"}));

    journal.clear();
    mEngine.clearControllers();
    EXPECT_EQ(journal.size(), 3u) << "disabled controllers are cleared too";
    EXPECT_EQ(mEngine.getControllers().size(), 3u);
    mEngine.removeController(&early);
    mEngine.removeController(&early);
    ASSERT_EQ(mEngine.getControllers().size(), 2u);
    EXPECT_EQ(mEngine.getControllers()[0], &off);
}

TEST_F(EngineInterface, FrameCallOrderAndFailedPreDraw)
{
    mEngine.mNeedOpenGL = true;
    tick(true);
    EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{"store", "preDraw", "draw", "post", "restore"}));
    EXPECT_EQ(mScene->getDirtinessFlags(), 0u) << "the drawn scene is clean";

    mEngine.mCalls.clear();
    mEngine.mPreDrawResult = false;
    mEngine.requestRedraw();
    tick(true);
    EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{"store", "preDraw", "restore"}));
    EXPECT_EQ(mEngine.mDraws, 1);
}

TEST_F(EngineInterface, RecyclingBecomesTrueAfterAQuarterSecondWithoutFrames)
{
    mEngine.setNbDrawAfterLastChange(1);
    tick(true);
    tick(true);
    EXPECT_FALSE(mEngine.isRecyclingLastDraw());
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    EXPECT_TRUE(mEngine.isRecyclingLastDraw());
    mEngine.requestRedraw();
    tick(true);
    EXPECT_FALSE(mEngine.isRecyclingLastDraw());
}

TEST_F(EngineInterface, RenderingModesFollowThePipeline)
{
    std::vector<std::string> journal;
    oxTestController controller("c", &journal);
    mEngine.installController(&controller);
    oxGenericPassPipeline* pipeline = mEngine.getPipeline();
    ASSERT_TRUE(pipeline->addConfiguration(oxGenericPassPipeline::Configuration("standard", ""), false));
    ASSERT_TRUE(pipeline->addConfiguration(oxGenericPassPipeline::Configuration("hidden", "Hidden lines"), false));
    mEngine.updateRenderingModes();
    ASSERT_EQ(mEngine.getRenderingModeList().size(), 2u);
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "standard");
    EXPECT_EQ(mEngine.getRenderingModeList()[0].getDescription(), "No description");

    testing::internal::CaptureStderr();
    mEngine.addRenderingMode(RenderingMode("hidden"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error there is already a Rendering mode with this name\n");

    mScene->Clean_Flags();
    EXPECT_FALSE(mEngine.setRenderingMode("unknown"));
    EXPECT_EQ(mScene->getDirtinessFlags() & SF_WORLD_BOUND, uint32_t(SF_WORLD_BOUND));
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "standard");

    mEngine.setNextRenderingMode();
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "hidden");
    EXPECT_EQ(pipeline->getActiveConfiguration(), "hidden");
    EXPECT_EQ(journal, std::vector<std::string>{"c:newPipeline"});
    mEngine.setNextRenderingMode();
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "standard") << "wraps to the first";
}

TEST_F(EngineInterface, CameraAspectFollowsTheViewport)
{
    oxPointer<oxCameraNode> node = new oxCameraNode(new oxCamera);
    mEngine.setCameraNode(node.get());
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(400, 100));
    EXPECT_FLOAT_EQ(aspect(), 4.0f);
    EXPECT_NE(node->getDirtinessFlags() & SF_CAMERA, 0u);
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(0, 100));
    EXPECT_FLOAT_EQ(aspect(), 1.0f);
    mEngine.setCameraNode(nullptr);
}

TEST_F(EngineInterface, PickingAndScreenshotAreUnavailableInTheBase)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(mEngine.getPickedItem(1, 2, nullptr, false, false, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hardware screen picking is not available in oxEngineInterface\n");
    oxImage* image = nullptr;
    EXPECT_FALSE(mView.screenShot(image)) << "no engine attached";
    mView.setEngine(&mEngine);
    EXPECT_FALSE(mView.screenShot(image));
}

TEST(EngineHardwareRenderer, OnlyTheInstallingEngineReleasesTheRenderer)
{
    auto* first = reinterpret_cast<oxHardwareRendererInterface*>(0x1000);
    auto* second = reinterpret_cast<oxHardwareRendererInterface*>(0x2000);
    {
        oxTestEngine a;
        {
            oxTestEngine b;
            a.installHardwareRenderer(first);
            b.installHardwareRenderer(second);
        }
        EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), nullptr) << "b released its own renderer";
        a.installHardwareRenderer(first);
        {
            oxTestEngine bystander;
        }
        EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), first) << "an engine that installed none keeps it";
    }
    EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), nullptr);
}
