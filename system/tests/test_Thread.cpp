/*
 * Exercises the thread base class, the job worker and the periodic callback runner with real
 * threads. Small subclasses record what happens inside run() or processJob(), and the tests steer
 * them through atomic gates and semaphores so that most steps do not depend on timing. Plain
 * members written by a thread are read after a join, and the job list is read under its mutex. The
 * fixture aliases take the names of the classes under test, so the real ones are written with ox::
 * here.
 */
#include "system/oxSystem.h"
#include "system/oxThread.h"

#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace oxtest {

// Locks, threads and pools are meant to be made after a full start.
using oxThread = ox::test::oxTestFullStart;
using oxWorkThread = ox::test::oxTestFullStart;
using oxThreadPeriodicalUpdater = ox::test::oxTestFullStart;

// Runs until released; records what it saw from inside.
class GatedThread : public ox::oxThread {
public:
    // Opens the gate and joins while the members still exist. Left to the base destructor, the
    // join would come after the strings and atomics used by run() are gone.
    ~GatedThread() override
    {
        release();
        waitThread();
    }
    void release()
    {
        // The value is stored before the notification, so a woken thread sees the open gate. A
        // release before the thread reaches the gate is not lost either, as the wait then returns
        // at once.
        mGate = true;
        mGate.notify_all();
    }

    std::atomic<bool> mGate{false};
    std::atomic<int> mRuns{0};
    // Not atomic: read this and mIdInside after waitThread() has joined the thread.
    std::string mSystemName;
    std::string mIdInside;

protected:
    void run() override
    {
        ++mRuns;
        char name[32] = {};
        // Asks the system for the name from inside the thread, which may be shorter than the one
        // getThreadName() keeps.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        mSystemName = name;
        mIdInside = CurrentThreadId();
        // Blocks as long as the gate holds false.
        mGate.wait(false);
    }
};

// Polls instead of waiting, because waitThread() would join and so change the very state the
// caller wants to look at.
void waitUntilNotRunning(const ox::oxThread& thread)
{
    while (thread.isRunning())
        ox::oxThread::msleep(1);
}

TEST_F(oxThread, NeverStartedThread)
{
    GatedThread thread;
    // A thread that was never started counts as finished, yet both waits return false because
    // there is nothing to join.
    EXPECT_TRUE(thread.isFinished());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.waitThread(0));
    EXPECT_FALSE(thread.waitThread());
    EXPECT_EQ(thread.getThreadId(), "InvalidThread");
    EXPECT_TRUE(thread.getThreadName().empty());
}

TEST_F(oxThread, LifecycleFromStartToJoinAndRestart)
{
    GatedThread thread;
    thread.startThread("gated");
    // A start while the thread is running is ignored; mRuns still being 1 further down confirms
    // it.
    thread.startThread("second"); // one thread only
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.isFinished());
    EXPECT_FALSE(thread.waitThread(0)); // still running: kept
    EXPECT_NE(thread.getThreadId(), "InvalidThread");

    thread.release();
    waitUntilNotRunning(thread);
    // Finished means that no thread is left to join, not that run() has returned.
    EXPECT_FALSE(thread.isFinished()); // ended but not joined
    EXPECT_TRUE(thread.waitThread(ox::oxThread::kInfinite));
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(thread.mRuns.load(), 1);
    EXPECT_EQ(thread.getThreadId(), "InvalidThread");

    // Closed again after the join, when no thread is looking at the gate, to make the same object
    // ready for a second run.
    thread.mGate = false;
    thread.startThread("again");
    thread.release();
    EXPECT_TRUE(thread.waitThread(1000000));
    EXPECT_EQ(thread.mRuns.load(), 2);
}

TEST_F(oxThread, NamedThreadCarriesItsNameAndId)
{
    GatedThread thread;
    thread.startThread("loader");
    // Taken while the gate holds the thread, since after the join the id is "InvalidThread".
    const std::string id = thread.getThreadId();
    thread.release();
    ASSERT_TRUE(thread.waitThread());
    EXPECT_EQ(thread.getThreadName(), "loader " + id);
    EXPECT_EQ(thread.mIdInside, id);
    // The system name holds 15 bytes and "loader " takes 7, which leaves 8 characters of the id.
    // An id of 140012345678 would show as "loader 14001234".
    EXPECT_EQ(thread.mSystemName, "loader " + id.substr(0, 15 - 7));
}

TEST_F(oxThread, UnnamedThreadCarriesItsClassName)
{
    GatedThread thread;
    // Without a name, the readable class name including its namespace is used.
    thread.startThread(nullptr);
    const std::string id = thread.getThreadId();
    thread.release();
    ASSERT_TRUE(thread.waitThread());
    EXPECT_EQ(thread.getThreadName(), "oxtest::GatedThread " + id);
    EXPECT_EQ(thread.mSystemName, "oxtest::GatedTh"); // the kernel keeps 15 bytes
}

