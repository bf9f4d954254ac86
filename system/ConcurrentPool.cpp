#include "system/ConcurrentPool.h"

#include "system/oxLog.h"

#include <cstdlib>

namespace ox {

ConcurrentPool::SolverBase::~SolverBase()
{
    for (SolverBase* clone : mClones)
        delete clone;
}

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
    pool.mMutex.lock();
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
    pool.mMutex.unlock();
}

ConcurrentPool::ConcurrentPool(unsigned int workerCount) : mWorkerCount(workerCount < 2 ? 1 : workerCount)
{
    mWorkers.reserve(mWorkerCount);
    for (unsigned int i = 0; i < mWorkerCount; ++i) {
        mWorkers.push_back(new Worker(this));
        mWorkers.back()->startThread(nullptr);
    }
}

ConcurrentPool::~ConcurrentPool()
{
    mMutex.lock();
    for (Worker* worker : mWorkers)
        worker->mKeepRunning = false;
    mWorkCondition.wakeAll();
    mMutex.unlock();
    for (Worker* worker : mWorkers)
        delete worker;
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
ConcurrentPool* sPool = nullptr;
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
    return sPool;
}

void CreateConcurrentPool(unsigned int workerCount)
{
    if (!sPool)
        sPool = new ConcurrentPool(workerCount);
}

void DestroyConcurrentPool()
{
    delete sPool;
    sPool = nullptr;
}

} // namespace concurrent

} // namespace ox
