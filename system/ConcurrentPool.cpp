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

void ConcurrentPool::Worker::run()
{
    ConcurrentPool& pool = *mPool;
    oxMutexLocker locker(pool.mMutex);
    while (mKeepRunning) {
        if (mSolver) {
            mSolver->solve(pool.mMutex, pool.mSolveCondition);
            mSolver = nullptr;
            if (--pool.mBusyCount == 0)
                pool.mDoneCondition.wakeAll();
        } else {
            pool.mWorkCondition.wait(&pool.mMutex);
        }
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
        mWorkCondition.wakeAll();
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
    mWorkCondition.wakeAll();
    while (mBusyCount != 0)
        mDoneCondition.wait(&mMutex);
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
