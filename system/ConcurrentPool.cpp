#include "system/ConcurrentPool.h"

#include "system/oxAssert.h"
#include "system/oxLog.h"
#include "system/oxPoolTrace.h"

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

// A computation that follows another closely (a walk repeated from the GUI)
// finds the workers awake for this long; after it they sleep and take no
// processor time.
constexpr auto kIdleSpin = std::chrono::microseconds(50);

void ConcurrentPool::Worker::run()
{
    ConcurrentPool& pool = *mPool;
    concurrent::setPoolTraceSlot(static_cast<int>(mIndex));
    for (;;) {
        // Read before the assignment is looked at: work handed out after the
        // look rings again, and the wait below returns at once.
        const std::uint32_t rung = pool.mDoorbell.load(std::memory_order_acquire);
        if (!mKeepRunning.load(std::memory_order_acquire))
            return;
        // Looked at without the mutex, so that a worker with nothing to do,
        // between computations or when its assignment was taken back, does
        // not queue for it behind the workers starting theirs.
        if (mSolver.load(std::memory_order_acquire)) {
            const SpinningLocker locker(pool.mMutex);
            SolverBase* solver = mSolver.load(std::memory_order_relaxed);
            if (!solver)
                continue;
            concurrent::markPool(concurrent::PoolMark::Assigned);
            mSolving = true;
            solver->solve(pool.mMutex, pool.mSolveCondition);
            mSolving = false;
            mSolver.store(nullptr, std::memory_order_relaxed);
            concurrent::markPool(concurrent::PoolMark::Left);
            pool.leave();
            continue;
        }
        const auto until = std::chrono::steady_clock::now() + kIdleSpin;
        bool rang = false;
        for (unsigned spin = 1; !rang; ++spin) {
            impl::cpuRelax();
            rang = pool.mDoorbell.load(std::memory_order_acquire) != rung;
            if (spin % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
        }
        if (!rang)
            pool.mDoorbell.wait(rung, std::memory_order_acquire);
        // The last computation's record is still open when the pool ends.
        if (mKeepRunning.load(std::memory_order_relaxed))
            concurrent::markPool(concurrent::PoolMark::Woken);
    }
}

ConcurrentPool::ConcurrentPool(unsigned int workerCount) : mWorkerCount(workerCount < 2 ? 1 : workerCount)
{
    // The submitter is the last worker.
    mWorkers.reserve(mWorkerCount - 1);
    for (unsigned int i = 0; i + 1 < mWorkerCount; ++i) {
        mWorkers.push_back(std::make_unique<Worker>(this));
        mWorkers.back()->mIndex = i;
        mWorkers.back()->startThread(nullptr);
    }
}

ConcurrentPool::~ConcurrentPool()
{
    {
        oxMutexLocker locker(mMutex);
        OX_ASSERT(!mInUse);
        for (const auto& worker : mWorkers)
            worker->mKeepRunning.store(false, std::memory_order_relaxed);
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

namespace {

// A throw from a solver would leave the others waiting for its contents:
// the submitting thread ends the process as a pool thread would.
void solveHere(ConcurrentPool::SolverBase& solver, oxMutex& mutex, oxWaitCondition& condition) noexcept
{
    solver.solve(mutex, condition);
}

} // namespace

// The submitter waits for the workers' ends this long before it sleeps: they
// end within a few hundred microseconds of each other, and a sleeping
// submitter is woken tens of microseconds after the last one, hundreds when
// the machine is busy.
constexpr auto kEndSpin = std::chrono::microseconds(100);
constexpr auto kEndYield = std::chrono::milliseconds(1);

void ConcurrentPool::runSolvers(const std::vector<SolverBase*>& solvers)
{
    OX_ASSERT(solvers.size() == mWorkers.size() + 1);
    for (std::size_t i = 0; i < mWorkers.size(); ++i)
        mWorkers[i]->mSolver.store(solvers[i], std::memory_order_relaxed);
    mBusyCount.store(static_cast<int>(mWorkers.size()), std::memory_order_relaxed);
    concurrent::markPool(concurrent::PoolMark::Ring);
    // Rung with the mutex free: waking the workers takes this thread a
    // while, and workers woken meanwhile would find the mutex held, give up
    // spinning and sleep on it, to be woken once more, one after the other.
    // Whichever thread then enters first starts the computation.
    if (!mWorkers.empty()) {
        mMutex.unlock();
        ringDoorbell();
        concurrent::markPool(concurrent::PoolMark::Rung);
        impl::lockSpinning(mMutex);
    }
    solveHere(*solvers.back(), mMutex, mSolveCondition);
    // The computation is over when a solver leaves solve. A thread that has
    // not begun yet (woken late, or waiting for a processor) would only find
    // that out: its assignment is taken back rather than waited for.
    for (const auto& worker : mWorkers)
        if (worker->mSolver.load(std::memory_order_relaxed) && !worker->mSolving) {
            worker->mSolver.store(nullptr, std::memory_order_relaxed);
            mBusyCount.fetch_sub(1, std::memory_order_relaxed);
        }
    if (mBusyCount.load(std::memory_order_acquire) != 0)
        waitForWorkers();
    concurrent::markPool(concurrent::PoolMark::AllDone);
    concurrent::setPoolTraceSlot(-1);
}

void ConcurrentPool::waitForWorkers()
{
    mMutex.unlock();
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spin = 1; mBusyCount.load(std::memory_order_acquire) != 0; ++spin) {
        if (spin % 64 != 0) {
            impl::cpuRelax();
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > kEndYield)
            break;
        // A worker still to end may wait for this processor.
        if (waited > kEndSpin)
            impl::yieldThread();
    }
    impl::lockSpinning(mMutex);
    while (mBusyCount.load(std::memory_order_acquire) != 0) {
        mSubmitterAsleep = true;
        mDoneCondition.wait(&mMutex);
        mSubmitterAsleep = false;
    }
}

void ConcurrentPool::leave()
{
    if (mBusyCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && mSubmitterAsleep)
        mDoneCondition.wakeAll();
}

void ConcurrentPool::traceEnter()
{
    if (!concurrent::poolTraceOn())
        return;
    concurrent::beginPoolTrace(static_cast<unsigned>(mWorkers.size()));
    concurrent::setPoolTraceSlot(static_cast<int>(mWorkers.size()));
    concurrent::markPool(concurrent::PoolMark::Enter);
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
