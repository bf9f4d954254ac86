/*
 * Workers share one counter, so each job goes to whichever thread asks next, and a slow job delays
 * only its own worker. The pointers are set once per worker and the job data before each start,
 * because run() reads them without a lock. The functor is shared and called from several threads
 * at once; only the notifier call is made under the mutex here.
 */
#pragma once

#include "softrenderer/raster/srThreadSafeCounter.h"

#include "system/oxMutex.h"
#include "system/oxProgressNotifier.h"
#include "system/oxThread.h"

namespace sr {

// One worker of an srThreadPool<T>: claims job numbers from the pool's counter
// until they run out, calling the functor for each.
template <class T>
class srThreadPoolThread : public ox::oxThread {
public:
    srThreadPoolThread() = default;
    // Joins first, so that run() never outlives the members it reads.
    ~srThreadPoolThread() override { waitThread(); }

    void setThreadParameters(unsigned threadIndex, srThreadSafeCounter* counter, T* functor,
                             ox::oxProgressNotifier* notifier, ox::oxMutex* notifierMutex)
    {
        mThreadIndex = threadIndex;
        mCounter = counter;
        mFunctor = functor;
        mNotifier = notifier;
        mNotifierMutex = notifierMutex;
    }
    void setJobsData(unsigned jobCount, unsigned threadCount, void* data)
    {
        mJobCount = jobCount;
        mThreadCount = threadCount;
        mJobsData = data;
    }

protected:
    void run() override
    {
        for (;;) {
            unsigned job = 0;
            mCounter->getAndIncrementValue(job);
            // Each worker overshoots once: with 10 jobs and 4 workers the counter ends at 14.
            if (job >= mJobCount)
                return;
            (*mFunctor)(job, mThreadIndex, mJobsData);
            if (mNotifier) {
                // The notifier keeps no lock of its own.
                ox::oxMutexLocker lock(*mNotifierMutex);
                mNotifier->incrementCurrentStepProgress(1.0);
            }
        }
    }

private:
    srThreadSafeCounter* mCounter = nullptr;
    T* mFunctor = nullptr;
    void* mJobsData = nullptr;
    ox::oxProgressNotifier* mNotifier = nullptr;
    ox::oxMutex* mNotifierMutex = nullptr;
    unsigned mJobCount = 0;
    unsigned mThreadCount = 0;
    unsigned mThreadIndex = 0;
};

} // namespace sr
