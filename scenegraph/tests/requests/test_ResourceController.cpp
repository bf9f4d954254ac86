#include "scenegraph/requests/oxRC_SchedulerThread.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/requests/oxResourceRequestClientInterface.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "system/testsupport/oxTestFullStart.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ox::oxRequestInterface;

// What happened to the scripted requests, in order, from every thread.
class RcJournal {
public:
    void note(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    int count(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return int(std::count(mEvents.begin(), mEvents.end(), event));
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
        clientAlive = true;
    }
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }

    std::atomic<bool> clientAlive{true};
    std::atomic<int> executing{0};
    std::atomic<int> violations{0}; // calls reaching a request after its client was deleted

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

// A gate that a request's execute waits on, so that a test knows a worker holds it.
class RcGate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mCondition.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

enum class RcKind { Load, Delete, Replace };

// A request whose answers come from its script: same kind is a duplicate,
// load and delete cancel each other, Replace replaces whatever is queued.
class ScriptedRcRequest : public oxRequestInterface {
public:
    ScriptedRcRequest(ox::oxResourceRequestClientInterface* client, RcJournal& journal, std::string name, uint64_t id,
                      RcKind kind, uint64_t bytes = 0, ThreadingPolicy threading = TP_WORKER_THREAD,
                      ExecutionPolicy execution = EP_FINALIZE_ON_PICK)
        : oxRequestInterface(client, SchedulingPolicy(execution, threading)),
          mJournal(journal),
          mName(std::move(name)),
          mKind(kind),
          mBytes(bytes)
    {
        setID(id);
    }
    ~ScriptedRcRequest() override { check(); }

    void execute(ox::oxRC_WorkingThreadContext*) override
    {
        ++mJournal.executing;
        mJournal.note("execute " + mName);
        if (mGate)
            mGate->pass();
        if (mExecuteMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(mExecuteMs));
        --mJournal.executing;
    }
    RequestCompareType compare(oxRequestInterface* queued) override
    {
        auto* other = dynamic_cast<ScriptedRcRequest*>(queued);
        if (!other)
            return RCT_UNRELATED;
        if (mKind == RcKind::Replace)
            return RCT_REPLACE;
        return other->mKind == mKind ? RCT_ALREADY_QUEUED : RCT_CANCEL_BOTH;
    }
    uint64_t getThreadCPUMemoryAllocation() const override { return mBytes; }
    void cancelRequest() override { mJournal.note("cancel " + mName); }
    bool finalizeRequest(ox::oxEngineInterface*) override
    {
        check();
        if (mAdvanceClock)
            mAdvanceClock();
        if (mFailures != 0) {
            if (mFailures > 0)
                --mFailures;
            mJournal.note("fail " + mName);
            return false;
        }
        mJournal.note("finalize " + mName);
        return true;
    }
    void onFinished(bool cancelled) override
    {
        check();
        mJournal.note((cancelled ? "dropped " : "done ") + mName);
    }

    RcGate* mGate = nullptr;
    int mExecuteMs = 0;
    int mFailures = 0; // failed finalisations before success; -1 for ever
    std::function<void()> mAdvanceClock;

private:
    void check()
    {
        if (!mJournal.clientAlive)
            ++mJournal.violations;
    }
    RcJournal& mJournal;
    std::string mName;
    RcKind mKind;
    uint64_t mBytes;
};

// Hands over what the test queued and picks every finished request of its
// own; deferred requests only while pickDeferred is set.
class ScriptedRcClient : public ox::oxResourceRequestClientInterface {
public:
    explicit ScriptedRcClient(RcJournal& journal) : mJournal(journal) {}
    ~ScriptedRcClient() override
    {
        for (oxRequestInterface* request : mWaiting)
            delete request;
        mJournal.clientAlive = false;
        mJournal.note("client deleted");
    }

