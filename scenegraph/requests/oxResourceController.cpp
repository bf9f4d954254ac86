/*
 * Ties the scheduler to the engine's main loop. startProcessing hands over the clients and starts
 * the thread; updateController then runs once per frame to let the scheduler retrieve data and
 * finalise requests within a time budget. endProcessing, also called by the destructor, stops the
 * thread and empties the queues before the clients go.
 */
#include "scenegraph/requests/oxResourceController.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/requests/oxResourceRequestClientInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"

#include <cstdio>
#include <string>

namespace ox {

oxResourceController::oxResourceController(oxEngineInterface* engine, uint32_t workerCount)
    : mEngine(engine), mScheduler(workerCount)
{}

oxResourceController::~oxResourceController()
{
    endProcessing();
}

void oxResourceController::startProcessing(const std::vector<oxResourceRequestClientInterface*>& clients)
{
    if (mStarted)
        return;
    mStarted = true;
    mClients.clear();
    for (oxResourceRequestClientInterface* client : clients)
        mClients.emplace_back(client);
    // The scheduler ignores a new client list while its thread runs, so the list is set before
    // startThread.
    mScheduler.setResourceRequestClients(clients);
    mScheduler.mainthread_onEngineUpdate(mEngine);
    mScheduler.startThread();
}

void oxResourceController::endProcessing()
{
    // Stopping and joining come first because the scheduler may forget its clients only once its
    // thread has ended.
    mScheduler.stop();
    mScheduler.waitThread();
    mScheduler.pause();
    // The requests go before the clients that emitted them: none may be
    // finalised or finished against a deleted client.
    mScheduler.flushRequests();
    mScheduler.clearResourceRequestClients();
    mClients.clear();
}

void oxResourceController::updateController(oxGenericRenderingContext*)
{
    uint64_t pending = 0, worker = 0, finalize = 0, firstFinalize = 0, deferred = 0;
    getRequestCount(pending, worker, finalize, firstFinalize, deferred);
    oxStatisticsCollector* stats = mEngine ? mEngine->getStatCollector() : nullptr;
    // The counts were read before this frame's finalisation, so the text shows the state on entry.
    // Below FULL the previous text stays. With 3 finalize and 2 first-finalize requests it prints
    // 5.
    if (stats && stats->getInfoLevel() == oxStatisticsCollector::FULL) {
        mStats = "Pending Requests : " + std::to_string(pending) + "\n" + "WT  Requests : " + std::to_string(worker) +
                 "\n" + "Finalize Requests : " + std::to_string(finalize + firstFinalize) + "\n" +
                 "Deferred Requests : " + std::to_string(deferred) + "\n";
    }
    mScheduler.mainthread_retrieveData(mEngine);
    mScheduler.finalizeRequests(mEngine, mMaxFinalizeRequestDurationPerFrame);
}

void oxResourceController::newPipeline()
{
    mScheduler.mainthread_onEngineUpdate(mEngine);
}

void oxResourceController::flushResourceController()
{
    mScheduler.flushRequests();
}

bool oxResourceController::isWorking() const
{
    uint64_t pending = 0, worker = 0, finalize = 0, firstFinalize = 0, deferred = 0;
    bool building = false;
    mScheduler.getRequestCount(pending, worker, finalize, firstFinalize, deferred, building);
    // Deferred requests don't count as work: with 4 deferred, the rest zero and no build under
    // way, the answer is false. The building flag keeps it true during a scheduler build even if
    // the queues count zero.
    return pending || worker || finalize || firstFinalize || building;
}

void oxResourceController::getRequestCount(uint64_t& pending, uint64_t& worker, uint64_t& finalize,
                                           uint64_t& firstFinalize, uint64_t& deferred) const
{
    bool building = false;
    mScheduler.getRequestCount(pending, worker, finalize, firstFinalize, deferred, building);
}

void oxResourceController::setResourceUncontrolled(oxDynamicLoadingResource* resource)
{
    if (!resource)
        return;
    // A controlled resource keeps its state and only a message is printed; from any other state it
    // becomes uncontrolled.
    if (resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED) {
        std::puts("cannot set a resource already controlled to no controlled");
        return;
    }
    resource->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
}

} // namespace ox
