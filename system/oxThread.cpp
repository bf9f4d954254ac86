#include "system/oxThread.h"

#include "system/detail/oxBeforeFullInit.h"
#include "system/detail/oxFinalOverrider.h"
#include "system/detail/oxSignalWatchers.h"

#include "system/oxException.h"
#include "system/oxTimer.h"
#include "system/oxTypeName.h"

#include <chrono>
#include <cstddef>
#include <pthread.h>
#include <unistd.h>

namespace ox {

namespace {

// The kernel keeps at most 15 bytes of a thread name; cut on a UTF-8
// character boundary so debuggers never show a broken character.
std::string debuggerName(const std::string& name)
{
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax)
        return name;
    std::size_t end = kMax;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

oxThread::oxThread()
{
    impl::reportIfBeforeFullInit("Thread create before full init of oxSystem");
}

oxThread::~oxThread()
{
    waitThread(kInfinite);
}

void oxThread::threadProc(oxThread* self, RunFunction runFunction)
{
    self->mSystemId.store(static_cast<long>(gettid()));
    self->mSystemId.notify_all();
    // The name is complete only once startThread has stored it.
    self->mNameReady.wait(false);
    pthread_setname_np(pthread_self(), debuggerName(self->mName).c_str());
    exception::impl::GiveThreadSignalStack();

    struct Call {
        oxThread* self;
        RunFunction function;
    } call{self, runFunction};
    exception::ExecGuardedCode(
        [](void* argument) {
            const Call& c = *static_cast<const Call*>(argument);
            c.function(c.self);
        },
        &call);
    self->mRunning.store(false);
}

void oxThread::startThread(const char* name)
{
    if (mThread)
        return;
    mRunning.store(true);
    mSystemId.store(0);
    mNameReady.store(false);
    // Looked up here, not by the new thread: once startThread has returned the
    // owner may delete the object, and a look-up there would find the pure
    // run() of this class.
    const RunFunction runFunction = impl::finalOverrider<oxThread>(this, &oxThread::run);
    try {
        mThread = std::make_unique<std::thread>(&oxThread::threadProc, this, runFunction);
    } catch (...) {
        mRunning.store(false);
        throw;
    }
    mSystemId.wait(0);
    mName = (name ? std::string(name) : demangledTypeName(*this)) + " " + std::to_string(mSystemId.load());
    mNameReady.store(true);
    mNameReady.notify_all();
}

bool oxThread::waitThread(int ms)
{
    if (!mThread)
        return false;
    if (ms < kInfinite) {
        oxTimer timer(true);
        while (mRunning.load()) {
            if (timer.isElapsedMs(ms))
                break;
            msleep(15);
        }
        if (mRunning.load())
            return false;
    }
    mThread->join();
    mThread.reset();
    return true;
}

std::string oxThread::getThreadId() const
{
    if (!mThread)
        return "InvalidThread";
    return std::to_string(mSystemId.load());
}

std::string oxThread::CurrentThreadId()
{
    return std::to_string(static_cast<long>(gettid()));
}

void oxThread::sleep(unsigned long seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void oxThread::msleep(unsigned long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void oxThread::usleep(unsigned long us)
{
    const unsigned long ms = us / 1000;
    if (ms == 0)
        std::this_thread::yield();
    else
        msleep(ms);
}

// ---------------------------------------------------------------- oxWorkThread

oxWorkThread::oxWorkThread() = default;

oxWorkThread::~oxWorkThread()
{
    // run() uses the members below: the thread must end before they go.
    if (!isFinished())
        stop();
    mJobs.clear();
}

void oxWorkThread::beginWake()
{
    mQueueMutex.lock();
}

void oxWorkThread::addJob(oxJob* job)
{
    mJobs.push_back(job);
}

void oxWorkThread::endWake()
{
    {
        oxMutexLocker runningJob(mJobMutex); // waits for the job being processed
    }
    mIdle = false;
    mQueueMutex.unlock();
    mWake.wakeAll();
}

void oxWorkThread::lock()
{
    mQueueMutex.lock();
}

void oxWorkThread::unlock()
{
    mQueueMutex.unlock();
}

void oxWorkThread::clearJobs()
{
    for (oxJob* job : mJobs)
        job->onDelete();
    mJobs.clear();
}

void oxWorkThread::stop()
{
    {
        oxMutexLocker locker(mQueueMutex);
        mStop = true;
        mWake.wakeAll();
    }
    waitThread(kInfinite);
}

void oxWorkThread::run()
{
    {
        oxMutexLocker locker(mQueueMutex);
        if (mStop)
            return;
    }

    for (;;) {
        oxJob* job = nullptr;
        {
            oxMutexLocker locker(mQueueMutex);
            // Checking the stop flag before sleeping: a stop requested while a
            // job ran has already sent its wake-up.
            while (!mStop && (mJobs.empty() || mIdle)) {
                mIdle = true;
                mWake.wait(&mQueueMutex);
            }
            if (mStop)
                return;
            job = mJobs.front();
            mJobs.pop_front();
        }
        oxMutexLocker jobLocker(mJobMutex);
        processJob(job);
    }
}

// ---------------------------------------------------------------- oxThreadPeriodicalUpdater

oxThreadPeriodicalUpdater::oxThreadPeriodicalUpdater(unsigned int periodSeconds)
    : mPeriodMs((periodSeconds > 1 ? periodSeconds : 1) * 1000u)
{
    startThread(nullptr);
}

oxThreadPeriodicalUpdater::~oxThreadPeriodicalUpdater()
{
    {
        oxMutexLocker locker(mMutex);
        mStop = true;
        mRoundRequested = true;
        mCondition.wakeAll();
    }
    waitThread(kInfinite);
}

void oxThreadPeriodicalUpdater::addCallback(Callback function, void* data)
{
    oxMutexLocker locker(mMutex);
    mCallbacks.emplace_back(function, data);
    mRoundRequested = true;
    mCondition.wakeAll();
}

void oxThreadPeriodicalUpdater::removeCallback(Callback function, void* data)
{
    oxMutexLocker locker(mMutex);
    for (auto it = mCallbacks.begin(); it != mCallbacks.end(); ++it) {
        if (it->first == function && it->second == data) {
            mCallbacks.erase(it);
            return;
        }
    }
}

void oxThreadPeriodicalUpdater::run()
{
    oxMutexLocker locker(mMutex);
    while (!mStop) {
        // A wake-up sent before this thread first waited is not lost.
        if (!mRoundRequested)
            mCondition.wait(&mMutex, mCallbacks.empty() ? oxWaitCondition::kInfinite : mPeriodMs);
        mRoundRequested = false;
        for (const auto& [function, data] : mCallbacks)
            function(data);
    }
}

} // namespace ox
