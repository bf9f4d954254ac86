/*
 * Runs a task on a std::thread held behind a start gate. create starts threadMain, which publishes
 * its id, waits for the gate, calls the run function it was given and records the return. The
 * gate, cancel, id and return flags change under mStateMutex and share one condition variable, so
 * each waiter tests its own condition again after waking. resume and join open the gate; end and
 * join raise the request that mustEnd reports. The alive flag is separate and does not tell
 * whether the std::thread has been joined.
 */
#include "system/oxLegacyThread.h"

#include "system/detail/oxFinalOverrider.h"

#include "system/oxLog.h"
#include "system/oxRunnable.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace ox {

std::atomic<unsigned> oxLegacyThread::msNbThreads{0};

oxLegacyThread::oxLegacyThread(oxRunnable* runnable)
    : mRunnable(runnable),
      mAliveValue(std::make_unique<bool>(false)),
      mAlive(mAliveValue.get()),
      mEndRequestValue(std::make_unique<bool>(false)),
      mEndRequest(mEndRequestValue.get())
{
    ++msNbThreads;
}

oxLegacyThread::~oxLegacyThread()
{
    if (mThread) {
        bool started;
        bool returned;
        {
            // The gate is read and the cancel flag set under one lock, so threadMain cannot pass
            // the gate between the two. join opens the gate afterwards, and the thread then sees
            // mCancelled and skips its task.
            std::lock_guard<std::mutex> locker(mStateMutex);
            started = mGateOpen;
            returned = mFunctionReturned;
            // Still at the start gate: the task never begins.
            mCancelled = !started;
        }
        if (started && !returned)
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "oxLegacyThread deleted while its thread runs: it is not stopped by force, waiting for its end";
        join();
    }
    mAlive.set(false);
    mSuspended = false;
    mRunnable = nullptr;
    mId = 0;
    --msNbThreads;
}

void oxLegacyThread::join()
{
    {
        std::lock_guard<std::mutex> locker(mStateMutex);
        mGateOpen = true;
    }
    mEndRequest.set(true);
    mStateChanged.notify_all();
    if (mThread->get_id() == std::this_thread::get_id())
        mThread->detach(); // deleted from its own task: nothing left to wait for
    else
        mThread->join();
    mThread.reset();
}

bool oxLegacyThread::create(const oxThreadCreationFlag& flag)
{
    // With the alive flag set nothing is created and the flag argument is not looked at: the
    // answer is true when a thread object exists, false when only setAlive(true) was called.
    if (isAlive())
        return mThread != nullptr;
    if (flag != CreateRunning && flag != CreateSuspended)
        return false;
    if (mThread) {
        // The task of the previous thread has cleared the alive flag: collect that thread first.
        join();
    }
    {
        std::lock_guard<std::mutex> locker(mStateMutex);
        mGateOpen = flag == CreateRunning;
        mFunctionReturned = false;
        mIdPublished = false;
        mCancelled = false;
    }
    // Cleared after the join above, which raises the request; otherwise the new task would find
    // mustEnd true from the start.
    mEndRequest.set(false);
    // Looked up here, not by the new thread: the owner may delete the object
    // as soon as create returns, and a derived override must still run.
    const RunFunction runFunction = impl::finalOverrider<oxLegacyThread>(this, &oxLegacyThread::run);
    try {
        mThread = std::make_unique<std::thread>(&oxLegacyThread::threadMain, this, runFunction);
    } catch (const std::system_error&) {
        mThread.reset();
    }
    if (mThread) {
        mSuspended = flag == CreateSuspended;
        std::unique_lock<std::mutex> locker(mStateMutex);
        // The wait ends once threadMain has stored mId, so getId is valid when create returns,
        // even for a suspended thread still at its gate.
        mStateChanged.wait(locker, [this] { return mIdPublished; });
    }
    mAlive.set(mThread != nullptr);
    return mThread != nullptr;
}

void oxLegacyThread::threadMain(RunFunction runFunction)
{
    bool cancelled;
    {
        std::unique_lock<std::mutex> locker(mStateMutex);
        mId = static_cast<unsigned>(::syscall(SYS_gettid));
        mIdPublished = true;
        mStateChanged.notify_all();
        mStateChanged.wait(locker, [this] { return mGateOpen; });
        cancelled = mCancelled;
    }
    if (!cancelled)
        runFunction(this);
    {
        std::lock_guard<std::mutex> locker(mStateMutex);
        mFunctionReturned = true;
    }
    mStateChanged.notify_all();
}

void oxLegacyThread::run()
{
    if (mRunnable)
        mRunnable->run();
}

void oxLegacyThread::end(bool wait)
{
    // The exchange lets only the first request open the gate. A suspended task is thus started,
    // not skipped, and finds mustEnd already true.
    if (!mEndRequest.exchange(true) && mSuspended)
        resume();
    if (!wait || !mThread)
        return;
    std::unique_lock<std::mutex> locker(mStateMutex);
    // The alive flag has its own lock, so a short time-out covers a notice
    // that falls between the test and the wait.
    while (!mFunctionReturned && isAlive())
        mStateChanged.wait_for(locker, std::chrono::milliseconds(10));
}

void oxLegacyThread::setAlive(bool alive)
{
    mAlive.set(alive);
    mStateChanged.notify_all();
}

void oxLegacyThread::suspend()
{
    if (mSuspended || !mThread)
        return;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxLegacyThread::suspend: a running thread cannot be suspended";
}

void oxLegacyThread::resume()
{
    if (!mSuspended)
        return;
    {
        // Set under the lock, so the change cannot fall between the thread's test of the gate and
        // its sleep, where the notice would be lost.
        std::lock_guard<std::mutex> locker(mStateMutex);
        mGateOpen = true;
    }
    mStateChanged.notify_all();
    mSuspended = false;
}

void oxLegacyThread::destroy()
{
    if (!isAlive())
        return;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxLegacyThread::destroy: a running thread is not stopped by force; its end is requested";
    end(false);
}

void oxLegacyThread::yield()
{
    std::this_thread::yield();
}

void oxLegacyThread::sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace ox
