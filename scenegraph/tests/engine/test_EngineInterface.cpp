/*
 * Checks the engine's update loop and the services around it: when a tick draws a frame, which
 * area the view is asked to repaint, the order of controller and drawing calls, statistics, the
 * release of idle resources, rendering modes, renderer ownership and screenshots. Most tests
 * repeat a tick: updateEngine may draw and ask the view for a redraw, and restorePreviousFrame
 * then plays the view's paint, which marks the frame as shown. Test doubles count draws and
 * redraws or write to a journal, so that order and number can be compared exactly. A few tests
 * sleep for just over a quarter of a second, because the engine measures stillness in real time.
 */
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestHardwareRenderer.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
        // The redraw counter is compared before and after the update, so the paint happens only if
        // this very tick asked for one. With consume false the frame stays unshown, which can hold
        // back the next one.
        const int redraws = mView.mRedraws;
        mEngine.updateEngine();
        if (consume && mView.mRedraws > redraws)
            mEngine.restorePreviousFrame();
    }

    float aspect() const
    {
        float fov = 0, ratio = 0, dMin = 0, dMax = 0;
        // GetFrustum reports whether the frustum can be expressed as angle and aspect at all.
        // EXPECT is used since ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(mEngine.getCamera()->GetFrustum(fov, ratio, dMin, dMax));
        return ratio;
    }

    // Members are destroyed in reverse order: the view goes first, then the engine, and the scene
    // last.
    oxPointer<oxScene> mScene;
    oxTestEngine mEngine;
    oxTestView mView;
};

} // namespace

