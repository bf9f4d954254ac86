#include "system/oxMutex.h"

#include "system/detail/oxBeforeFullInit.h"

#include "system/oxLog.h"
#include "system/oxSystem.h"
#include "system/oxSystemUtils.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

namespace impl {
void reportIfBeforeFullInit(const char* text)
{
    if (!IsOxSystemThreadSafe())
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}
} // namespace impl

namespace {

constexpr const char* kMutexBeforeInit = "Mutex created before full init of oxSystem";

oxNativeMutex newRecursiveMutex(bool robust)
{
    auto mutex = std::make_unique<pthread_mutex_t>();
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (robust)
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex.get(), &attr);
    pthread_mutexattr_destroy(&attr);
    return oxNativeMutex(mutex.release());
}

} // namespace

// ---------------------------------------------------------------- oxMutex

oxMutex::oxMutex() : mMutex(newRecursiveMutex(false))
{
    impl::reportIfBeforeFullInit(kMutexBeforeInit);
}

oxMutex::~oxMutex() = default;

void oxMutex::lock()
{
    pthread_mutex_lock(mMutex.get());
}

void oxMutex::unlock()
{
    pthread_mutex_unlock(mMutex.get());
}

bool oxMutex::tryLock()
{
    return pthread_mutex_trylock(mMutex.get()) == 0;
}

// ---------------------------------------------------------------- oxMutex2

oxMutex2::oxMutex2() : mMutex(newRecursiveMutex(true))
{
    impl::reportIfBeforeFullInit(kMutexBeforeInit);
}

oxMutex2::~oxMutex2() = default;

void oxMutex2::lock()
{
    // The previous owner died holding it: the state it guarded is ours to
    // repair, and the mutex stays usable.
    if (pthread_mutex_lock(mMutex.get()) == EOWNERDEAD)
        pthread_mutex_consistent(mMutex.get());
}

bool oxMutex2::tryLock(unsigned int ms)
{
    int result = 0;
    if (ms == kInfinite) {
        result = pthread_mutex_lock(mMutex.get());
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(ms / 1000);
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_mutex_clocklock(mMutex.get(), CLOCK_MONOTONIC, &deadline);
    }
    if (result == EOWNERDEAD) {
        // Abandoned: report "not acquired", but do not keep a lock the caller
        // believes it does not hold, or the mutex would stay blocked forever.
        pthread_mutex_consistent(mMutex.get());
        pthread_mutex_unlock(mMutex.get());
        return false;
    }
    return result == 0;
}

void oxMutex2::unlock()
{
    pthread_mutex_unlock(mMutex.get());
}

// ---------------------------------------------------------------- oxMutexSystem

namespace {

// Lock files live in a folder only this user can write, so nobody else can
// plant or hold them.
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

std::string lockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::string folder = std::string(runtime) + "/oxMutex";
        mkdir(folder.c_str(), 0700);
        if (isPrivateFolder(folder))
            return folder;
    }
    const std::string folder = "/tmp/oxMutex-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    if (isPrivateFolder(folder))
        return folder;
    return {};
}

// FNV-1a, 64 bits: stable across runs and builds, unlike std::hash.
std::uint64_t nameHash(const std::string& name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

oxMutexSystem::oxMutexSystem(const char* name)
{
    impl::reportIfBeforeFullInit(kMutexBeforeInit);

    std::string text = name ? std::string(name) : oxSystemUtils::CreateUuid(true);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    text = "Global\\" + text;

    const std::string folder = lockFolder();
    if (folder.empty()) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "No private folder for the lock file of the system mutex " << text;
        return;
    }
    char file[40];
    std::snprintf(file, sizeof(file), "/%016" PRIx64 ".lock", nameHash(text));
    const std::string path = folder + file;
    mFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mFd < 0) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Cannot open the lock file " << path << " of the system mutex " << text;
        return;
    }
    mPath = path;
    mRemoveFile = name == nullptr;
}

oxMutexSystem::~oxMutexSystem()
{
    // Nobody else can know an unnamed mutex's file: do not leave it behind.
    if (mRemoveFile)
        unlink(mPath.c_str());
    if (mFd >= 0)
        close(mFd); // releases a lock still held
}

void oxMutexSystem::lock()
{
    mLocal.lock();
    if (mDepth++ == 0 && mFd >= 0) {
        while (flock(mFd, LOCK_EX) != 0 && errno == EINTR) {}
    }
}

void oxMutexSystem::unlock()
{
    if (--mDepth == 0 && mFd >= 0)
        flock(mFd, LOCK_UN);
    mLocal.unlock();
}

// ---------------------------------------------------------------- lockers

oxMutexLocker::oxMutexLocker(oxMutex& mutex, bool lockNow) : mMutex(mutex)
{
    if (lockNow)
        lock();
}

oxMutexLocker::~oxMutexLocker()
{
    unlock();
}

void oxMutexLocker::lock()
{
    if (!mLocked) {
        mMutex.lock();
        mLocked = true;
    }
}

void oxMutexLocker::unlock()
{
    if (mLocked) {
        mMutex.unlock();
        mLocked = false;
    }
}

oxMutexSystemLocker::oxMutexSystemLocker(oxMutexSystem& mutex, bool lockNow) : mMutex(mutex)
{
    if (lockNow)
        lock();
}

oxMutexSystemLocker::~oxMutexSystemLocker()
{
    unlock();
}

void oxMutexSystemLocker::lock()
{
    if (!mLocked) {
        mMutex.lock();
        mLocked = true;
    }
}

void oxMutexSystemLocker::unlock()
{
    if (mLocked) {
        mMutex.unlock();
        mLocked = false;
    }
}

// ---------------------------------------------------------------- oxSemaphore

oxSemaphore::oxSemaphore(unsigned int initialCount) : mCount(initialCount)
{}

void oxSemaphore::acquire(unsigned int n)
{
    oxMutexLocker locker(mMutex);
    while (mCount.load(std::memory_order_relaxed) < n)
        mCondition.wait(&mMutex);
    mCount.fetch_sub(n, std::memory_order_relaxed);
}

void oxSemaphore::release(unsigned int n)
{
    if (n == 0)
        return;
    oxMutexLocker locker(mMutex);
    mCount.fetch_add(n, std::memory_order_relaxed);
    mCondition.wakeAll();
}

} // namespace ox
