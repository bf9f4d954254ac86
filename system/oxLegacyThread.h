#pragma once

#include "system/oxSystemApi.h"

#include "system/oxThreadSafePtr.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A fixed underlying type: callers may pass values outside the list, which create nothing.
enum oxThreadCreationFlag : int { CreateRunning = 0, CreateSuspended = 1 };

namespace ox {

class oxRunnable;

// The older thread class: runs an oxRunnable (or an overridden run), can be
// created suspended, and keeps an alive flag and an end-request flag that the
// task itself reads and writes. A suspended thread waits at a start gate
// before its task; a thread whose task runs is never suspended or stopped by
// force (a CRITICAL record says so and the request has no effect): the task
// ends by polling mustEnd. A suspended thread deleted before it was resumed
// ends without starting its task. A derived class's run is taken at create,
// so the object may be deleted at once; one whose run uses its own members
// must still call end(true) in its destructor.
class OX_SYSTEM_API oxLegacyThread {
public:
    explicit oxLegacyThread(oxRunnable* runnable = nullptr);
    // Waits for the thread's function to return (see end).
    ~oxLegacyThread();
    oxLegacyThread(const oxLegacyThread&) = delete;
    oxLegacyThread& operator=(const oxLegacyThread&) = delete;

    // No second thread while the alive flag is set: answers whether one exists.
    [[nodiscard]] bool create(const oxThreadCreationFlag& flag);
    virtual void run();
    // Requests the end (opening the start gate of a suspended thread); with
    // wait, returns once the task cleared the alive flag or the thread's
    // function returned, so a task that forgets setAlive(false) cannot keep the
    // caller waiting for ever.
    void end(bool wait);
    bool mustEnd() const { return mEndRequest.get(); }
    void setAlive(bool alive);
    bool isAlive() const { return mAlive.get(); }
    void suspend();
    void resume();
    bool isSuspended() const { return mSuspended; }
    unsigned getId() const { return mId; }
    virtual void destroy();

    static unsigned getNbThreads() { return msNbThreads.load(); }
    static void yield();
    static void sleep(int ms);

private:
    // The final overrider of run(), taken by create.
    using RunFunction = void (*)(oxLegacyThread*);
    void threadMain(RunFunction runFunction);
    void join();

    std::unique_ptr<std::thread> mThread;
    oxRunnable* mRunnable;
    unsigned mId = 0;
    std::unique_ptr<bool> mAliveValue;
    oxThreadSafePtr<bool> mAlive;
    bool mSuspended = false;
    std::unique_ptr<bool> mEndRequestValue;
    oxThreadSafePtr<bool> mEndRequest;

    // Start gate and end notice.
    std::mutex mStateMutex;
    std::condition_variable mStateChanged;
    bool mGateOpen = false;
    bool mFunctionReturned = false;
    bool mIdPublished = false;
    bool mCancelled = false; // deleted before the start gate opened

    static std::atomic<unsigned> msNbThreads;
};

} // namespace ox
