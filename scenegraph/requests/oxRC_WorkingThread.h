#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/requests/oxRC_WorkingThreadContext.h"

#include "system/oxThread.h"

#include <memory>

namespace ox {

class oxRC_SchedulerThread;

// One of the resource controller's background threads: takes requests from
// the scheduler's pending queue one at a time and executes them. The flags
// and the condition belong to the scheduler and are shared by all workers,
// always read and written under the worker lock.
class OX_SCENEGRAPH_API oxRC_WorkingThread : public oxThread {
public:
    oxRC_WorkingThread(oxRC_SchedulerThread* scheduler, bool& workersStop, bool& workersEnabled, oxMutex& workerLock,
                       oxWaitCondition& workerCondition);
    ~oxRC_WorkingThread() override;

    // Read under the worker lock.
    bool isIdle() const { return mIdle; }
    // Only while the worker holds no request (the controller is paused).
    void clearContext() { mContext->clear(); }

protected:
    void run() override;

private:
    oxRC_SchedulerThread* mScheduler;
    std::unique_ptr<oxRC_WorkingThreadContext> mContext;
    oxMutex* mWorkerLock;
    oxWaitCondition* mWorkerCondition;
    bool* mWorkersStop;
    bool* mWorkersEnabled;
    bool mIdle = true;
};

} // namespace ox
