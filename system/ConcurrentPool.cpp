#include "system/ConcurrentPool.h"

#include "system/oxAssert.h"
#include "system/oxLog.h"

#include <cstdlib>

namespace ox {

ConcurrentPool::SolverBase::~SolverBase() = default;

ConcurrentPool::Worker::Worker(ConcurrentPool* pool) : mPool(pool)
{}

ConcurrentPool::Worker::~Worker()
{
    // run() reads this worker's fields: join before they go.
    waitThread(kInfinite);
}

namespace {

// Holds a mutex taken spinning until the end of the scope.
class SpinningLocker {
public:
    explicit SpinningLocker(oxMutex& mutex) : mMutex(mutex) { impl::lockSpinning(mMutex); }
    ~SpinningLocker() { mMutex.unlock(); }
    SpinningLocker(const SpinningLocker&) = delete;
    SpinningLocker& operator=(const SpinningLocker&) = delete;

private:
    oxMutex& mMutex;
};

} // namespace

void ConcurrentPool::Worker::run()
{
    ConcurrentPool& pool = *mPool;
    for (;;) {
        // Read before the assignment is looked at: work handed out after the
        // look rings again, and the wait below returns at once.
        const std::uint32_t rung = pool.mDoorbell.load(std::memory_order_acquire);
        {
            const SpinningLocker locker(pool.mMutex);
            if (!mKeepRunning)
                return;
            if (mSolver) {
                mSolver->solve(pool.mMutex, pool.mSolveCondition);
                mSolver = nullptr;
                if (--pool.mBusyCount == 0)
                    pool.mDoneCondition.wakeAll();
                continue;
            }
        }
        pool.mDoorbell.wait(rung, std::memory_order_acquire);
    }
}

ConcurrentPool::ConcurrentPool(unsigned int workerCount) : mWorkerCount(workerCount < 2 ? 1 : workerCount)
{
    mWorkers.reserve(mWorkerCount);
    for (unsigned int i = 0; i < mWorkerCount; ++i) {
        mWorkers.push_back(std::make_unique<Worker>(this));
        mWorkers.back()->startThread(nullptr);
    }
}

ConcurrentPool::~ConcurrentPool()
{
    {
        oxMutexLocker locker(mMutex);
        OX_ASSERT(!mInUse);
        for (const auto& worker : mWorkers)
            worker->mKeepRunning = false;
        ringDoorbell();
    }
    // Each worker joins its thread, which uses the members below: before they go.
    mWorkers.clear();
}

void ConcurrentPool::beginExecute()
{
    while (mInUse)
        mDoneCondition.wait(&mMutex, 100);
    mInUse = true;
}

void ConcurrentPool::runSolvers(const std::vector<SolverBase*>& solvers)
{
    for (std::size_t i = 0; i < mWorkers.size(); ++i)
        mWorkers[i]->mSolver = solvers[i];
    mBusyCount = static_cast<int>(mWorkers.size());
    ringDoorbell();
    while (mBusyCount != 0)
        mDoneCondition.wait(&mMutex);
}

void ConcurrentPool::ringDoorbell()
{
    mDoorbell.fetch_add(1, std::memory_order_release);
    mDoorbell.notify_all();
}

void ConcurrentPool::endExecute()
{
    mInUse = false;
    // Other submitters may wait for the pool.
    mDoneCondition.wakeAll();
}

namespace concurrent {

namespace {
std::unique_ptr<ConcurrentPool> sPool;
}

ConcurrentPool& GetConcurrentPool()
{
    if (!sPool) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "The concurrent pool is used outside a full start of oxSystem";
        std::abort();
    }
    return *sPool;
}

ConcurrentPool* GetConcurrentPoolPointer()
{
    return sPool.get();
}

void CreateConcurrentPool(unsigned int workerCount)
{
    if (!sPool)
        sPool = std::make_unique<ConcurrentPool>(workerCount);
}

void DestroyConcurrentPool()
{
    sPool.reset();
}

} // namespace concurrent

} // namespace ox