TEST_F(EngineInterface, KernelSettingComputesExactlyTwoFramesAfterAChange)
{
    mEngine.setNbDrawAfterLastChange(2);
    mEngine.setComputeFrameOnlyIfPreviousWasConsumed(true);
    // Six ticks are more than the limit of two, so the later ones must draw nothing.
    for (int i = 0; i < 6; ++i)
        tick(true);
    EXPECT_EQ(mEngine.mDraws, 2) << "the first frames after creation";
    EXPECT_TRUE(mView.mRedraws >= 2);

    // A request starts the count again: two more frames in ten ticks, bringing the total to 4.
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

// A highlight-only frame is allowed only if no full frame is due for another reason; otherwise the
// request is served by the full frame. Each row sets up one such reason, or none.
TEST_F(EngineInterface, AHighlightRequestDrawsAFrameMarkedHighlightOnlyWhenNothingElseAsks)
{
    mEngine.setNbDrawAfterLastChange(2);
    mEngine.setComputeFrameOnlyIfPreviousWasConsumed(true);
    std::vector<bool> marks;
    // The mark is read while drawing, as it is already reset when the tick returns.
    mEngine.mOnDraw = [&] { marks.push_back(mEngine.getRenderingContext()->mHighlightOnly); };
    struct Row {
        const char* name;
        std::function<void()> before;
        bool highlightOnly;
    };
    const std::vector<Row> rows = {
        {"at rest", [] {}, true},
        {"with a redraw request", [&] { mEngine.requestRedraw(); }, false},
        {"with a dirty scene", [&] { mScene->setDirtyUp(SF_MATERIAL); }, false},
        // The second of the two frames after a change is still due.
        {"after a change", [&] {
             // This tick draws the first of the two frames. The second is still owed when the
             // highlight request arrives, so it has to be a full one.
             mEngine.requestRedraw();
             tick(true);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lets the frames still owed by the previous row run out; with a limit of two, four ticks
        // are enough.
        for (int i = 0; i < 4; ++i)
            tick(true);
        row.before();
        // Cleared after before(), because the last row draws a frame of its own in there.
        marks.clear();
        mEngine.requestHighlightRedraw();
        tick(true);
        ASSERT_EQ(marks.size(), 1u) << "one frame for the request";
        EXPECT_EQ(marks.front(), row.highlightOnly);
        EXPECT_FALSE(mEngine.getRenderingContext()->mHighlightOnly) << "for that frame only";
        EXPECT_FALSE(mEngine.isHighlightRedrawRequested());
    }
    // A frame the view has not shown yet holds the request back.
    for (int i = 0; i < 4; ++i)
        tick(true);
    marks.clear();
    mEngine.requestRedraw();
    // Draws a frame that the view does not paint. The next tick may then not draw, so there is one
    // mark and the request stays pending.
    tick(false);
    mEngine.requestHighlightRedraw();
    tick(false);
    EXPECT_EQ(marks.size(), 1u);
    EXPECT_TRUE(mEngine.isHighlightRedrawRequested());
}

TEST_F(EngineInterface, TheViewIsAskedToShowOnlyTheAreaTheFramesSinceItsLastPaintChanged)
{
    using Area = oxGenericRenderingContext::Area;
    // With no limit and no wait for the view, each tick draws, so several unshown frames can pile
    // up within a row.
    mEngine.setNbDrawAfterLastChange(-1);
    mEngine.setComputeFrameOnlyIfPreviousWasConsumed(false);
    // A default, empty area stands for the whole view.
    const Area whole;
    // This covers x 10 to 40 and y 20 to 60, and b covers x 50 to 60 and y 5 to 15. Their union is
    // x 10 to 60 and y 5 to 60, that is {10, 5, 50, 55}.
    const Area a{10, 20, 30, 40};
    const Area b{50, 5, 10, 10};
    struct Row {
        const char* name;
        std::vector<Area> frames; // drawn one a tick, the view painting none
        Area asked;               // the last redraw asked for
    };
    const std::vector<Row> rows = {
        {"a whole frame", {whole}, whole},
        {"a part", {a}, a},
        {"two parts", {a, b}, {10, 5, 50, 55}},
        {"a part after a whole frame", {whole, a}, whole},
        {"a whole frame after a part", {a, whole}, whole},
    };
    Area next;
    // Captures next by reference, so each loop step chooses the area reported by the frame about
    // to be drawn.
    mEngine.mOnDraw = [&] { mEngine.editRenderingContext()->mChangedArea = next; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The view shows a frame first: what it showed is known.
        tick(true);
        for (const Area& frame : row.frames) {
            next = frame;
            // Cleared for each frame, so that what remains is the latest request. That request
            // must cover all frames since the last paint, not just the newest.
            mView.mAreas.clear();
            tick(false);
            ASSERT_EQ(mView.mAreas.size(), 1u) << "one redraw a frame";
        }
        const Area& asked = mView.mAreas.back();
        EXPECT_EQ(asked.x, row.asked.x);
        EXPECT_EQ(asked.y, row.asked.y);
        EXPECT_EQ(asked.width, row.asked.width);
        EXPECT_EQ(asked.height, row.asked.height);
        // Paints the row's frames, so their areas do not leak into the next row.
        mEngine.restorePreviousFrame();
        // The frame that opens the next row is a whole one again.
        next = whole;
    }
    // Before the view has shown any frame, no part of it is known.
    oxTestEngine fresh;
    oxTestView view;
    fresh.setScene(mScene.get());
    fresh.setView(&view);
    fresh.mOnDraw = [&] { fresh.editRenderingContext()->mChangedArea = a; };
    // The frame reports only area a, yet the view holds no earlier picture around it, so the whole
    // view must be asked for.
    fresh.updateEngine();
    ASSERT_FALSE(view.mAreas.empty());
    EXPECT_TRUE(view.mAreas.back().isEmpty());
}

TEST_F(EngineInterface, UnconsumedFrameBlocksTheNextUnlessAllowed)
{
    // The setting that waits for the view is left as created; the single draw below shows that it
    // is on by default.
    mEngine.setNbDrawAfterLastChange(2);
    for (int i = 0; i < 5; ++i)
        tick(false);
    EXPECT_EQ(mEngine.mDraws, 1) << "the view never showed the first frame";

    oxTestEngine free;
    oxPointer<oxScene> scene = new oxScene;
    free.setScene(scene.get());
    free.setNbDrawAfterLastChange(2);
    // Without the wait, no paint is needed between frames, and only the limit of two stops the
    // third tick.
    free.setComputeFrameOnlyIfPreviousWasConsumed(false);
    free.updateEngine();
    free.updateEngine();
    EXPECT_EQ(free.mDraws, 2) << "two frames on consecutive ticks";
    free.updateEngine();
    EXPECT_EQ(free.mDraws, 2);
}

// The limit is left at its initial value, which puts no end to drawing: four shown frames give
// four draws.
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
    // Statistics normally force a frame on every tick. Switched on here, they show that a missing
    // scene stops the tick before that.
    empty.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    empty.updateEngine();
    EXPECT_EQ(empty.mDraws, 0);
    EXPECT_EQ(view.mRedraws, 0);
    EXPECT_EQ(view.mMakeCurrent, 0);

    // The scene is there this time, but an engine that is not ready still draws nothing.
    mEngine.mReady = false;
    tick(true);
    EXPECT_EQ(mEngine.mDraws, 0);
}

TEST_F(EngineInterface, StatisticsForceAFrameAndARedrawOnEveryTick)
{
    mEngine.setNbDrawAfterLastChange(2);
    mEngine.getStatCollector()->setInfoLevel(oxStatisticsCollector::BASIC);
    // Nothing is painted between ticks and the limit is two, so without statistics there would be
    // a single draw. Statistics override both the wait and the limit.
    for (int i = 0; i < 4; ++i)
        tick(false);
    EXPECT_EQ(mEngine.mDraws, 4);
    EXPECT_EQ(mView.mRedraws, 4);
    // Level 1 reports only the whole update.
    const std::list<std::string>& lines = mEngine.getStatCollector()->getMeasureLines();
    // One line after four ticks: the lines of one update do not add to those of the one before.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix. The measured time
    // that follows varies.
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
    // One line for each of the two controllers, then the scene's private update, then the total.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind(" #Controller: ", 0), 0u);
    EXPECT_NE(lines[0].find("ox::test::oxTestController -> "), std::string::npos) << lines[0];
    // A disabled controller has no time to report, so its line is fixed and can be compared whole,
    // including the padding before the class name.
    EXPECT_EQ(lines[1], " #Controller:            ox::test::oxTestController -> disabled");
    EXPECT_NE(lines[2].find("Engine scene private update -> "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("Update scene run in ", 0), 0u);
}

// Installing puts controllers in order of ascending priority, whatever the order of the calls:
// early (-1), off (0), late (5). A second install of early adds no entry.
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
    // All updates run before the first beforeDraw, and both rounds follow the same order.
    EXPECT_EQ(journal, (std::vector<std::string>{"early:update", "late:update", "early:beforeDraw", "late:beforeDraw"}));

    journal.clear();
    // clearControllers calls each controller but keeps the list; only removeController shortens
    // it.
    mEngine.clearControllers();
    EXPECT_EQ(journal.size(), 3u) << "disabled controllers are cleared too";
    EXPECT_EQ(mEngine.getControllers().size(), 3u);
    mEngine.removeController(&early);
    // Removing a controller that is already gone changes nothing.
    mEngine.removeController(&early);
    ASSERT_EQ(mEngine.getControllers().size(), 2u);
    EXPECT_EQ(mEngine.getControllers()[0], &off);
}

// Store and restore enclose the frame. If preDraw fails, draw and post are left out, but restore
// must still run to undo the store.
TEST_F(EngineInterface, FrameCallOrderAndFailedPreDraw)
{
    mEngine.mNeedOpenGL = true;
    tick(true);
    EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{"store", "preDraw", "draw", "post", "restore"}));
    // Drawing clears the flags. If they stayed set, the scene would count as changed on the next
    // tick and frames would never stop.
    EXPECT_EQ(mScene->getDirtinessFlags(), 0u) << "the drawn scene is clean";

    mEngine.mCalls.clear();
    mEngine.mPreDrawResult = false;
    mEngine.requestRedraw();
    tick(true);
    EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{"store", "preDraw", "restore"}));
    EXPECT_EQ(mEngine.mDraws, 1);
}

