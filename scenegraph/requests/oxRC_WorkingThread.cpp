/*
 * Runs a worker's loop: it takes a request from the scheduler, executes it with this worker's own
 * context, reports it finished, and sleeps on the shared condition when there is nothing to take.
 */
#include "scenegraph/requests/oxRC_WorkingThread.h"

#include "scenegraph/requests/oxRC_SchedulerThread.h"
#include "scenegraph/requests/oxRequestInterface.h"

namespace ox {

oxRC_WorkingThread::oxRC_WorkingThread(oxRC_SchedulerThread* scheduler, bool& workersStop, bool& workersEnabled,
                                       oxMutex& workerLock, oxWaitCondition& workerCondition)
    : mScheduler(scheduler),
      mContext(std::make_unique<oxRC_WorkingThreadContext>()),
      mWorkerLock(&workerLock),
      mWorkerCondition(&workerCondition),
      mWorkersStop(&workersStop),
      mWorkersEnabled(&workersEnabled)
{}

oxRC_WorkingThread::~oxRC_WorkingThread()
{
    // run() reads the context and the scheduler's flags: join before they go.
    waitThread();
}

void oxRC_WorkingThread::run()
{
    mWorkerLock->lock();
    mIdle = true;
    while (!*mWorkersStop) {
        if (!*mWorkersEnabled) {
            // A paused worker sleeps here and starts over if it wakes still disabled, so it asks
            // for no request before the flag is set again.
            if (!*mWorkersStop)
                mWorkerCondition->wait(mWorkerLock);
            if (!*mWorkersEnabled)
                continue;
        }
        if (*mWorkersStop)
            break;
        oxRequestInterface* request = mScheduler->nextRequest(*mWorkerLock, mIdle);
        if (request) {
            // nextRequest released the worker lock.
            request->execute(mContext.get());
            mScheduler->onRequestFinished(request);
            // The flag tests, the waits and the final unlock all expect the lock to be held;
            // looping without a wait asks for more work before sleeping.
            mWorkerLock->lock();
            mIdle = true;
            continue;
        }
        if (!*mWorkersStop)
            mWorkerCondition->wait(mWorkerLock);
    }
    mWorkerLock->unlock();
}

} // namespace ox
