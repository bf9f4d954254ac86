#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/requests/oxRC_RequestListTemplate.h"

#include <list>

namespace ox {

class oxEngineInterface;
class oxMutex2;
class oxRequestInterface;

// What a renderer implements to feed the resource controller. The scheduler
// thread asks for status and new requests; the main thread reports engine
// changes, lets the client gather its data once per frame and picks finished
// requests. New requests are heap objects owned by the scheduler once handed over.
class OX_SCENEGRAPH_API oxResourceRequestClientInterface {
public:
    using RequestList = std::list<oxRequestInterface*>;
    using FinalizeQueue = oxRC_RequestListTemplate<oxMutex2>;

    virtual ~oxResourceRequestClientInterface() = default;

    // Scheduler thread: appends new requests carrying this client as emitter.
    virtual void schedulingthread_buildRequests(RequestList& requests) = 0;
    // Scheduler thread, concurrently with the main thread: must be thread-safe.
    virtual void schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued) = 0;
    // Main thread: processing started or the engine's pipeline changed.
    virtual void mainthread_onEngineUpdate(oxEngineInterface* engine) = 0;
    // Main thread, once per frame; true asks for a scheduling pass.
    virtual bool mainthread_retrieveData(oxEngineInterface* engine) = 0;
    // Under the pending lock; may change the request's priority.
    virtual void schedulingthread_updateRequest(oxRequestInterface* request) const = 0;
    // Main thread with both queue locks held: moves requests of this client to
    // the end of ready, removing each from its queue's list and index together.
    virtual void schedulingthread_pickRequests(RequestList& ready, FinalizeQueue& finalizeQueue,
                                               FinalizeQueue& deferredQueue) = 0;
};

} // namespace ox
