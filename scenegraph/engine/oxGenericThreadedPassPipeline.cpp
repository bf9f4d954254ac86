/*
 * Runs frames on a worker thread, with one mutex guarding the request and completion flags. The
 * draw method records a request and starts or wakes the worker; run takes the request, draws with
 * the mutex released, then publishes the elapsed time and completion. After stop has joined the
 * worker, draw only reports a finished frame.
 */
#include "scenegraph/engine/oxGenericThreadedPassPipeline.h"

#include "scenegraph/engine/oxGenericRenderingContext.h"

#include <mutex>

namespace ox {

oxGenericThreadedPassPipeline::oxGenericThreadedPassPipeline() = default;

oxGenericThreadedPassPipeline::~oxGenericThreadedPassPipeline()
{
    // The worker uses this object's members: it must be gone before they are.
    stop();
}

void oxGenericThreadedPassPipeline::draw(oxGenericRenderingContext* context, bool drawFlag)
{
    std::unique_lock<oxMutex> lock(mMutex);
    if (mStopped) {
        mFinished = true;
        return;
    }
    mDrawContext = context;
    mDrawFlag = drawFlag;
    mFinished = false;
    mFrameRequested = true;
    // The request is already recorded, so a new worker finds it on its first check. The lock is
    // released before the start because run begins by taking the same mutex.
    if (isFinished()) {
        lock.unlock();
        startThread();
        return;
    }
    mWakeCondition.wakeAll();
}

bool oxGenericThreadedPassPipeline::isPipelineFinished()
{
    std::lock_guard<oxMutex> lock(mMutex);
    return mFinished;
}

void oxGenericThreadedPassPipeline::stop()
{
    {
        // This scope ends before the join: the worker needs the mutex to leave its wait and see
        // mRunning false, so joining with it held would deadlock.
        std::lock_guard<oxMutex> lock(mMutex);
        mRunning = false;
        mStopped = true;
        mWakeCondition.wakeAll();
    }
    (void)waitThread(kInfinite);
    // A frame asked for but never started will not run: nobody must wait for it.
    std::lock_guard<oxMutex> lock(mMutex);
    mFinished = true;
    mFrameRequested = false;
}

void oxGenericThreadedPassPipeline::drawFrame()
{
    const Configuration* configuration = getConfiguration(getActiveConfiguration());
    if (!configuration)
        return;
    if (mDrawContext)
        mDrawContext->mConfigurationName = configuration->getName();
    if (!configuration->compiled)
        return;
    for (oxGenericPass* pass : configuration->passes) {
        if (!pass->isEnabled())
            continue;
        pass->setCurrentContext(mDrawContext);
        pass->begin(mDrawFlag);
        pass->run();
        pass->end(mDrawFlag, false, false);
    }
}

void oxGenericThreadedPassPipeline::run()
{
    std::unique_lock<oxMutex> lock(mMutex);
    while (mRunning) {
        if (!mFrameRequested) {
            (void)mWakeCondition.wait(&mMutex);
            continue;
        }
        // Taken before unlocking, so one request gives one frame. mRunning is tested again only
        // after the frame, which lets stop wait for its end.
        mFrameRequested = false;
        lock.unlock();
        mFrameTimer.clearTimer();
        mFrameTimer.start();
        drawFrame();
        mFrameTimer.stop();
        const float elapsed = float(mFrameTimer.getElapsedTimeInMilliSec());
        lock.lock();
        // Stored under the mutex together with mFinished, so an owner that has seen the frame
        // finished also sees its time.
        mElapsedTime = elapsed;
        mFinished = true;
    }
}

} // namespace ox
