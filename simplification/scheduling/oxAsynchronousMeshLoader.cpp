/*
 * Loads the buffers of one job after another; on destruction, jobs still queued are deleted here
 * because the scheduler records a job only once loaded.
 */
#include "simplification/scheduling/oxAsynchronousMeshLoader.h"

#include "simplification/scheduling/oxJobScheduler.h"

namespace ox {

oxAsynchronousMeshLoader::~oxAsynchronousMeshLoader()
{
    mQueue.stop();
    waitThread();
    for (SimplificationJob* job : mQueue.drain())
        delete job;
}

void oxAsynchronousMeshLoader::run()
{
    SimplificationJob* job = nullptr;
    while (mQueue.pop(job)) {
        mScheduler->loadJobBuffers(*job);
        mScheduler->postJobLoaded(job);
    }
}

} // namespace ox
