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
#include <sched.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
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
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer (GCC 12) does not intercept pthread_mutex_clocklock:
        // a lock taken that way is invisible to it, and every access under it
        // looks like a race. Poll with the intercepted trylock instead.
        for (;;) {
            result = pthread_mutex_trylock(mMutex.get());
            if (result != EBUSY)
                break;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
                result = ETIMEDOUT;
                break;
            }
            sched_yield();
        }
#else
        result = pthread_mutex_clocklock(mMutex.get(), CLOCK_MONOTONIC, &deadline);
#endif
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

// The state of one name in this process. Every object of the name shares it,
// so recursion is counted per name: a thread holding the name through one
// object takes it again through another instead of waiting on its own flock
// (flock excludes open files, even two of one process).
namespace impl {
struct SystemMutexName {
    std::string key;
    std::string path;
    int fd = -1;
    bool removeFile = false;    // unnamed: the lock file is ours alone
    std::recursive_mutex local; // threads of this process
    int depth = 0;              // guarded by local

    ~SystemMutexName()
    {
        // Nobody else can know an unnamed mutex's file: do not leave it behind.
        if (removeFile)
            unlink(path.c_str());
        if (fd >= 0)
            close(fd); // releases a lock still held
    }
};
} // namespace impl

namespace {

// The lock files' folder: the same for every process of the user, whatever
// its environment (two processes that chose different folders would both get
// in), and one only this user can write, so nobody else can plant or hold the
// files. Returns an open descriptor of the folder, or -1.
int openLockFolder(std::string& folder)
{
    folder = "/tmp/oxMutex-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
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

// Name -> state of the objects alive in this process. Never destroyed, so
// that mutexes of static objects can still be released at exit.
std::mutex& registryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<std::string, std::weak_ptr<impl::SystemMutexName>>& registry()
{
    static auto* map = new std::map<std::string, std::weak_ptr<impl::SystemMutexName>>;
    return *map;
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

    std::string failure;
    {
        const std::lock_guard<std::mutex> guard(registryMutex());
        auto& names = registry();
        if (auto it = names.find(text); it != names.end()) {
            mLock = it->second.lock();
            if (mLock)
                return;
        }
        // Whatever happens below, the objects of this name share one state.
        auto deleter = [](impl::SystemMutexName* name) {
            {
                const std::lock_guard<std::mutex> guard(registryMutex());
                auto& all = registry();
                if (auto it = all.find(name->key); it != all.end() && it->second.expired())
                    all.erase(it);
            }
            delete name;
        };
        mLock = std::shared_ptr<impl::SystemMutexName>(new impl::SystemMutexName, deleter);
        mLock->key = text;
        names[text] = mLock;

        std::string folder;
        const int folderFd = openLockFolder(folder);
        if (folderFd < 0) {
            failure = "No private folder for the lock file of the system mutex " + text;
        } else {
            char file[40];
            std::snprintf(file, sizeof(file), "%016" PRIx64 ".lock", nameHash(text));
            const std::string path = folder + "/" + file;
            mLock->fd = openat(folderFd, file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            close(folderFd);
            if (mLock->fd < 0) {
                failure = "Cannot open the lock file " + path + " of the system mutex " + text;
            } else {
                mLock->path = path;
                mLock->removeFile = name == nullptr;
            }
        }
    }
    if (!failure.empty())
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << failure;
}

oxMutexSystem::~oxMutexSystem() = default;

const std::string& oxMutexSystem::getLockFilePath() const
{
    return mLock->path;
}

void oxMutexSystem::lock()
{
    impl::SystemMutexName& state = *mLock;
    state.local.lock();
    if (state.depth++ == 0 && state.fd >= 0) {
        while (flock(state.fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
}

void oxMutexSystem::unlock()
{
    impl::SystemMutexName& state = *mLock;
    if (--state.depth == 0 && state.fd >= 0)
        flock(state.fd, LOCK_UN);
    state.local.unlock();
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