    void add(std::string name, uint64_t id, RcKind kind, uint64_t bytes = 0,
             oxRequestInterface::ThreadingPolicy threading = oxRequestInterface::TP_WORKER_THREAD,
             oxRequestInterface::ExecutionPolicy execution = oxRequestInterface::EP_FINALIZE_ON_PICK)
    {
        addSetUp({}, std::move(name), id, kind, bytes, threading, execution);
    }
    // The setup runs before the scheduler can see the request.
    void addSetUp(const std::function<void(ScriptedRcRequest&)>& setup, std::string name, uint64_t id, RcKind kind,
                  uint64_t bytes = 0,
                  oxRequestInterface::ThreadingPolicy threading = oxRequestInterface::TP_WORKER_THREAD,
                  oxRequestInterface::ExecutionPolicy execution = oxRequestInterface::EP_FINALIZE_ON_PICK)
    {
        auto* request = new ScriptedRcRequest(this, mJournal, std::move(name), id, kind, bytes, threading, execution);
        if (setup)
            setup(*request);
        std::lock_guard<std::mutex> lock(mMutex);
        mWaiting.push_back(request);
        mHasWork = true;
    }

    void schedulingthread_buildRequests(RequestList& requests) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        requests.splice(requests.end(), mWaiting);
    }
    void schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        hasWork = !mWaiting.empty();
        updateQueued = false;
    }
    void mainthread_onEngineUpdate(ox::oxEngineInterface*) override { ++mEngineUpdates; }
    bool mainthread_retrieveData(ox::oxEngineInterface*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const bool work = mHasWork;
        mHasWork = false;
        return work;
    }
    void schedulingthread_updateRequest(oxRequestInterface*) const override {}
    void schedulingthread_pickRequests(RequestList& ready, FinalizeQueue& finalizeQueue,
                                       FinalizeQueue& deferredQueue) override
    {
        pick(ready, finalizeQueue);
        if (pickDeferred)
            pick(ready, deferredQueue);
    }

    bool pickDeferred = false;
    int mEngineUpdates = 0;

private:
    void pick(RequestList& ready, FinalizeQueue& queue)
    {
        for (auto it = queue.requests().begin(); it != queue.requests().end();) {
            auto next = std::next(it);
            if ((*it)->getEmitter() == this) {
                ready.push_back(*it);
                queue.removeRequest(it);
            }
            it = next;
        }
    }

    RcJournal& mJournal;
    std::mutex mMutex;
    RequestList mWaiting;
    bool mHasWork = false;
};

struct RcCounts {
    uint64_t pending = 0, worker = 0, finalize = 0, first = 0, deferred = 0;
};

// A controller over the test engine with one scripted client. Waits are
// bounded generously and only ever wait for an event, never for a speed.
class ResourceControllerTest : public ox::test::oxTestFullStart {
protected:
    void start(uint32_t workers = 1)
    {
        controller = std::make_unique<ox::oxResourceController>(&engine, workers);
        client = new ScriptedRcClient(journal);
        controller->startProcessing({client});
    }
    void TearDown() override
    {
        controller.reset();
        EXPECT_EQ(journal.violations.load(), 0);
    }

