/*
 * Runs frames of a threaded pass pipeline on its worker and checks from the test thread what draw,
 * stop and destruction do to them. addGate puts a GatePass into an activated configuration; the
 * gate counts the runs that got through and can hold the worker inside run, which gives a test a
 * frame that is still in progress. waitFinished polls for the end of a frame, while the gate's
 * state is shared between both threads under its mutex.
 */
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxGenericThreadedPassPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ox;

namespace threadedtest {

// A pass that counts its runs and can be held inside run until released.
class GatePass : public oxGenericPass {
public:
    GatePass() : oxGenericPass("gate") {}
    void setCurrentContext(oxGenericRenderingContext*) override {}
    void run() override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mInside = true;
        mChanged.notify_all();
        // wait gives up mMutex while blocked, so open() can get in, and the predicate lets a gate
        // that is already open through without waiting.
        mChanged.wait(lock, [this] { return mOpen; });
        // Counted after the gate, so runs() leaves out a frame that is still held.
        ++mRuns;
    }
    void waitInside()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mInside; });
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = false;
        // Reset here so that waitInside() waits for the next run instead of returning for an
        // earlier one; close() therefore has to come before the draw.
        mInside = false;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    int runs()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRuns;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mInside = false;
    bool mOpen = true;
    int mRuns = 0;
};

} // namespace threadedtest

using namespace threadedtest;

namespace {

// Returns false after 30 seconds, so that the polling itself cannot last forever when a frame does
// not end.
bool waitFinished(oxGenericThreadedPassPipeline& pipeline)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pipeline.isPipelineFinished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

GatePass* addGate(oxGenericThreadedPassPipeline& pipeline)
{
    auto* gate = new GatePass;
    oxGenericPassPipeline::Configuration configuration("standard");
    configuration.pushPass(gate);
    EXPECT_TRUE(pipeline.addConfiguration(configuration, false));
    EXPECT_TRUE(pipeline.activateConfiguration("standard", true));
    return gate;
}

} // namespace

TEST(ThreadedPassPipeline, FramesRunOnTheWorkerOneDrawAtATime)
{
    oxGenericThreadedPassPipeline pipeline;
    EXPECT_TRUE(pipeline.isPipelineFinished());
    GatePass* gate = addGate(pipeline);
    oxGenericRenderingContext context;
    for (int frame = 1; frame <= 3; ++frame) {
        // Each draw waits for the frame before it to finish, which makes the run count after frame
        // 2 exactly 2.
        pipeline.draw(&context, true);
        ASSERT_TRUE(waitFinished(pipeline));
        EXPECT_EQ(gate->runs(), frame);
        EXPECT_GE(pipeline.getElapsedTime(), 0.0f);
    }
    EXPECT_EQ(context.mConfigurationName, "standard");
    pipeline.stop();
    EXPECT_EQ(gate->runs(), 3) << "no frame without a draw";
}

TEST(ThreadedPassPipeline, EmptyPipelineStillFinishesItsFrame)
{
    oxGenericThreadedPassPipeline pipeline;
    pipeline.draw(nullptr, false);
    ASSERT_TRUE(waitFinished(pipeline));
    pipeline.stop();
}

TEST(ThreadedPassPipeline, StopLetsTheFrameInProgressFinish)
{
    oxGenericThreadedPassPipeline pipeline;
    GatePass* gate = addGate(pipeline);
    gate->close();
    pipeline.draw(nullptr, true);
    gate->waitInside();
    EXPECT_FALSE(pipeline.isPipelineFinished());
    // Another thread has to open the gate, because stop() is expected to block until the held
    // frame is through. The 20 ms make it likely that stop() is already waiting, but the checks
    // hold in either order.
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate->open();
    });
    pipeline.stop();
    opener.join();
    EXPECT_EQ(gate->runs(), 1);
    EXPECT_TRUE(pipeline.isPipelineFinished());
}

TEST(ThreadedPassPipeline, DrawAfterStopDoesNotLeaveTheOwnerWaiting)
{
    oxGenericThreadedPassPipeline pipeline;
    GatePass* gate = addGate(pipeline);
    pipeline.draw(nullptr, true);
    ASSERT_TRUE(waitFinished(pipeline));
    pipeline.stop();
    pipeline.draw(nullptr, true);
    EXPECT_TRUE(pipeline.isPipelineFinished());
    EXPECT_EQ(gate->runs(), 1) << "a stopped pipeline draws nothing";
    pipeline.stop();
}

TEST(ThreadedPassPipeline, DestroyingWithoutStopJoinsTheWorker)
{
    auto pipeline = std::make_unique<oxGenericThreadedPassPipeline>();
    addGate(*pipeline);
    pipeline->draw(nullptr, true);
    ASSERT_TRUE(waitFinished(*pipeline));
    pipeline.reset();

    // This pipeline is destroyed without any draw, so its worker has had no frame to run.
    auto never = std::make_unique<oxGenericThreadedPassPipeline>();
    never.reset();
}
