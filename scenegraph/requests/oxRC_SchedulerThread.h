#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/requests/oxRC_RequestListTemplate.h"
#include "scenegraph/requests/oxRequestInterface.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace ox {

class oxEngineInterface;
class oxRC_WorkingThread;
class oxResourceRequestClientInterface;

// The resource controller's scheduler: its own thread asks the clients for new
// requests, merges them with the queued ones and sorts them; its workers run
// the background part; the main thread finalises what came back within a time
// budget (finalizeRequests). Owns every request handed to it.
class OX_SCENEGRAPH_API oxRC_SchedulerThread : public oxThread {
public:
    using RequestList = std::list<oxRequestInterface*>;
    using WorkerQueue = oxRC_RequestListTemplate<oxMutex>;
    using FinalizeQueue = oxRC_RequestListTemplate<oxMutex2>;
    // Milliseconds of a monotonic clock; tests drive time through it.
    using Clock = std::function<int64_t()>;

    static constexpr uint64_t kDefaultMaxThreadMemory = 0x19000000ull;
    // Frames in which a request may fail its finalisation before it is dropped.
    static constexpr uint32_t kDefaultMaxFinalizeAttempts = 100;

    explicit oxRC_SchedulerThread(uint32_t workerCount);
    ~oxRC_SchedulerThread() override;

    void stop();
    // Returns once the scheduler is between passes and no worker holds a request.
    void pause();
    void resume();
    void notifyScheduler();
    // The worker count only grows; below 1 counts as 1.
    void setWorkerQty(uint32_t count);
    // pause, drop every queued request, clear the workers' contexts.
    void flushRequests();
    void clear() {}
    // Clears the workers' per-thread data; only while paused or stopped.
    void clearWorkerContexts();

    // Ignored while the thread runs. The scheduler does not own the clients.
    void setResourceRequestClients(const std::vector<oxResourceRequestClientInterface*>& clients);
    const std::vector<oxResourceRequestClientInterface*>& getResourceRequestClients() const { return mClients; }
    // Forgets the clients; only once the thread ended.
    void clearResourceRequestClients();

    // Scheduler thread: new requests merged against the queues.
    void buildRequests(RequestList& requests, bool& updated);
    // Worker thread, entered with workerLock held: a request to execute (the
    // lock then released) or null (the lock still held).
    oxRequestInterface* nextRequest(oxMutex& workerLock, bool& idle);
    // Worker thread: the request was executed.
    void onRequestFinished(oxRequestInterface* request);
    // Main thread: finalises ready requests for about budgetMs.
    void finalizeRequests(oxEngineInterface* engine, uint32_t budgetMs);
    void mainthread_retrieveData(oxEngineInterface* engine);
    void mainthread_onEngineUpdate(oxEngineInterface* engine);

    void getRequestCount(uint64_t& pending, uint64_t& worker, uint64_t& finalize, uint64_t& firstFinalize,
                         uint64_t& deferred, bool& building) const;
    void getThreadMemoryInfo(uint64_t& current, uint64_t& max);
    void setMaxThreadMemory(uint64_t bytes);

    void debugSetBlockFinalize(bool block) { mBlockFinalize = block; }
    void debugFlushAllFinalize() { mFlushAllFinalize = true; }

    // A request whose finalisation fails in this many frames is dropped with
    // a log record, so that it cannot hold up the others for ever (0 counts as 1).
    void setMaxFinalizeAttempts(uint32_t frames) { mMaxFinalizeAttempts = frames ? frames : 1; }
    uint32_t getMaxFinalizeAttempts() const { return mMaxFinalizeAttempts; }
    void setClock(Clock clock);

protected:
    void run() override;

    // Drops every queued and ready request with onFinished(true) and returns
    // the memory they held; only while no worker executes a request.
    void clearRequests();
    [[nodiscard]] bool testAndAddCurrentMemoryCounter(oxRequestInterface* request);
    // Returns what the request was charged, if anything.
    void decrementCurrentMemoryCounter(oxRequestInterface* request);

private:
    enum class QueueKind { Waiting, Running, Finished };
    int resolveAgainst(WorkerQueue& queue, oxRequestInterface* newRequest, QueueKind kind);
    int resolveAgainst(FinalizeQueue& queue, oxRequestInterface* newRequest);
    template <class Queue>
    int resolveIn(Queue& queue, oxRequestInterface* newRequest, QueueKind kind);
    void dropRequest(oxRequestInterface* request);
    void finishFinalized(oxRequestInterface* request);
    int64_t elapsedMs(int64_t start) const;
    void storeCounts();

    uint64_t mMaxThreadMemory = kDefaultMaxThreadMemory;
    uint64_t mCurrentThreadMemory = 0;
    // What each request taken by a worker was charged, so that the memory
    // given back is exactly what was taken, whichever queue the request ends in.
    std::map<oxRequestInterface*, uint64_t> mCharged;

    std::atomic<uint64_t> mPendingCount{0};
    std::atomic<uint64_t> mWorkerCount{0};
    std::atomic<uint64_t> mFinalizeCount{0};
    std::atomic<uint64_t> mFirstFinalizeCount{0};
    std::atomic<uint64_t> mDeferredCount{0};

    RequestList mReadyList;
    // Failed finalisations by request (main thread only).
    std::map<oxRequestInterface*, uint32_t> mFailures;
    size_t mNextClient = 0;
    std::vector<oxResourceRequestClientInterface*> mClients;
    oxRequestInterface::RequestPriority mWorkerBestPriority;

    WorkerQueue mPendingQueue;
    WorkerQueue mWorkerQueue;
    FinalizeQueue mFinalizeQueue;
    FinalizeQueue mFirstFinalizeQueue;
    FinalizeQueue mDeferredQueue;

    std::vector<std::unique_ptr<oxRC_WorkingThread>> mWorkers;
    oxMutex mMemoryLock;
    oxMutex mSchedulerLock;
    oxWaitCondition mSchedulerCondition;
    oxMutex mWorkerLock;
    oxWaitCondition mWorkerCondition;
    Clock mClock;
    uint32_t mMaxFinalizeAttempts = kDefaultMaxFinalizeAttempts;

    std::atomic<bool> mBuilding{false};
    bool mStop = false;
    bool mSchedulerEnabled = true;
    bool mWorkersStop = false;
    bool mWorkersEnabled = true;
    bool mWakeRequested = false;
    bool mSchedulerIdle = true;
    std::atomic<bool> mBlockFinalize{false};
    std::atomic<bool> mFlushAllFinalize{false};
};

} // namespace ox