TEST_F(oxThread, SystemNameIsCutOnACharacterBoundary)
{
    GatedThread thread;
    // The name is 16 bytes long. A plain cut at 15 would split the last character, so 7 characters
    // or 14 bytes remain, while getThreadName() keeps all 16.
    thread.startThread("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"); // 8 x e-acute
    thread.release();
    ASSERT_TRUE(thread.waitThread());
    EXPECT_EQ(thread.mSystemName, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_EQ(thread.getThreadName().substr(0, 16), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST_F(oxThread, JoiningItselfRaisesTheDeadlockError)
{
    class SelfJoin : public ox::oxThread {
    public:
        // Joins here because run() writes mRaised, a member of this class.
        ~SelfJoin() override { waitThread(); }
        bool mRaised = false;

    protected:
        void run() override
        {
            // The exception must be caught inside run(), as one leaving a thread's function would
            // end the process.
            try {
                waitThread();
            } catch (const std::system_error& error) {
                mRaised = error.code() == std::errc::resource_deadlock_would_occur;
            }
        }
    };
    SelfJoin thread;
    thread.startThread("self");
    // The failed attempt to join itself must leave the thread joinable from outside.
    ASSERT_TRUE(thread.waitThread());
    EXPECT_TRUE(thread.mRaised);
}

// Global because the thread objects are already destroyed when the count is read.
std::atomic<int> gBareRuns{0};

// Holds nothing of its own, so nothing in it joins: only the base destructor does.
class BareThread : public ox::oxThread {
protected:
    void run() override { ++gBareRuns; }
};

// The thread is not the first base: run() is reached through an adjusting thunk.
struct OtherBase {
    virtual ~OtherBase() = default;
    virtual int other() { return 1; }
    int mOther = 7;
};
class SecondBaseThread : public OtherBase, public ox::oxThread {
protected:
    // Reads a member of the first base through the adjusted pointer. A wrong address would most
    // likely not yield 7, and the added 1000 would spoil the count.
    void run() override { gBareRuns += mOther == 7 ? 1 : 1000; }
};

template <class Thread>
int startAndDeleteAtOnce(int rounds, const char* name)
{
    gBareRuns = 0;
    for (int i = 0; i < rounds; ++i) {
        // The object dies at the end of each round, right after the start, so its destructor races
        // with the new thread reaching run().
        auto thread = std::make_unique<Thread>();
        thread->startThread(name);
    }
    // This is the final count because each destructor has joined its thread.
    return gBareRuns.load();
}

TEST_F(oxThread, StartedThenDeletedAtOnceRunsTheDerivedBody)
{
    constexpr int kRounds = 300;
    // Inside the base destructor, virtual calls no longer reach the derived class. A thread that
    // looked up run() that late would miss the derived body, and the count would fall below 300.
    EXPECT_EQ(startAndDeleteAtOnce<BareThread>(kRounds, "bare"), kRounds);
    EXPECT_EQ(startAndDeleteAtOnce<BareThread>(kRounds, nullptr), kRounds);
    EXPECT_EQ(startAndDeleteAtOnce<SecondBaseThread>(kRounds, "second"), kRounds);
}

// ---------------------------------------------------------------- oxWorkThread

struct RecordingJob : ox::oxJob {
    explicit RecordingJob(int id, std::vector<int>* deleted = nullptr) : mId(id), mDeleted(deleted) {}
    // Records the id and frees nothing, since the jobs here live on the stack or in a vector. A
    // null list switches the recording off.
    void onDelete() override
    {
        if (mDeleted)
            mDeleted->push_back(mId);
    }
    int mId;
    std::vector<int>* mDeleted;
};

class RecordingWorkThread : public ox::oxWorkThread {
public:
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on.
    std::vector<int> processed() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProcessed;
    }
    // Released once per job after its id is stored, so acquire(n) returns when n ids are in the
    // list.
    ox::oxSemaphore mDone{0};
    std::atomic<bool> mBlock{false};
    std::atomic<bool> mBlockedStarted{false};

protected:
    void processJob(ox::oxJob* job) override
    {
        if (mBlock) {
            // Announces that the job has begun before it blocks, so a test can act at exactly that
            // moment.
            mBlockedStarted = true;
            mBlockedStarted.notify_all();
            mBlock.wait(true);
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The cast requires that nothing but RecordingJob is put in the queue.
            mProcessed.push_back(static_cast<RecordingJob*>(job)->mId);
        }
        mDone.release(1);
    }

private:
    mutable std::mutex mMutex;
    std::vector<int> mProcessed;
};

TEST_F(oxWorkThread, JobsWaitForEndWakeThenRunInOrder)
{
    // Filled completely before any address is handed out, as growing the vector later would move
    // the jobs. It is also declared before the worker, so it outlives it.
    std::vector<RecordingJob> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.emplace_back(i);

    RecordingWorkThread worker;
    worker.startThread("work");
    // lock() and unlock() guard the queue without waking the worker; beginWake() and endWake()
    // guard it and wake the worker at the end.
    worker.lock();
    worker.addJob(&jobs[0]);
    worker.addJob(&jobs[1]);
    worker.unlock();
    // Gives the worker time to take the jobs by mistake. On a slow machine the check can miss an
    // error but not report a false one.
    ox::oxThread::msleep(30);
    EXPECT_TRUE(worker.processed().empty()); // queued, not woken

    worker.beginWake();
    for (int i = 2; i < 5; ++i)
        worker.addJob(&jobs[i]);
    worker.endWake();
    worker.mDone.acquire(5);
    EXPECT_EQ(worker.processed(), (std::vector<int>{0, 1, 2, 3, 4}));

    worker.stop();
    EXPECT_TRUE(worker.isFinished());
}

TEST_F(oxWorkThread, ClearJobsCallsOnDeleteOncePerQueuedJob)
{
    std::vector<int> deleted;
    RecordingJob a(1, &deleted), b(2, &deleted), c(3, &deleted);
    RecordingWorkThread worker;
    // Jobs can be queued and cleared before the thread is started.
    worker.lock();
    worker.addJob(&a);
    worker.addJob(&b);
    worker.addJob(&c);
    worker.clearJobs();
    worker.unlock();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    // Runs the worker once afterwards to show that no cleared job is still processed.
    worker.startThread(nullptr);
    worker.beginWake();
    worker.endWake();
    worker.stop();
    EXPECT_TRUE(worker.processed().empty());
}

TEST_F(oxWorkThread, StopRequestedWhileAJobRunsEndsTheThread)
{
    RecordingJob job(7);
    RecordingWorkThread worker;
    worker.mBlock = true;
    worker.startThread("stopping");
    worker.beginWake();
    worker.addJob(&job);
    worker.endWake();
    // Makes sure the worker is inside processJob(), not waiting for work, before the stop is
    // requested.
    worker.mBlockedStarted.wait(false);

    // stop() waits for the worker to end, so it needs its own thread while this one lets the job
    // finish.
    std::thread stopper([&] { worker.stop(); });
    ox::oxThread::msleep(30); // the stop request arrives while the job runs
    worker.mBlock = false;
    worker.mBlock.notify_all();
    stopper.join(); // would hang if the wake-up were lost
    EXPECT_TRUE(worker.isFinished());
    EXPECT_EQ(worker.processed(), std::vector<int>{7});
}

TEST_F(oxWorkThread, DeletingARunningWorkThreadStopsIt)
{
    std::vector<RecordingJob> jobs{RecordingJob(1), RecordingJob(2)};
    auto* worker = new RecordingWorkThread;
    worker->startThread("deleted");
    worker->beginWake();
    worker->addJob(&jobs[0]);
    worker->addJob(&jobs[1]);
    worker->endWake();
    // Both jobs are done before the delete, so the case covers a worker with an empty queue.
    worker->mDone.acquire(2);
    delete worker; // no stop(): the destructor must end the thread first
    SUCCEED();
}

// ---------------------------------------------------------------- oxThreadPeriodicalUpdater

struct RoundLog {
    std::vector<char> calls; // guarded by the updater's own mutex
    // Counts the calls of callM, so a test can wait for a round without touching the vector.
    ox::oxSemaphore calledM{0};
};

void callM(void* data)
{
    auto* log = static_cast<RoundLog*>(data);
    log->calls.push_back('M');
    log->calledM.release(1);
}
void callA(void* data)
{
    static_cast<RoundLog*>(data)->calls.push_back('A');
}
void callB(void* data)
{
    static_cast<RoundLog*>(data)->calls.push_back('B');
}

TEST_F(oxThreadPeriodicalUpdater, PeriodIsAtLeastOneSecond)
{
    // A period of 0 seconds is raised to 1, and the others are simply turned into milliseconds.
    const struct {
        unsigned int seconds;
        unsigned int ms;
    } cases[] = {{0, 1000}, {1, 1000}, {2, 2000}};
    for (const auto& c : cases) {
        ox::oxThreadPeriodicalUpdater updater(c.seconds);
        EXPECT_EQ(updater.getPeriodMs(), c.ms) << c.seconds;
        // The updater runs from its construction on, without a separate start.
        EXPECT_TRUE(updater.isRunning());
    }
}

TEST_F(oxThreadPeriodicalUpdater, AddingCallsAtOnceRemovingTakesOneEntryStoppingCallsOnceMore)
{
    // Declared outside the block because destroying the updater makes one last round that still
    // writes to the log.
    RoundLog log;
    {
        // Sixty seconds is far longer than the test, so no round comes from the period running
        // out.
        ox::oxThreadPeriodicalUpdater updater(60);
        updater.addCallback(&callM, &log);
        log.calledM.acquire(1); // immediate round, long before the period
        updater.addCallback(&callA, &log);
        updater.addCallback(&callA, &log);
        updater.addCallback(&callB, &log);
        // Takes away one of the two identical entries. The next removal matches the function but
        // not its data, so callB stays.
        updater.removeCallback(&callA, &log);
        updater.removeCallback(&callB, nullptr); // no such pair
    }
    // The last round, made by stopping: M, then one A and B.
    ASSERT_GE(log.calls.size(), 3u);
    // How many rounds ran before is not fixed, so just the last three calls are compared.
    EXPECT_EQ(std::string(log.calls.end() - 3, log.calls.end()), "MAB");
}

} // namespace oxtest
