#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>

#include <atomic>

namespace kyd {

// A worker thread that sleeps until a job is handed over and runs
// runImplementation once per job. A job handed over before the thread first
// waits, or while it runs, is kept and run next; a spurious wake-up runs
// nothing. Deleting the thread joins it; a derived class whose
// runImplementation reads its own members calls stopThread in its own
// destructor, before those members go.
class KYD_KERNEL_API WorkThread : public QThread {
    Q_OBJECT
public:
    WorkThread();
    ~WorkThread() override;

    // Read without the lock: true between jobs.
    bool isIdle() const { return mIdle.load(std::memory_order_acquire); }
    // Asks the loop to end and joins the thread; a job being run ends first.
    void stopThread();

protected:
    void run() override;
    virtual void runImplementation() = 0;

    // The hand-over: store the job under jobMutex, then call handOverLocked
    // while still holding it.
    QMutex& jobMutex() { return mMutex; }
    void handOverLocked();

private:
    QWaitCondition mCondition;
    QMutex mMutex;
    std::atomic<bool> mIdle{true};
    bool mStopRequested = false;
    // Set by a hand-over and cleared when the loop takes the job, both under
    // the mutex: the loop waits on it, not on the wake-up.
    bool mJobPending = false;
};

} // namespace kyd