// With a limit of 1 the first tick draws and the second does not. Once a quarter of a second has
// passed since the last frame, the view counts as still, and the next tick releases its drawing
// resources.
TEST_F(EngineInterface, RecyclingBecomesTrueAfterAQuarterSecondWithoutFrames)
{
    mEngine.setNbDrawAfterLastChange(1);
    tick(true);
    tick(true);
    EXPECT_FALSE(mEngine.isRecyclingLastDraw());
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    EXPECT_TRUE(mEngine.isRecyclingLastDraw());
    // Counts exact matches, so only the plain release is included.
    const auto idleCalls = [this] { return std::count(mEngine.mCalls.begin(), mEngine.mCalls.end(), "idle"); };
    tick(true);
    // A second tick in the same rest must not release again.
    tick(true);
    EXPECT_EQ(idleCalls(), 1) << "the still view gives its drawing resources back once";
    mEngine.requestRedraw();
    tick(true);
    EXPECT_FALSE(mEngine.isRecyclingLastDraw());
    // The view has to rest anew after the frame; the release comes with the tick after the sleep,
    // not with this one.
    tick(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    tick(true);
    EXPECT_EQ(idleCalls(), 2) << "and again after the next frame";
}

TEST_F(EngineInterface, AReplacedSceneHasItsResourcesGivenBackAtTheNextRestOnce)
{
    mEngine.setNbDrawAfterLastChange(1);
    // Plays a full rest: the first tick draws what is owed, the second finds nothing to do, and
    // the one after the sleep performs the release.
    const auto rest = [this] {
        tick(true);
        tick(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
        tick(true);
    };
    // A release that includes the scene is logged as its own entry, so the two kinds are counted
    // apart.
    const auto count = [this](const char* call) { return std::count(mEngine.mCalls.begin(), mEngine.mCalls.end(), call); };
    rest();
    ASSERT_EQ(count("idle"), 1);
    // Asked while the view already rests: it gets a release of its own.
    mEngine.releaseSceneResourcesWhenStill();
    tick(true);
    EXPECT_EQ(count("idle+scene"), 1);
    // Asked while frames are drawn: at the rest that follows them.
    mEngine.requestRedraw();
    mEngine.releaseSceneResourcesWhenStill();
    // This tick draws the requested frame. The view is not still, so the scene release has to
    // wait.
    tick(true);
    EXPECT_EQ(count("idle+scene"), 1);
    rest();
    EXPECT_EQ(count("idle+scene"), 2);
    mEngine.requestRedraw();
    // With no new request, this rest gives a plain release again: idle rises to 2 and idle+scene
    // stays at 2.
    rest();
    EXPECT_EQ(count("idle+scene"), 2) << "once per request";
    EXPECT_EQ(count("idle"), 2);
}

// The pipeline's configurations are the source of the mode list. Changing the mode has to switch
// the pipeline's active configuration and tell the controllers.
TEST_F(EngineInterface, RenderingModesFollowThePipeline)
{
    std::vector<std::string> journal;
    oxTestController controller("c", &journal);
    mEngine.installController(&controller);
    oxGenericPassPipeline* pipeline = mEngine.getPipeline();
    ASSERT_TRUE(pipeline->addConfiguration(oxGenericPassPipeline::Configuration("standard", ""), false));
    ASSERT_TRUE(pipeline->addConfiguration(oxGenericPassPipeline::Configuration("hidden", "Hidden lines"), false));
    // Takes the configurations over as modes; the first one becomes the current mode.
    mEngine.updateRenderingModes();
    ASSERT_EQ(mEngine.getRenderingModeList().size(), 2u);
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "standard");
    EXPECT_EQ(mEngine.getRenderingModeList()[0].getDescription(), "No description");

    testing::internal::CaptureStderr();
    // The name is already taken, so the mode is refused with a message on standard error.
    mEngine.addRenderingMode(RenderingMode("hidden"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error there is already a Rendering mode with this name\n");

    // Cleared so that the flags below can come only from the failed change.
    mScene->Clean_Flags();
    EXPECT_FALSE(mEngine.setRenderingMode("unknown"));
    // Even an unknown name marks the scene. Masking and comparing with the full value demands
    // every bit of the flag, not just one.
    EXPECT_EQ(mScene->getDirtinessFlags() & SF_WORLD_BOUND, uint32_t(SF_WORLD_BOUND));
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "standard");

    mEngine.setNextRenderingMode();
    EXPECT_EQ(mEngine.getRenderingMode().getName(), "hidden");
    EXPECT_EQ(pipeline->getActiveConfiguration(), "hidden");
    // One entry only: neither loading the modes nor the failed change told the controller about a
    // new pipeline.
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
    // A viewport without width would give an aspect of 0, so 1 is used instead.
    mEngine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(0, 100));
    EXPECT_FLOAT_EQ(aspect(), 1.0f);
    // The node is held by a local pointer that ends before the fixture's engine, so it is detached
    // first.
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
    // The view now reaches an engine, but this one cannot take a picture, so the result is still
    // false.
    EXPECT_FALSE(mView.screenShot(image));
}

namespace {

// Notes its start, shut-down and deletion in a shared journal.
class JournalRenderer : public ox::test::oxTestHardwareRenderer {
public:
    // The journal is held by reference and written to even by the destructor, so it has to outlive
    // the renderer. The tests declare it before their engines for that reason.
    JournalRenderer(std::string name, std::vector<std::string>& journal) : mName(std::move(name)), mJournal(journal) {}
    ~JournalRenderer() override { mJournal.push_back(mName + ":deleted"); }
    void initializeHardwareRenderer() override { mJournal.push_back(mName + ":initialized"); }
    void finalizeHardwareRenderer() override { mJournal.push_back(mName + ":finalized"); }

private:
    std::string mName;
    std::vector<std::string>& mJournal;
};

// Hands out a copy of a fixed image, or fails.
class ShootingEngine : public oxTestEngine {
public:
    using oxEngineInterface::screenShot;
    // Overriding this overload would hide the one that takes a file name; the using declaration
    // above keeps it callable. On success the caller owns the new image.
    bool screenShot(oxImage*& image) override
    {
        // Counted before the check, so failed attempts are included.
        ++mShots;
        if (!mCanShoot)
            return false;
        auto* data = new unsigned char[2 * 2 * 4 + 4]();
        data[0] = 42;
        image = new oxImage(oxImage::IT_RGBA8888, 2, 2, data, "shot");
        return true;
    }
    bool mCanShoot = true;
    int mShots = 0;
};

// Records what it was asked to save.
class RecordingImageDriver : public oxCoreImageIODriver {
public:
    HandleRequestResult canLoad(const std::pair<oxIoDevice*, std::string>&, const oxVariantMapImpl&) const override
    {
        return CANNOT_HANDLE;
    }
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl&) const override
    {
        // Only png finds this driver, so any other extension stands for a format nobody can save.
        return extension == "png" ? PREFERRED : CANNOT_HANDLE;
    }
    bool loadImage(oxPointer<oxImage>&, const std::string&, const std::string&, oxImageFormatMode) const override
    {
        return false;
    }
    // The call is const, which is why the records are mutable. The first byte is noted to show
    // that the engine's own picture arrived.
    bool saveImage(const oxImage& image, const std::string& fileName) const override
    {
        mSaved.push_back(fileName);
        mFirstByte = image.GetData()[0];
        return mSucceeds;
    }
    bool mSucceeds = true;
    // Holds the name even when the save is told to fail, since it is recorded before the result is
    // returned.
    mutable std::vector<std::string> mSaved;
    mutable int mFirstByte = -1;
};

} // namespace

