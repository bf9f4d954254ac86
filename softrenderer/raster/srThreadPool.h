#pragma once

#include "softrenderer/raster/srThreadPoolThread.h"

#include <memory>

namespace sr {

// Runs a batch of numbered independent jobs on a fixed number of workers and
// returns when all are done. Each batch starts fresh OS threads and joins
// them, so no worker exists between batches; the calling thread runs no job.
// T is called as T()(job, thread index, jobs data).
template <class T>
class srThreadPool {
public:
    srThreadPool(const T& /*functor*/, unsigned threadCount, ox::oxProgressNotifier* notifier)
        : mNotifier(notifier)
    {
        setNoThreads(threadCount);
    }
    virtual ~srThreadPool() = default;
    srThreadPool(const srThreadPool&) = delete;
    srThreadPool& operator=(const srThreadPool&) = delete;

    // Between batches only; recreates the workers even for the same count.
    void setNoThreads(unsigned n)
    {
        mThreads.reset();
        mThreadCount = n;
        if (n == 0)
            return;
        mThreads = std::make_unique<srThreadPoolThread<T>[]>(n);
        for (unsigned i = 0; i < n; ++i)
            mThreads[i].setThreadParameters(i, &mCounter, &mFunctor, mNotifier, &mNotifierMutex);
    }
    unsigned getNoThreads() const { return mThreadCount; }

    void setJobsData(unsigned jobCount, void* data)
    {
        if (mNotifier)
            mNotifier->setCurrentStepMaxProgress(double(jobCount));
        mJobsData = data;
        mJobCount = jobCount;
    }

    void start()
    {
        mCounter.setValue(0);
        if (mThreadCount == 0)
            return;
        for (unsigned i = 0; i < mThreadCount; ++i) {
            mThreads[i].setJobsData(mJobCount, mThreadCount, mJobsData);
            mThreads[i].startThread(nullptr);
        }
        for (unsigned i = 0; i < mThreadCount; ++i)
            mThreads[i].waitThread(ox::oxThread::kInfinite);
    }

    // The next job number to hand out (after a batch: jobs + workers).
    unsigned getCounterValue()
    {
        unsigned value = 0;
        mCounter.getValue(value);
        return value;
    }

private:
    srThreadSafeCounter mCounter;
    std::unique_ptr<srThreadPoolThread<T>[]> mThreads;
    ox::oxProgressNotifier* mNotifier;
    ox::oxMutex mNotifierMutex;
    T mFunctor;
    void* mJobsData = nullptr;
    unsigned mJobCount = 0;
    unsigned mThreadCount = 0;
};

} // namespace sr
