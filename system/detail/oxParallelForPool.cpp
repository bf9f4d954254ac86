#include "system/detail/oxParallelForPool.h"

#include <chrono>
#include <system_error>

#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ox::impl {

namespace {

// Set for good once the pool is being destroyed, or in a forked child.
std::atomic<bool> gClosed{false};
std::atomic<bool> gForked{false};
std::vector<std::thread>* gOrphans = nullptr;

// Loops of a drawing follow each other within microseconds: a helper (or a
// caller waiting for its helpers) that spins this long before sleeping
// usually skips a sleep and wake-up, and costs little when it does not.
constexpr std::chrono::microseconds kSpin{40};

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() holds or kSpin has passed; answers ready().
template <class Ready>
bool spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready())
                return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return ready();
    }
}

void closeInChild()
{
    gForked.store(true, std::memory_order_relaxed);
    gClosed.store(true, std::memory_order_relaxed);
}

} // namespace

ParallelForPool* ParallelForPool::instance()
{
    if (gClosed.load(std::memory_order_acquire))
        return nullptr;
    static ParallelForPool pool;
    return &pool;
}

ParallelForPool::ParallelForPool()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    mCapacity = hardware > 1 ? hardware - 1 : 0;
    mHelpers.reserve(mCapacity);
    mIdle.reserve(mCapacity);
    mThreads.reserve(mCapacity);
    pthread_atfork(nullptr, nullptr, closeInChild);
}

ParallelForPool::~ParallelForPool()
{
    gClosed.store(true, std::memory_order_release);
    if (gForked.load(std::memory_order_relaxed)) {
        // A forked child has copies of the handles but not the threads (and
        // perhaps a mutex some thread held at the fork): joining would wait
        // forever, so the handles are kept, unjoined, where nothing destroys them.
        gOrphans = new std::vector<std::thread>(std::move(mThreads));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShutdown = true;
    }
    for (const auto& helper : mHelpers)
        helper->wake.notify_one();
    for (std::thread& thread : mThreads) {
        // A loop body that ends the process runs the exit on a helper, which cannot join itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

unsigned ParallelForPool::recruit(Task& task, unsigned wanted)
{
    std::vector<Helper*> woken;
    unsigned taken = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mShutdown)
            return 0;
        while (taken < wanted && !mIdle.empty()) {
            Helper* helper = mIdle.back();
            mIdle.pop_back();
            helper->task.store(&task, std::memory_order_release);
            woken.push_back(helper);
            ++taken;
        }
        while (taken < wanted && mThreads.size() < mCapacity) {
            mHelpers.push_back(std::make_unique<Helper>());
            Helper& helper = *mHelpers.back();
            helper.task.store(&task, std::memory_order_relaxed);
            try {
                mThreads.emplace_back([this, &helper] { serve(helper); });
            } catch (const std::system_error&) {
                // Out of threads: the loop runs with the helpers it has.
                mHelpers.pop_back();
                break;
            }
            ++taken;
        }
        task.mHelpers.store(taken, std::memory_order_relaxed);
    }
    // Outside the lock, so that a woken helper does not wake only to block on it.
    for (Helper* helper : woken)
        helper->wake.notify_one();
    return taken;
}

void ParallelForPool::waitFor(Task& task)
{
    if (spinUntil([&] { return task.mHelpers.load(std::memory_order_acquire) == 0; }))
        return;
    std::unique_lock<std::mutex> lock(mMutex);
    task.mLeft.wait(lock, [&] { return task.mHelpers.load(std::memory_order_relaxed) == 0; });
}

void ParallelForPool::serve(Helper& self)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        Task* task = self.task.load(std::memory_order_relaxed);
        if (!task) {
            if (mShutdown)
                return;
            lock.unlock();
            spinUntil([&] { return self.task.load(std::memory_order_acquire) != nullptr; });
            lock.lock();
            task = self.task.load(std::memory_order_relaxed);
            if (!task) {
                if (mShutdown)
                    return;
                self.wake.wait(lock);
                continue;
            }
        }
        lock.unlock();
        task->run();
        lock.lock();
        self.task.store(nullptr, std::memory_order_relaxed);
        mIdle.push_back(&self);
        const unsigned left = task->mHelpers.load(std::memory_order_relaxed) - 1;
        if (left == 0)
            task->mLeft.notify_one();
        task->mHelpers.store(left, std::memory_order_release);
    }
}

} // namespace ox::impl