// The current renderer is shared by all engines, while each engine owns the one it installed.
// Installing, replacing and destroying must therefore act on the engine's own renderer and leave
// the others alone.
TEST(EngineHardwareRenderer, AnEngineFinalisesAndDeletesOnlyItsOwnRenderer)
{
    std::vector<std::string> journal;
    {
        oxTestEngine a;
        {
            oxTestEngine b;
            a.installHardwareRenderer(new JournalRenderer("first", journal));
            // Takes the place of "first" as current renderer, but a still owns that one. The
            // journal shows no entry for it until a installs another.
            b.installHardwareRenderer(new JournalRenderer("second", journal));
            oxRendererInterface::InitializeRenderer();
        }
        EXPECT_EQ(journal, (std::vector<std::string>{"second:initialized", "second:finalized", "second:deleted"}));
        EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), nullptr) << "b released its own renderer";
        journal.clear();
        a.installHardwareRenderer(new JournalRenderer("third", journal));
        // "first" was never initialized while current, yet its engine finalizes it before deleting
        // it.
        EXPECT_EQ(journal, (std::vector<std::string>{"first:finalized", "first:deleted"}))
            << "an engine that installs another renderer releases its previous one";
        journal.clear();
        {
            oxTestEngine bystander;
        }
        EXPECT_TRUE(journal.empty()) << "an engine that installed none leaves the renderer alone";
        ASSERT_NE(oxRendererInterface::GetHardwareRenderer(), nullptr);
        // Finalizes the current renderer without deleting it; a remains the owner and will
        // finalize it once more when it is destroyed.
        oxRendererInterface::FinalizeRenderer();
        EXPECT_EQ(journal, std::vector<std::string>{"third:finalized"});
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"third:finalized", "third:deleted"}));
    EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), nullptr);
    // With no renderer installed, both calls have to return without doing anything.
    oxRendererInterface::InitializeRenderer();
    oxRendererInterface::FinalizeRenderer();
}

