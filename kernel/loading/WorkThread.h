#pragma once

#include "kernel/kydKernelApi.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kyd {

// A worker thread that sleeps until a job is handed over and runs
// runImplementation once per job. A job handed over before the thread first
// waits, or while it runs, is kept and run next; a spurious wake-up runs
// nothing. Deleting the thread joins it; a derived class whose
// runImplementation reads its own members calls stopThread in its own
// destructor, before those members go.
//
// A standard thread, lock and condition rather than Qt's: ThreadSanitizer
// sees the pthread calls beneath them, while Qt's mutex, and QThread's own
// end-of-run signalling, wait in futex calls of a library it cannot see.
class KYD_KERNEL_API WorkThread {
public:
    WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;
    virtual ~WorkThread();

    // Starts the loop once; no effect while it runs.
    void start();
    bool isRunning() const { return mThread.joinable(); }
    // Read without the lock: true between jobs.
    bool isIdle() const { return mIdle.load(std::memory_order_acquire); }
    // Asks the loop to end and joins the thread; a job being run ends first.
    void stopThread();

protected:
    virtual void runImplementation() = 0;

    // The hand-over: store the job under jobMutex, then call handOverLocked
    // while still holding it.
    std::mutex& jobMutex() { return mMutex; }
    void handOverLocked();

private:
    void run();

    std::condition_variable mCondition;
    std::mutex mMutex;
    std::atomic<bool> mIdle{true};
    bool mStopRequested = false;
    // Set by a hand-over and cleared when the loop takes the job, both under
    // the mutex: the loop waits on it, not on the wake-up.
    bool mJobPending = false;
    std::thread mThread;
};

} // namespace kyd
