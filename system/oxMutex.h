#pragma once

#include "system/oxSystemApi.h"

#include "system/oxWaitCondition.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace ox {

// Destroys and frees a native mutex made by the mutex classes.
struct oxNativeMutexDeleter {
    void operator()(pthread_mutex_t* mutex) const
    {
        pthread_mutex_destroy(mutex);
        delete mutex;
    }
};
using oxNativeMutex = std::unique_ptr<pthread_mutex_t, oxNativeMutexDeleter>;

// Recursive in-process mutex: the owner may lock it again and must unlock it
// as many times.
class OX_SYSTEM_API oxMutex {
public:
    oxMutex();
    virtual ~oxMutex();

    oxMutex(const oxMutex&) = delete;
    oxMutex& operator=(const oxMutex&) = delete;

    void lock();
    void unlock();
    // True when the lock was taken without waiting.
    [[nodiscard]] bool tryLock();

private:
    friend class oxWaitConditionPrivateNative;
    pthread_mutex_t* getMutexData() { return mMutex.get(); }

    oxNativeMutex mMutex;
};

// Recursive mutex with a timed tryLock. A mutex whose owner thread ended while
// holding it is recovered and reported as not acquired by tryLock.
class OX_SYSTEM_API oxMutex2 {
public:
    oxMutex2();
    virtual ~oxMutex2();

    oxMutex2(const oxMutex2&) = delete;
    oxMutex2& operator=(const oxMutex2&) = delete;

    // Time-out meaning "wait until acquired".
    static constexpr unsigned int kInfinite = 0xFFFFFFFFu;

    void lock();
    // Waits up to ms milliseconds (kInfinite: no limit); true only when the
    // mutex was acquired normally.
    [[nodiscard]] bool tryLock(unsigned int ms);
    void unlock();

private:
    oxNativeMutex mMutex;
};

namespace impl {
struct SystemMutexName;
} // namespace impl

// Named mutex shared by every process of the user on this machine. Backed by
// flock on a lock file, so the kernel releases it when its holder dies.
// Recursive for the owning thread through every object of the name, as a
// named Windows mutex is for its owner through every handle; other threads
// and processes are excluded until the owner's last unlock.
class OX_SYSTEM_API oxMutexSystem {
public:
    // name in UTF-8; null gives a mutex unique to this object.
    explicit oxMutexSystem(const char* name);
    ~oxMutexSystem();

    oxMutexSystem(const oxMutexSystem&) = delete;
    oxMutexSystem& operator=(const oxMutexSystem&) = delete;

    void lock();
    void unlock();

    // The lock file that stands for the name (empty when it could not be
    // opened; the mutex then only excludes threads of this process). Its
    // folder depends on the user alone, never on the environment.
    const std::string& getLockFilePath() const;

private:
    std::shared_ptr<impl::SystemMutexName> mLock; // shared by the objects of one name in this process
};

// Scope lock on an oxMutex.
class OX_SYSTEM_API oxMutexLocker {
public:
    explicit oxMutexLocker(oxMutex& mutex, bool lockNow = true);
    ~oxMutexLocker();

    oxMutexLocker(const oxMutexLocker&) = delete;
    oxMutexLocker& operator=(const oxMutexLocker&) = delete;

    void lock();
    void unlock();
    bool isLocked() const { return mLocked; }

private:
    oxMutex& mMutex;
    bool mLocked = false;
};

// Scope lock on an oxMutexSystem.
class OX_SYSTEM_API oxMutexSystemLocker {
public:
    explicit oxMutexSystemLocker(oxMutexSystem& mutex, bool lockNow = true);
    ~oxMutexSystemLocker();

    oxMutexSystemLocker(const oxMutexSystemLocker&) = delete;
    oxMutexSystemLocker& operator=(const oxMutexSystemLocker&) = delete;

    void lock();
    void unlock();
    bool isLocked() const { return mLocked; }

private:
    oxMutexSystem& mMutex;
    bool mLocked = false;
};

// Scope lock on any lock with lock() and unlock(): oxMutex2, a request queue,
// or a lock that exists only once the system library is fully started (a
// null pointer, then nothing is locked).
template <class Lockable>
class oxScopedLock {
public:
    explicit oxScopedLock(Lockable& lockable) : mLockable(&lockable) { mLockable->lock(); }
    explicit oxScopedLock(Lockable* lockable) : mLockable(lockable)
    {
        if (mLockable)
            mLockable->lock();
    }
    ~oxScopedLock()
    {
        if (mLockable)
            mLockable->unlock();
    }

    oxScopedLock(const oxScopedLock&) = delete;
    oxScopedLock& operator=(const oxScopedLock&) = delete;

private:
    Lockable* mLockable;
};

// Counting semaphore.
class OX_SYSTEM_API oxSemaphore {
public:
    explicit oxSemaphore(unsigned int initialCount = 0);

    oxSemaphore(const oxSemaphore&) = delete;
    oxSemaphore& operator=(const oxSemaphore&) = delete;

    // Waits until n resources are there, then takes them.
    void acquire(unsigned int n = 1);
    void release(unsigned int n = 1);
    // Snapshot, read without the lock.
    unsigned int getNoResources() const { return mCount.load(std::memory_order_relaxed); }

private:
    oxMutex mMutex;
    oxWaitCondition mCondition;
    std::atomic<unsigned int> mCount;
};

} // namespace ox