// A renderer set directly belongs to no engine. When a ends, it releases its own, although that is
// no longer current, and leaves the stranger in place.
TEST(EngineHardwareRenderer, AReplacedRendererIsStillDeletedByItsEngine)
{
    std::vector<std::string> journal;
    auto* stranger = new JournalRenderer("stranger", journal);
    {
        oxTestEngine a;
        a.installHardwareRenderer(new JournalRenderer("own", journal));
        oxRendererInterface::SetHardwareRenderer(stranger);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"own:finalized", "own:deleted"}));
    EXPECT_EQ(oxRendererInterface::GetHardwareRenderer(), stranger);
    // The shared pointer is cleared before the delete so that it does not keep a dead address.
    oxRendererInterface::SetHardwareRenderer(nullptr);
    delete stranger;
}

class EngineScreenShotFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is a single shared instance and must exist before a driver can be registered
        // with it.
        oxIoManager::createInstance();
        oxIoManager::edit().editImageIOManager().registerDriver(&mDriver, true);
    }
    void TearDown() override
    {
        // Unregistered while the manager still exists. TearDown runs before the fixture's members
        // are destroyed, so the driver is still alive here too.
        oxIoManager::edit().editImageIOManager().unregisterDriver(&mDriver);
        oxIoManager::destroyInstance();
    }
    RecordingImageDriver mDriver;
    ShootingEngine mEngine;
    oxTestView mView;
};

