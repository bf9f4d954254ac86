#include "kernel/loading/WorkThread.h"

namespace kyd {

WorkThread::WorkThread() = default;

WorkThread::~WorkThread()
{
    stopThread();
}

void WorkThread::stopThread()
{
    {
        QMutexLocker locker(&mMutex);
        mStopRequested = true;
        mCondition.wakeAll();
    }
    wait();
}

void WorkThread::handOverLocked()
{
    mJobPending = true;
    mIdle.store(false, std::memory_order_release);
    mCondition.wakeAll();
}

void WorkThread::run()
{
    QMutexLocker locker(&mMutex);
    for (;;) {
        while (!mJobPending && !mStopRequested)
            mCondition.wait(&mMutex);
        if (mStopRequested)
            break;
        mJobPending = false;
        locker.unlock();
        runImplementation();
        locker.relock();
        // A job handed over during the run keeps the thread busy.
        if (!mJobPending)
            mIdle.store(true, std::memory_order_release);
    }
}

} // namespace kyd
