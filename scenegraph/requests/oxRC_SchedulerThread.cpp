/*
 * Collects resource requests from the clients, runs them on worker threads within a memory budget
 * and finalises them on the main thread. notifyScheduler starts a round: run has the clients build
 * requests, settles them against queued ones, sorts them in and wakes the workers. nextRequest
 * then moves a request from pending to the worker queue, onRequestFinished moves it to a finalise
 * queue, and finalizeRequests applies and deletes it. Code that holds several queue locks takes
 * them in the order pending, worker, first-finalise, finalise, deferred, and new code must keep to
 * it.
 */
#include "scenegraph/requests/oxRC_SchedulerThread.h"

#include "scenegraph/requests/oxRC_RequestResolution.h"
#include "scenegraph/requests/oxRC_WorkingThread.h"
#include "scenegraph/requests/oxResourceRequestClientInterface.h"

#include "system/oxLog.h"
#include "system/oxTimer.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <iterator>
#include <type_traits>

namespace ox {

namespace {

using rc::kNoDecision;
using rc::kNoRequestOfId;

const oxRequestInterface::RequestPriority kLowestPriority(-FLT_MAX, INT_MIN);

// The level decides and the weight only breaks ties: level 2 with weight 0.1 is higher than level
// 1 with weight 9. Equal priorities are not higher than each other.
bool isHigher(const oxRequestInterface::RequestPriority& a, const oxRequestInterface::RequestPriority& b)
{
    return a.level != b.level ? a.level > b.level : a.weight > b.weight;
}

// Stable; list positions held by the queue's index stay valid.
void sortQueue(std::list<oxRequestInterface*>& requests)
{
    requests.sort([](const oxRequestInterface* a, const oxRequestInterface* b) { return a->isHigherPriorityThan(*b); });
}

unsigned int lockWait(int64_t ms)
{
    return unsigned(std::clamp<int64_t>(ms, 0, 0x7FFFFFFF));
}

} // namespace

oxRC_SchedulerThread::oxRC_SchedulerThread(uint32_t workerCount)
    : mWorkerBestPriority(kLowestPriority), mClock([] { return oxTimer::TickCount(); })
{
    setWorkerQty(workerCount);
}

oxRC_SchedulerThread::~oxRC_SchedulerThread()
{
    // The threads must be told to stop before they are waited for, or the waits would not end.
    // Requests are cleared last, because a worker that is finishing can still push its request
    // into a queue.
    stop();
    for (auto& worker : mWorkers) {
        worker->waitThread();
        worker.reset();
    }
    mWorkers.clear();
    waitThread();
    clearRequests();
}

void oxRC_SchedulerThread::setClock(Clock clock)
{
    if (clock)
        mClock = std::move(clock);
}

int64_t oxRC_SchedulerThread::elapsedMs(int64_t start) const
{
    return mClock() - start;
}

// ------------------------------------------------------------------ control

void oxRC_SchedulerThread::stop()
{
    {
        oxMutexLocker lock(mSchedulerLock);
        mStop = true;
        mSchedulerCondition.wakeAll();
    }
    oxMutexLocker lock(mWorkerLock);
    mWorkersStop = true;
    mWorkerCondition.wakeAll();
}

void oxRC_SchedulerThread::pause()
{
    {
        oxMutexLocker lock(mWorkerLock);
        mWorkersEnabled = false;
    }
    {
        oxMutexLocker lock(mSchedulerLock);
        mSchedulerEnabled = false;
    }
    // Both flags are down, so no new round begins; work under way runs to its end and is looked at
    // every 10 ms. The scheduler is checked first, and once idle it stays so until resume.
    for (;;) {
        bool schedulerIdle = false;
        {
            oxMutexLocker lock(mSchedulerLock);
            schedulerIdle = mSchedulerIdle;
        }
        if (schedulerIdle) {
            oxMutexLocker lock(mWorkerLock);
            const bool busy =
                std::any_of(mWorkers.begin(), mWorkers.end(), [](const auto& worker) { return !worker->isIdle(); });
            if (!busy)
                return;
        }
        oxThread::msleep(10);
    }
}

void oxRC_SchedulerThread::resume()
{
    {
        oxMutexLocker lock(mSchedulerLock);
        mSchedulerEnabled = true;
        // This wake alone starts no round: run also needs mWakeRequested, so the scheduler goes
        // back to waiting unless a notify came in during the pause.
        mSchedulerCondition.wakeAll();
    }
    oxMutexLocker lock(mWorkerLock);
    mWorkersEnabled = true;
    mWorkerCondition.wakeAll();
}

void oxRC_SchedulerThread::notifyScheduler()
{
    oxMutexLocker lock(mSchedulerLock);
    mSchedulerCondition.wakeAll();
    mWakeRequested = true;
}

void oxRC_SchedulerThread::setWorkerQty(uint32_t count)
{
    // At least one worker, and the number only grows: asking for 2 when 4 exist leaves 4.
    count = std::max<uint32_t>(count, 1);
    while (mWorkers.size() < count) {
        mWorkers.push_back(
            std::make_unique<oxRC_WorkingThread>(this, mWorkersStop, mWorkersEnabled, mWorkerLock, mWorkerCondition));
        mWorkers.back()->startThread("oxRC_WorkingThread");
    }
}

void oxRC_SchedulerThread::flushRequests()
{
    // Nothing may execute while the queues are emptied, since clearRequests deletes even what the
    // worker queue holds. The threads stay paused until resume is called.
    pause();
    clearRequests();
    clearWorkerContexts();
}

void oxRC_SchedulerThread::clearWorkerContexts()
{
    for (auto& worker : mWorkers)
        worker->clearContext();
}

void oxRC_SchedulerThread::setResourceRequestClients(const std::vector<oxResourceRequestClientInterface*>& clients)
{
    if (isRunning())
        return;
    mClients = clients;
    mNextClient = 0;
}

void oxRC_SchedulerThread::clearResourceRequestClients()
{
    mClients.clear();
    mNextClient = 0;
}

// ------------------------------------------------------------------ memory

bool oxRC_SchedulerThread::testAndAddCurrentMemoryCounter(oxRequestInterface* request)
{
    // Admission is strict: with a budget of 100 and 60 in use, a size of 39 passes and 40 does
    // not. Requests of size 0 are not counted and leave no entry in mCharged.
    const uint64_t size = request->getThreadCPUMemoryAllocation();
    if (size == 0)
        return true;
    oxMutexLocker lock(mMemoryLock);
    // A request larger than the whole budget still runs, alone.
    if (mCurrentThreadMemory + size < mMaxThreadMemory || mCurrentThreadMemory == 0) {
        mCurrentThreadMemory += size;
        mCharged[request] = size;
        return true;
    }
    return false;
}

void oxRC_SchedulerThread::decrementCurrentMemoryCounter(oxRequestInterface* request)
{
    oxMutexLocker lock(mMemoryLock);
    // A second call for the same request finds no entry and does nothing. That matters for a
    // request cancelled while running, which comes here from resolveIn and again from dropRequest.
    auto charged = mCharged.find(request);
    if (charged == mCharged.end())
        return;
    mCurrentThreadMemory -= std::min(charged->second, mCurrentThreadMemory);
    mCharged.erase(charged);
}

void oxRC_SchedulerThread::getThreadMemoryInfo(uint64_t& current, uint64_t& max)
{
    oxMutexLocker lock(mMemoryLock);
    current = mCurrentThreadMemory;
    max = mMaxThreadMemory;
}

void oxRC_SchedulerThread::setMaxThreadMemory(uint64_t bytes)
{
    oxMutexLocker lock(mMemoryLock);
    // 0, and values too large for int64_t, become 1. A budget of 1 admits a request with a size
    // only while the counter is 0, so such requests are charged one at a time.
    mMaxThreadMemory = int64_t(bytes) <= 1 ? 1 : bytes;
}

void oxRC_SchedulerThread::getRequestCount(uint64_t& pending, uint64_t& worker, uint64_t& finalize,
                                           uint64_t& firstFinalize, uint64_t& deferred, bool& building) const
{
    pending = mPendingCount.load();
    worker = mWorkerCount.load();
    finalize = mFinalizeCount.load();
    firstFinalize = mFirstFinalizeCount.load();
    deferred = mDeferredCount.load();
    building = mBuilding.load();
}

void oxRC_SchedulerThread::storeCounts()
{
    auto count = [](auto& queue, std::atomic<uint64_t>& counter) {
        queue.lock();
        counter = queue.size();
        queue.unlock();
    };
    // Only one queue is locked at a time, so a request that goes from pending to the worker queue
    // between two of these calls is counted twice.
    count(mPendingQueue, mPendingCount);
    count(mWorkerQueue, mWorkerCount);
    count(mFinalizeQueue, mFinalizeCount);
    count(mFirstFinalizeQueue, mFirstFinalizeCount);
    count(mDeferredQueue, mDeferredCount);
}

// ------------------------------------------------------------------ dropping

void oxRC_SchedulerThread::dropRequest(oxRequestInterface* request)
{
    request->onFinished(true);
    // The charge goes back before the delete, because mCharged is keyed by address and a later
    // request could get the same one.
    decrementCurrentMemoryCounter(request);
    delete request;
}

void oxRC_SchedulerThread::finishFinalized(oxRequestInterface* request)
{
    request->onFinished(false);
    decrementCurrentMemoryCounter(request);
    delete request;
}

void oxRC_SchedulerThread::clearRequests()
{
    // Every request is finished and its memory returned, so that a flushed
    // controller can be resumed with a budget that still adds up, and no
    // request outlives the clients that are deleted after this.
    auto drain = [this](auto& queue) {
        oxScopedLock<std::remove_reference_t<decltype(queue)>> lock(queue);
        for (oxRequestInterface* request : queue.requests())
            dropRequest(request);
        // Cleared as a whole under the same lock: removeRequest would read the id of requests that
        // are already deleted.
        queue.requests().clear();
        queue.index().clear();
    };
    drain(mWorkerQueue);
    drain(mFinalizeQueue);
    drain(mDeferredQueue);
    drain(mPendingQueue);
    drain(mFirstFinalizeQueue);
    {
        oxScopedLock<WorkerQueue> lock(mWorkerQueue);
        mWorkerBestPriority = kLowestPriority;
    }
    for (oxRequestInterface* request : mReadyList)
        dropRequest(request);
    mReadyList.clear();
    mFailures.clear();
    storeCounts();
}

// ------------------------------------------------------------------ scheduler thread

void oxRC_SchedulerThread::run()
{
    mSchedulerLock.lock();
    mSchedulerIdle = true;
    while (!mStop) {
        if (!mSchedulerEnabled || !mWakeRequested)
            mSchedulerCondition.wait(&mSchedulerLock);
        if (!mSchedulerEnabled || !mWakeRequested || mStop)
            continue;
        // Reset before the build, so that a notify arriving from now on causes another round.
        mWakeRequested = false;
        mSchedulerIdle = false;
        mSchedulerLock.unlock();

        RequestList requests;
        bool updated = false;
        buildRequests(requests, updated);
        if (updated || !requests.empty()) {
            oxScopedLock<WorkerQueue> pendingLock(mPendingQueue);
            oxScopedLock<FinalizeQueue> firstLock(mFirstFinalizeQueue);
            bool toPending = false;
            bool toFirst = false;
            for (oxRequestInterface* request : requests) {
                if (request->getSchedulingPolicy().getExecutionPolicy() == oxRequestInterface::EP_FINALIZE_FIRST) {
                    mFirstFinalizeQueue.pushRequest(request);
                    toFirst = true;
                } else {
                    mPendingQueue.pushRequest(request);
                    toPending = true;
                }
            }
            // The clients may have updated pending requests, so the queue is sorted again even
            // without new ones; nextRequest relies on the highest priority coming first.
            if (toPending || updated)
                sortQueue(mPendingQueue.requests());
            if (toFirst)
                sortQueue(mFirstFinalizeQueue.requests());
        }
        // Counted once the new requests are queued, so that isWorking never
        // misses requests between the merge and the append.
        storeCounts();
        mBuilding = false;
        {
            // The workers are woken even when nothing new was queued: finalizeRequests notifies
            // the scheduler after giving memory back, and a pending request that did not fit may
            // start now.
            oxMutexLocker lock(mWorkerLock);
            mWorkerCondition.wakeAll();
        }
        mSchedulerLock.lock();
        mSchedulerIdle = true;
    }
    mSchedulerLock.unlock();
}

void oxRC_SchedulerThread::buildRequests(RequestList& requests, bool& updated)
{
    updated = false;
    bool updateQueued = false;
    for (oxResourceRequestClientInterface* client : mClients) {
        bool hasWork = false;
        bool clientUpdate = false;
        client->schedulingthread_getClientStatus(hasWork, clientUpdate);
        if (hasWork)
            client->schedulingthread_buildRequests(requests);
        updateQueued = updateQueued || clientUpdate;
    }
    {
        oxScopedLock<WorkerQueue> lock(mPendingQueue);
        if (updateQueued) {
            for (oxRequestInterface* request : mPendingQueue.requests())
                if (request->getEmitter())
                    request->getEmitter()->schedulingthread_updateRequest(request);
            updated = true;
        }
        mBuilding = !requests.empty();
    }
    for (auto it = requests.begin(); it != requests.end();) {
        oxRequestInterface* request = *it;
        // The queues are searched in the direction requests travel, so one that moves on meanwhile
        // is met further along. The first decision ends the search: if pending yields 16 and the
        // worker queue RCT_REPLACE, the other three are not searched.
        int result = resolveAgainst(mPendingQueue, request, QueueKind::Waiting);
        auto undecided = [&] { return result == kNoDecision || result == kNoRequestOfId; };
        if (undecided())
            result = resolveAgainst(mWorkerQueue, request, QueueKind::Running);
        if (undecided())
            result = resolveAgainst(mFinalizeQueue, request);
        if (undecided())
            result = resolveAgainst(mFirstFinalizeQueue, request);
        if (undecided())
            result = resolveAgainst(mDeferredQueue, request);
        // Only these two answers end the new request; with RCT_REPLACE the queued one is gone and
        // the new one takes its place. It was never queued or charged, so it is finished and
        // deleted directly.
        if (result == oxRequestInterface::RCT_CANCEL_BOTH || result == oxRequestInterface::RCT_ALREADY_QUEUED) {
            request->onFinished(true);
            delete request;
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    if (requests.empty())
        mBuilding = false;
}

// The new request compares itself with the queued ones of its id, in arrival order, until an
// answer decides. The queue stays locked throughout, so no other thread can take or delete the
// request being compared.
template <class Queue>
int oxRC_SchedulerThread::resolveIn(Queue& queue, oxRequestInterface* newRequest, QueueKind kind)
{
    oxScopedLock<Queue> lock(queue);
    auto entry = queue.index().find(newRequest->getID());
    if (entry == queue.index().end())
        return kNoRequestOfId;
    for (auto position : entry->second) {
        oxRequestInterface* queued = *position;
        const int answer = newRequest->compare(queued);
        if (answer == oxRequestInterface::RCT_CANCEL_BOTH || answer == oxRequestInterface::RCT_REPLACE) {
            queue.removeRequest(position); // invalidates entry: leave now
            if (kind == QueueKind::Running) {
                // The worker still executes it and deletes it when it ends;
                // its memory is free for others at once.
                queued->cancelRequest();
                decrementCurrentMemoryCounter(queued);
            } else {
                dropRequest(queued);
            }
            return answer;
        }
        if (answer == oxRequestInterface::RCT_ALREADY_QUEUED)
            return answer;
    }
    return kNoDecision;
}

int oxRC_SchedulerThread::resolveAgainst(WorkerQueue& queue, oxRequestInterface* newRequest, QueueKind kind)
{
    return resolveIn(queue, newRequest, kind);
}

int oxRC_SchedulerThread::resolveAgainst(FinalizeQueue& queue, oxRequestInterface* newRequest)
{
    return resolveIn(queue, newRequest, QueueKind::Finished);
}

// ------------------------------------------------------------------ workers

oxRequestInterface* oxRC_SchedulerThread::nextRequest(oxMutex& workerLock, bool& idle)
{
    // Entered with workerLock held. The lock is released when a request is returned and held when
    // null is returned, on both null paths; idle changes only under it.
    mPendingQueue.lock();
    if (mPendingQueue.empty()) {
        mPendingQueue.unlock();
        return nullptr;
    }
    idle = false;
    workerLock.unlock();

    RequestList unthreaded;
    bool blocked = false;
    int32_t blockedLevel = 0;
    oxRequestInterface* started = nullptr;
    auto& pending = mPendingQueue.requests();
    for (auto it = pending.begin(); it != pending.end();) {
        oxRequestInterface* request = *it;
        if (request->getSchedulingPolicy().getThreadingPolicy() != oxRequestInterface::TP_WORKER_THREAD) {
            // Taken first, since the removal invalidates the iterator. Requests that need no
            // worker go on to the finalise queues below without a memory charge.
            auto next = std::next(it);
            mPendingQueue.removeRequest(it);
            unthreaded.push_back(request);
            it = next;
            continue;
        }
        const oxRequestInterface::RequestPriority& priority = request->getRequestPriority();
        // After a refusal only requests of the same level are still tried: with levels 5, 5, 4 and
        // the first too large, the second 5 gets a chance and the 4 does not.
        if (blocked && priority.level != blockedLevel)
            break;
        if (testAndAddCurrentMemoryCounter(request)) {
            mPendingQueue.removeRequest(it);
            // The request enters the worker queue before the pending lock is released, so a search
            // by id finds it in one of the two.
            oxScopedLock<WorkerQueue> lock(mWorkerQueue);
            mWorkerQueue.pushRequest(request);
            if (isHigher(priority, mWorkerBestPriority))
                mWorkerBestPriority = priority;
            started = request;
            break;
        }
        if (!blocked) {
            bool moreUrgentWaits = false;
            {
                oxScopedLock<WorkerQueue> lock(mWorkerQueue);
                // If levels 3 and 2 are running and a level 5 does not fit, no smaller request may
                // slip past it, and memory drains until it is admitted. If a level 5 of greater
                // weight is running, others of level 5 may be tried.
                moreUrgentWaits = isHigher(priority, mWorkerBestPriority);
            }
            // Nothing starts while a more urgent request waits for memory.
            if (moreUrgentWaits)
                break;
            blocked = true;
            blockedLevel = priority.level;
        }
        ++it;
    }

    if (!unthreaded.empty()) {
        // The finalise queues are locked before the pending one is released, so the scheduler
        // thread cannot search in between and miss these requests.
        mFirstFinalizeQueue.lock();
        mFinalizeQueue.lock();
        mDeferredQueue.lock();
        mPendingQueue.unlock();
        for (oxRequestInterface* request : unthreaded) {
            switch (request->getSchedulingPolicy().getExecutionPolicy()) {
            case oxRequestInterface::EP_FINALIZE_FIRST: mFirstFinalizeQueue.pushRequest(request); break;
            case oxRequestInterface::EP_FINALIZE_DEFERRED: mDeferredQueue.pushRequest(request); break;
            default: mFinalizeQueue.pushRequest(request); break;
            }
        }
        mDeferredQueue.unlock();
        mFinalizeQueue.unlock();
        mFirstFinalizeQueue.unlock();
    } else {
        mPendingQueue.unlock();
    }
    if (started)
        return started;
    // The pending lock must be released by now: at the top it is taken with workerLock held, so
    // the reverse order could deadlock.
    workerLock.lock();
    idle = true;
    return nullptr;
}

void oxRC_SchedulerThread::onRequestFinished(oxRequestInterface* request)
{
    // One pass finds the request and recomputes the best priority of those still running: with
    // levels 5, 3 and 3, the end of the 5 lowers it to 3.
    mWorkerQueue.lock();
    mWorkerBestPriority = kLowestPriority;
    auto found = mWorkerQueue.requests().end();
    for (auto it = mWorkerQueue.requests().begin(); it != mWorkerQueue.requests().end(); ++it) {
        if (*it == request)
            found = it;
        else if (isHigher((*it)->getRequestPriority(), mWorkerBestPriority))
            mWorkerBestPriority = (*it)->getRequestPriority();
    }
    if (found == mWorkerQueue.requests().end()) {
        // A newer request cancelled it while it ran; its memory went back then.
        mWorkerQueue.unlock();
        dropRequest(request);
        return;
    }
    mWorkerQueue.removeRequest(found);
    FinalizeQueue* target = &mFinalizeQueue;
    switch (request->getSchedulingPolicy().getExecutionPolicy()) {
    case oxRequestInterface::EP_FINALIZE_FIRST: target = &mFirstFinalizeQueue; break;
    case oxRequestInterface::EP_FINALIZE_DEFERRED: target = &mDeferredQueue; break;
    default: break;
    }
    // Locked before the worker queue is released, for the same gapless handover as in nextRequest.
    // The memory charge stays until the request is finalised or dropped.
    target->lock();
    mWorkerQueue.unlock();
    target->pushRequest(request);
    target->unlock();
}

// ------------------------------------------------------------------ main thread

void oxRC_SchedulerThread::mainthread_retrieveData(oxEngineInterface* engine)
{
    bool any = false;
    // The call stands left of the || so that every client is asked, even after one has reported
    // data.
    for (oxResourceRequestClientInterface* client : mClients)
        any = client->mainthread_retrieveData(engine) || any;
    if (any)
        notifyScheduler();
}

void oxRC_SchedulerThread::mainthread_onEngineUpdate(oxEngineInterface* engine)
{
    for (oxResourceRequestClientInterface* client : mClients)
        client->mainthread_onEngineUpdate(engine);
}

void oxRC_SchedulerThread::finalizeRequests(oxEngineInterface* engine, uint32_t budgetMs)
{
    if (mBlockFinalize && !mFlushAllFinalize)
        return;
    int64_t budget = budgetMs;
    // The flush is used up here: this one call gets a practically unlimited budget, even when
    // finalising is blocked, and the next is normal again.
    if (mFlushAllFinalize.exchange(false))
        budget = 0x7FFFFFFF;

    const int64_t start = mClock();
    // Every frame finalises at least one request, so the first one may wait
    // a little for a queue the scheduler thread holds, whatever the budget.
    bool tried = false;
    // Time left for waiting on a queue lock. With a budget of 5 ms it gives 20 before the first
    // request is tried, and 2 when 3 ms have passed after that.
    auto remaining = [&] {
        const int64_t left = std::max<int64_t>(budget - elapsedMs(start), 0);
        return tried ? left : std::max<int64_t>(left, 20);
    };
    bool firstHeld = false;
    bool finalized = false;
    // Requests that failed in this call wait for the next frame while the
    // others have their turn, so that one failing request cannot hold up the rest.
    RequestList failed;

    for (;;) {
        if (mReadyList.empty()) {
            if (!firstHeld) {
                // Once taken, this lock is kept to the end of the call, so workers handing a
                // request over to this queue wait until then.
                if (!mFirstFinalizeQueue.tryLock(lockWait(remaining())))
                    break;
                firstHeld = true;
            }
            if (!mFirstFinalizeQueue.empty()) {
                oxRequestInterface* head = mFirstFinalizeQueue.requests().front();
                mFirstFinalizeQueue.removeRequest(mFirstFinalizeQueue.requests().begin());
                mReadyList.push_back(head);
            }
            if (mReadyList.empty()) {
                if (!mFinalizeQueue.tryLock(lockWait(remaining())))
                    break;
                if (!mDeferredQueue.tryLock(lockWait(remaining()))) {
                    mFinalizeQueue.unlock();
                    break;
                }
                // Clients are asked in turn until one supplies requests, and the next search
                // starts after that one. With three clients and mNextClient at 2 the order is 2,
                // 0, 1.
                for (size_t asked = 0; asked < mClients.size() && mReadyList.empty(); ++asked) {
                    if (mNextClient >= mClients.size())
                        mNextClient = 0;
                    mClients[mNextClient]->schedulingthread_pickRequests(mReadyList, mFinalizeQueue, mDeferredQueue);
                    mNextClient = (mNextClient + 1) % mClients.size();
                }
                mDeferredQueue.unlock();
                mFinalizeQueue.unlock();
                if (mReadyList.empty())
                    break;
            }
        }
        // Checked only after a first try, so a request gets its turn even with a budget of 0. What
        // is left in mReadyList is taken up by the next call.
        if (tried && elapsedMs(start) > budget)
            break;
        oxRequestInterface* request = mReadyList.front();
        mReadyList.pop_front();
        tried = true;
        if (!request->finalizeRequest(engine)) {
            // Failures are counted across calls by address. With a limit of 3, two failures put
            // the request back and the third drops it; the entry is erased at the end so that a
            // new request at the same address starts from zero.
            uint32_t& failures = mFailures[request];
            if (++failures >= mMaxFinalizeAttempts) {
                mFailures.erase(request);
                oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                    << "oxResourceController: request of resource " << request->getID() << " dropped after "
                    << mMaxFinalizeAttempts << " failed finalisations";
                dropRequest(request);
                finalized = true; // its memory may let a waiting request start
            } else {
                failed.push_back(request);
            }
            continue;
        }
        mFailures.erase(request);
        finishFinalized(request);
        finalized = true;
    }
    // Failed requests go to the front and so are the first tried in the next call.
    mReadyList.splice(mReadyList.begin(), failed);
    if (firstHeld)
        mFirstFinalizeQueue.unlock();
    if (finalized)
        notifyScheduler();
}

} // namespace ox