    RcCounts counts()
    {
        RcCounts c;
        controller->getRequestCount(c.pending, c.worker, c.finalize, c.first, c.deferred);
        return c;
    }
    uint64_t memory()
    {
        uint64_t current = 0, max = 0;
        controller->getThreadMemoryInfo(current, max);
        return current;
    }
    // Runs frames until the condition holds; false after a generous limit.
    // Each frame also asks for a scheduling pass: the request counts are
    // snapshots taken by the passes.
    bool frameUntil(const std::function<bool()>& condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            controller->updateController(nullptr);
            controller->editRCSchedulerThread().notifyScheduler();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A 100-byte request that executes and then sits unfinalised, so that
    // the whole budget of 100 bytes is taken and later worker requests stay
    // pending. Finalisation is blocked until the test releases it.
    void hogBudget()
    {
        controller->setMaxThreadMemory(100);
        controller->editRCSchedulerThread().debugSetBlockFinalize(true);
        client->add("hog", 1000, RcKind::Load, 100);
        ASSERT_TRUE(frameUntil([&] { return counts().finalize == 1 && memory() == 100; }));
    }

    ox::test::oxTestEngine engine;
    RcJournal journal;
    std::unique_ptr<ox::oxResourceController> controller;
    ScriptedRcClient* client = nullptr; // owned by the controller
};

// A new request meets a waiting one of the same resource: a duplicate is
// dropped, a load and a delete cancel each other, a replacement takes the
// queued one's place. Every dropped request is finished once, as dropped.
TEST_F(ResourceControllerTest, NewRequestsMergeWithPendingOnes)
{
    struct Case {
        const char* name;
        RcKind second;
        uint64_t pendingAfter;
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        {"duplicate load", RcKind::Load, 1, {"dropped second"}},
        {"delete cancels load", RcKind::Delete, 0, {"dropped first", "dropped second"}},
        {"replacement", RcKind::Replace, 1, {"dropped first"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        journal.reset();
        start();
        hogBudget();
        client->add("first", 7, RcKind::Load, 50);
        ASSERT_TRUE(frameUntil([&] { return counts().pending == 1; }));
        client->add("second", 7, row.second, 50);
        ASSERT_TRUE(frameUntil([&] {
            return counts().pending == row.pendingAfter && journal.count(row.dropped.back()) == 1 &&
                   journal.count(row.dropped.front()) == 1;
        }));
        EXPECT_EQ(journal.count("execute first"), 0);
        EXPECT_EQ(memory(), 100u);
        controller.reset();
        EXPECT_EQ(journal.count("dropped first") + journal.count("done first"), 1);
        EXPECT_EQ(journal.count("dropped second") + journal.count("done second"), 1);
    }
}

// A delete arriving while a worker runs the load cancels it and frees its
// memory at once; the load is dropped when the worker ends, never finalised.
TEST_F(ResourceControllerTest, DeleteCancelsARunningLoad)
{
    start();
    RcGate gate;
    client->addSetUp([&](ScriptedRcRequest& r) { r.mGate = &gate; }, "load", 3, RcKind::Load, 64);
    ASSERT_TRUE(frameUntil([&] { return journal.count("execute load") == 1; }));
    EXPECT_EQ(memory(), 64u);
    client->add("delete", 3, RcKind::Delete);
    ASSERT_TRUE(frameUntil([&] { return journal.count("dropped delete") == 1; }));
    EXPECT_EQ(journal.count("cancel load"), 1);
    EXPECT_EQ(memory(), 0u);
    gate.open();
    ASSERT_TRUE(frameUntil([&] { return journal.count("dropped load") == 1; }));
    EXPECT_EQ(journal.count("finalize load"), 0);
    // The scheduler may still be closing the pass that dropped the load.
    EXPECT_TRUE(frameUntil([&] { return !controller->isWorking(); }));
}

// A request finished by a worker and waiting for the main thread is dropped
// by a cancelling request, and the memory it held goes back to the budget.
TEST_F(ResourceControllerTest, CancellingAFinishedRequestReturnsItsMemory)
{
    start();
    hogBudget();
    client->add("delete hog", 1000, RcKind::Delete);
    ASSERT_TRUE(frameUntil([&] { return journal.count("dropped delete hog") == 1; }));
    EXPECT_EQ(journal.count("dropped hog"), 1);
    EXPECT_EQ(memory(), 0u);
}

// Budget 100: a 150-byte request starts alone (nothing held), a 50-byte one
// of the same priority waits until the first is finalised; finalising frees
// the memory and lets it run.
TEST_F(ResourceControllerTest, MemoryBudgetHoldsWorkerRequestsBack)
{
    start(2);
    controller->setMaxThreadMemory(100);
    controller->editRCSchedulerThread().debugSetBlockFinalize(true);
    client->add("big", 1, RcKind::Load, 150);
    client->add("small", 2, RcKind::Load, 50);
    ASSERT_TRUE(frameUntil([&] { return counts().finalize == 1 && counts().pending == 1; }));
    EXPECT_EQ(journal.count("execute small"), 0);
    EXPECT_EQ(memory(), 150u);
    controller->editRCSchedulerThread().debugSetBlockFinalize(false);
    ASSERT_TRUE(frameUntil([&] { return journal.count("done small") == 1; }));
    EXPECT_EQ(journal.count("done big"), 1);
    EXPECT_EQ(memory(), 0u);

    controller->setMaxThreadMemory(0);
    uint64_t current = 0, max = 0;
    controller->getThreadMemoryInfo(current, max);
    EXPECT_EQ(max, 1u);
}

// The frame budget bounds how many finalisations run, measured on an
// injected clock that each finalisation advances by 4 ms: 10 ms allows three
// (the third starts at 8 ms), 0 ms still allows one.
TEST_F(ResourceControllerTest, FinalisationStopsWhenTheFrameBudgetIsSpent)
{
    struct Case {
        uint32_t budgetMs;
        uint64_t perFrame;
    };
    for (const Case row : {Case{10, 3}, Case{0, 1}, Case{1000, 12}}) {
        SCOPED_TRACE(row.budgetMs);
        journal.reset();
        start();
        std::atomic<int64_t> now{0};
        ox::oxRC_SchedulerThread& scheduler = controller->editRCSchedulerThread();
        scheduler.setClock([&] { return now.load(); });
        scheduler.debugSetBlockFinalize(true);
        controller->setMaxFinalizeRequestDurationPerFrame(row.budgetMs);
        for (int i = 0; i < 12; ++i)
            client->addSetUp([&](ScriptedRcRequest& r) { r.mAdvanceClock = [&] { now += 4; }; },
                             "r" + std::to_string(i), uint64_t(i), RcKind::Load, 0, oxRequestInterface::TP_MAIN_THREAD);
        ASSERT_TRUE(frameUntil([&] { return counts().finalize == 12; }));
        scheduler.debugSetBlockFinalize(false);
        scheduler.finalizeRequests(&engine, row.budgetMs);
        int done = 0;
        for (int i = 0; i < 12; ++i)
            done += journal.count("done r" + std::to_string(i));
        EXPECT_EQ(uint64_t(done), row.perFrame);
        controller.reset();
    }
}

// A request whose finalisation keeps failing is set aside within the frame
// so the others are finalised, and is dropped with a log record after the
// allowed number of frames; one that fails a few times then succeeds.
TEST_F(ResourceControllerTest, FailingFinalisationIsBoundedAndBlocksNothing)
{
    ox::test::oxTestLogCapture log;
    start();
    controller->editRCSchedulerThread().setMaxFinalizeAttempts(5);
    controller->editRCSchedulerThread().debugSetBlockFinalize(true);
    client->addSetUp([](ScriptedRcRequest& r) { r.mFailures = -1; }, "stuck", 1, RcKind::Load, 0,
                     oxRequestInterface::TP_MAIN_THREAD);
    client->addSetUp([](ScriptedRcRequest& r) { r.mFailures = 2; }, "slow", 2, RcKind::Load, 0,
                     oxRequestInterface::TP_MAIN_THREAD);
    client->add("fine", 3, RcKind::Load, 0, oxRequestInterface::TP_MAIN_THREAD);
    ASSERT_TRUE(frameUntil([&] { return counts().finalize == 3; }));
    controller->editRCSchedulerThread().debugSetBlockFinalize(false);

    ox::oxRC_SchedulerThread& scheduler = controller->editRCSchedulerThread();
    scheduler.finalizeRequests(&engine, 1000);
    EXPECT_EQ(journal.count("done fine"), 1);
    for (int frame = 1; frame < 4; ++frame)
        scheduler.finalizeRequests(&engine, 1000);
    EXPECT_EQ(journal.count("done slow"), 1);
    EXPECT_EQ(journal.count("fail stuck"), 4);
    EXPECT_EQ(journal.count("dropped stuck"), 0);
    scheduler.finalizeRequests(&engine, 1000);
    EXPECT_EQ(journal.count("fail stuck"), 5);
    EXPECT_EQ(journal.count("dropped stuck"), 1);
    EXPECT_EQ(log.count("dropped after 5 failed finalisations"), 1);
}

// Flushing finishes every request wherever it waits, returns all memory to
// the budget, and leaves a paused controller that works again on resume.
TEST_F(ResourceControllerTest, FlushReleasesEveryRequestAndItsMemory)
{
    start();
    hogBudget();
    // Ahead of the blocked worker request in the pending order (smaller id):
    // a walk stops at a worker request that waits for memory.
    client->add("pending", 4, RcKind::Load, 50);
    client->add("deferred", 2, RcKind::Load, 0, oxRequestInterface::TP_MAIN_THREAD,
                oxRequestInterface::EP_FINALIZE_DEFERRED);
    client->add("first", 3, RcKind::Load, 0, oxRequestInterface::TP_MAIN_THREAD, oxRequestInterface::EP_FINALIZE_FIRST);
    ASSERT_TRUE(frameUntil([&] {
        const RcCounts c = counts();
        return c.pending == 1 && c.deferred == 1 && c.first == 1;
    }));
    controller->flushResourceController();
    for (const char* name : {"hog", "pending", "deferred", "first"})
        EXPECT_EQ(journal.count(std::string("dropped ") + name), 1) << name;
    EXPECT_EQ(memory(), 0u);
    EXPECT_FALSE(controller->isWorking());

    controller->editRCSchedulerThread().debugSetBlockFinalize(false);
    controller->resume();
    client->add("after", 5, RcKind::Load, 80);
    ASSERT_TRUE(frameUntil([&] { return journal.count("done after") == 1; }));
    EXPECT_EQ(memory(), 0u);
}

// Ending the controller with requests everywhere, one of them set aside
// after a failed finalisation, finishes each of them before its client goes.
TEST_F(ResourceControllerTest, NothingOutlivesTheDeletedClient)
{
    start(2);
    client->addSetUp([](ScriptedRcRequest& r) { r.mFailures = -1; }, "stuck", 1, RcKind::Load, 0,
                     oxRequestInterface::TP_MAIN_THREAD);
    ASSERT_TRUE(frameUntil([&] { return journal.count("fail stuck") >= 1; }));
    controller->editRCSchedulerThread().debugSetBlockFinalize(true);
    client->add("finished", 2, RcKind::Load, 10);
    // The set-aside request may already count as waiting for finalisation:
    // wait until the worker has handed "finished" over as well.
    ASSERT_TRUE(frameUntil([&] {
        const RcCounts c = counts();
        return journal.count("execute finished") == 1 && c.pending == 0 && c.worker == 0 && c.finalize >= 1;
    }));
    controller->endProcessing();
    const auto events = journal.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "client deleted");
    EXPECT_EQ(journal.count("dropped stuck"), 1);
    EXPECT_EQ(journal.count("dropped finished"), 1);
    controller->updateController(nullptr); // nothing left to reach the client
}

// Many requests over three workers: pause returns with no request held by a
// worker and nothing moving, resume lets everything finish, and the
// controller can be deleted with work in flight.
TEST_F(ResourceControllerTest, PauseResumeAndStopNeverDeadlock)
{
    start(3);
    controller->setMaxThreadMemory(300);
    for (int i = 0; i < 60; ++i) {
        client->addSetUp([i](ScriptedRcRequest& r) { r.mExecuteMs = i % 3; }, "r" + std::to_string(i), uint64_t(i),
                         RcKind::Load, 40 + i);
    }
    ASSERT_TRUE(frameUntil([&] { return journal.count("execute r5") == 1; }));
    controller->pause();
    EXPECT_EQ(journal.executing.load(), 0);
    const size_t seen = journal.events().size();
    for (int frame = 0; frame < 5; ++frame) {
        controller->editRCSchedulerThread().notifyScheduler();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int executedWhilePaused = 0;
    const auto events = journal.events();
    for (size_t i = seen; i < events.size(); ++i)
        executedWhilePaused += events[i].rfind("execute ", 0) == 0;
    EXPECT_EQ(executedWhilePaused, 0);

    controller->resume();
    ASSERT_TRUE(frameUntil([&] {
        int done = 0;
        for (int i = 0; i < 60; ++i)
            done += journal.count("done r" + std::to_string(i));
        return done == 60;
    }));
    EXPECT_EQ(memory(), 0u);

    for (int i = 100; i < 140; ++i)
        client->addSetUp([](ScriptedRcRequest& r) { r.mExecuteMs = 1; }, "late" + std::to_string(i), uint64_t(i),
                         RcKind::Load, 50);
    controller->updateController(nullptr);
    controller.reset(); // stops and joins with requests queued and running
    int finished = 0;
    for (int i = 100; i < 140; ++i)
        finished += journal.count("done late" + std::to_string(i)) + journal.count("dropped late" + std::to_string(i));
    // Requests still in the client's own list were never handed over.
    EXPECT_LE(finished, 40);
}

TEST_F(ResourceControllerTest, ProcessingStartsOnceAndPipelinesReachTheClients)
{
    start();
    EXPECT_EQ(client->mEngineUpdates, 1);
    controller->startProcessing({});
    controller->newPipeline();
    EXPECT_EQ(client->mEngineUpdates, 2);
    EXPECT_EQ(controller->getMaxFinalizeRequestDurationPerFrame(), 10u);
}

} // namespace
