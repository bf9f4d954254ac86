#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxTimer.h"
#include "system/oxWaitCondition.h"

namespace ox {

// A pipeline whose frames run on a worker thread: draw hands the frame over
// and returns; the owner polls isPipelineFinished. The owner calls draw only
// once the previous frame is finished and leaves configurations and passes
// alone while a frame runs.
class OX_SCENEGRAPH_API oxGenericThreadedPassPipeline : public oxGenericPassPipeline, public oxThread {
public:
    oxGenericThreadedPassPipeline();
    // Stops the worker when the owner has not.
    ~oxGenericThreadedPassPipeline() override;

    // After stop, a draw draws nothing and reports the frame finished at once.
    void draw(oxGenericRenderingContext* context, bool drawFlag) override;
    bool isPipelineFinished();
    // Milliseconds of the last frame; read after isPipelineFinished was true.
    float getElapsedTime() const { return mElapsedTime; }
    // Lets the frame in progress finish, then joins the worker.
    void stop();

protected:
    void run() override;

private:
    void drawFrame();

    oxMutex mMutex;
    oxWaitCondition mWakeCondition;
    oxGenericRenderingContext* mDrawContext = nullptr;
    float mElapsedTime = 0.0f;
    oxHighResTimer mFrameTimer;
    bool mRunning = true;
    bool mFinished = true;
    bool mDrawFlag = false;
    // A frame was asked for and not yet taken: wake-ups without it are
    // spurious and run nothing.
    bool mFrameRequested = false;
    bool mStopped = false;
};

} // namespace ox
