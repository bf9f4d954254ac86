#pragma once

#include "system/oxSystemApi.h"

#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include <atomic>
#include <climits>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace ox {

// Base of the system's background threads. Deleting an oxThread joins its
// thread, whatever the derived class holds; a derived class whose members
// run() uses must still join in its own destructor (waitThread) so they
// outlive the thread.
class OX_SYSTEM_API oxThread {
public:
    // Wait without time-out.
    static constexpr int kInfinite = INT_MAX;

    oxThread();
    virtual ~oxThread();

    oxThread(const oxThread&) = delete;
    oxThread& operator=(const oxThread&) = delete;

    // Starts run() on a new thread named name (null: the class name), plus one
    // blank and the thread id. Does nothing while a thread is held.
    void startThread(const char* name = nullptr);
    // Joins the thread when it ends within ms; false when no thread is held or
    // it is still running (it stays held and can be waited for again).
    bool waitThread(int ms = kInfinite);

    bool isRunning() const { return mRunning.load(); }
    // Not running and no thread held: never started, or joined.
    bool isFinished() const { return !mRunning.load() && !mThread; }
    const std::string& getThreadName() const { return mName; }
    // The held thread's id in decimal, "InvalidThread" without one.
    std::string getThreadId() const;

    static std::string CurrentThreadId();
    static void sleep(unsigned long seconds);
    static void msleep(unsigned long ms);
    // Whole milliseconds only: under 1000 microseconds it just yields.
    static void usleep(unsigned long us);

protected:
    virtual void run() = 0;

private:
    // The final overrider of run(), taken when the thread starts.
    using RunFunction = void (*)(oxThread*);
    static void threadProc(oxThread* self, RunFunction runFunction);

    std::unique_ptr<std::thread> mThread;
    std::string mName;
    std::atomic<bool> mRunning{false};
    std::atomic<long> mSystemId{0}; // kernel id, published by the new thread
    std::atomic<bool> mNameReady{false};
};

// A queued piece of work of an oxWorkThread; the queue does not own it.
class OX_SYSTEM_API oxJob {
public:
    virtual ~oxJob() = default;
    // Called when clearJobs discards the queued job.
    virtual void onDelete() {}
};

// Thread that works through a queue of jobs, one at a time, in queue order.
class OX_SYSTEM_API oxWorkThread : public oxThread {
public:
    oxWorkThread();
    // Stops and joins the thread when the owner did not.
    ~oxWorkThread() override;

    // Queue jobs between beginWake and endWake (or lock and unlock).
    void beginWake();
    void addJob(oxJob* job);
    // Waits for the running job, then wakes the thread.
    void endWake();
    void lock();
    void unlock();
    // Calls onDelete on every queued job, then empties the queue (no lock).
    void clearJobs();
    virtual void stop();

protected:
    void run() override;
    virtual void processJob(oxJob* job) = 0;

    void setIdle(bool idle) { mIdle = idle; }
    bool mustStop() const { return mStop; }

private:
    oxWaitCondition mWake;
    oxMutex mQueueMutex;
    oxMutex mJobMutex;
    bool mStop = false;
    bool mIdle = true;
    std::list<oxJob*> mJobs;
};

// Thread that calls registered callbacks every period, and at once when a
// callback is added.
class OX_SYSTEM_API oxThreadPeriodicalUpdater : public oxThread {
public:
    using Callback = void (*)(void*);

    // period in seconds (at least 1); the thread starts at once.
    explicit oxThreadPeriodicalUpdater(unsigned int periodSeconds);
    ~oxThreadPeriodicalUpdater() override;

    void addCallback(Callback function, void* data);
    // Removes the first entry with this function and pointer.
    void removeCallback(Callback function, void* data);

    unsigned int getPeriodMs() const { return mPeriodMs; }

protected:
    void run() override;

private:
    std::list<std::pair<Callback, void*>> mCallbacks;
    oxMutex mMutex;
    oxWaitCondition mCondition;
    unsigned int mPeriodMs;
    bool mStop = false;
    bool mRoundRequested = false; // addCallback or stop asked for a round
};

} // namespace ox
