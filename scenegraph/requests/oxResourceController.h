#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/requests/oxRC_SchedulerThread.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class oxDynamicLoadingResource;
class oxEngineInterface;
class oxResourceRequestClientInterface;

// The engine controller that keeps the data of dynamically loaded resources
// in memory while they are needed: background threads load and free it under
// a CPU memory budget, and each frame the main thread finalises what came back
// within a time budget. Owns its request clients from startProcessing on.
class OX_SCENEGRAPH_API oxResourceController : public oxGenericControllerInterface {
public:
    static constexpr uint32_t kDefaultFinalizeBudgetMs = 10;

    // The workers start at once and wait; the scheduler starts with startProcessing.
    oxResourceController(oxEngineInterface* engine, uint32_t workerCount);
    ~oxResourceController() override;

    oxResourceController(const oxResourceController&) = delete;
    oxResourceController& operator=(const oxResourceController&) = delete;

    // Takes the clients and starts the scheduler; nothing once it ran.
    void startProcessing(const std::vector<oxResourceRequestClientInterface*>& clients);
    // Stops every thread, drops every request and deletes the clients. No restart.
    void endProcessing();

    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override { updateController(nullptr); }
    void newPipeline() override;

    void pause() { mScheduler.pause(); }
    void resume() { mScheduler.resume(); }
    // Drops every request; the controller stays paused until resume.
    void flushResourceController();
    // Requests waiting to run or be finalised, or a merge under way; deferred
    // requests do not count.
    bool isWorking() const;
    void getRequestCount(uint64_t& pending, uint64_t& worker, uint64_t& finalize, uint64_t& firstFinalize,
                         uint64_t& deferred) const;
    void getThreadMemoryInfo(uint64_t& current, uint64_t& max) { mScheduler.getThreadMemoryInfo(current, max); }
    void setMaxThreadMemory(uint64_t bytes) { mScheduler.setMaxThreadMemory(bytes); }
    void setLoadingThreadCount(uint32_t count) { mScheduler.setWorkerQty(count); }
    uint32_t getMaxFinalizeRequestDurationPerFrame() const { return mMaxFinalizeRequestDurationPerFrame; }
    void setMaxFinalizeRequestDurationPerFrame(uint32_t ms) { mMaxFinalizeRequestDurationPerFrame = ms; }
    oxRC_SchedulerThread& editRCSchedulerThread() { return mScheduler; }

    // Refused (with a line on standard output) for a resource the controller
    // already loads and frees.
    void setResourceUncontrolled(oxDynamicLoadingResource* resource);

private:
    oxEngineInterface* mEngine;
    oxRC_SchedulerThread mScheduler;
    std::vector<std::unique_ptr<oxResourceRequestClientInterface>> mClients;
    uint32_t mMaxFinalizeRequestDurationPerFrame = kDefaultFinalizeBudgetMs;
    bool mStarted = false; // the scheduler starts once in the controller's life
};

} // namespace ox