// Saving takes three steps, and a failure in any one makes the result false: a driver for the
// extension, the picture and the driver's own save.
TEST_F(EngineScreenShotFile, SavesTheEngineImageByExtension)
{
    EXPECT_TRUE(mEngine.screenShot(std::string("shot.png")));
    EXPECT_EQ(mDriver.mSaved, std::vector<std::string>{"shot.png"});
    EXPECT_EQ(mDriver.mFirstByte, 42);

    EXPECT_FALSE(mEngine.screenShot(std::string("shot.bmp"))) << "no driver for the extension";
    mDriver.mSucceeds = false;
    EXPECT_FALSE(mEngine.screenShot(std::string("failed.png"))) << "a failed save is a failure";
    mDriver.mSucceeds = true;
    mEngine.mCanShoot = false;
    // Empties the record left by the earlier saves, so that it shows whether the driver is reached
    // without a picture.
    mDriver.mSaved.clear();
    EXPECT_FALSE(mEngine.screenShot(std::string("none.png")));
    EXPECT_TRUE(mDriver.mSaved.empty()) << "nothing to save";

    oxTestEngine base;
    EXPECT_FALSE(static_cast<oxEngineInterface&>(base).screenShot(std::string("base.png")));
    EXPECT_TRUE(mDriver.mSaved.empty()) << "the base has no screenshot";
}

// A view has no picture of its own and passes both forms of the call on to its engine; without
// one, both fail.
TEST_F(EngineScreenShotFile, ViewsReachTheEngineScreenshot)
{
    EXPECT_FALSE(mView.saveScreenShot("view.png")) << "no engine attached";
    oxImage* image = nullptr;
    EXPECT_FALSE(mView.screenShot(image));
    mView.setEngine(&mEngine);
    EXPECT_TRUE(mView.saveScreenShot("view.png"));
    EXPECT_EQ(mDriver.mSaved, std::vector<std::string>{"view.png"});
    ASSERT_TRUE(mView.screenShot(image));
    // The image was handed over to the caller, so it is put under a smart pointer that deletes it
    // at the end.
    const std::unique_ptr<oxImage> owned(image);
    EXPECT_EQ(owned->GetData()[0], 42);
}

// No manager instance is created here. The picture is still taken first, which the count of one
// shot shows, and the call fails only when it comes to saving.
TEST(EngineScreenShotWithoutIo, FailsWithoutTheIoManager)
{
    ShootingEngine engine;
    EXPECT_FALSE(engine.screenShot(std::string("shot.png")));
    EXPECT_EQ(engine.mShots, 1);
}
