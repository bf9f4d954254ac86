/*
 * Runs one worker thread that sleeps until a job is handed over or a stop is requested, runs the
 * job with the mutex released, and turns idle once no further job waits.
 */
#include "kernel/loading/WorkThread.h"

namespace kyd {

WorkThread::WorkThread() = default;

WorkThread::~WorkThread()
{
    stopThread();
}

void WorkThread::start()
{
    if (mThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopRequested = false;
    }
    mThread = std::thread([this] { run(); });
}

void WorkThread::stopThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopRequested = true;
        mCondition.notify_all();
    }
    // A job already running is not cut short: the join waits for its end.
    if (mThread.joinable())
        mThread.join();
}

// The caller must hold the mutex, or the worker could miss the wake-up.
void WorkThread::handOverLocked()
{
    mJobPending = true;
    mIdle.store(false, std::memory_order_release);
    mCondition.notify_all();
}

void WorkThread::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mCondition.wait(lock, [this] { return mJobPending || mStopRequested; });
        // A stop wins over a pending job, which is then not run.
        if (mStopRequested)
            break;
        mJobPending = false;
        lock.unlock();
        runImplementation();
        lock.lock();
        // A job handed over during the run keeps the thread busy.
        if (!mJobPending)
            mIdle.store(true, std::memory_order_release);
    }
}

} // namespace kyd
