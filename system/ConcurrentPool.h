#pragma once

#include "system/oxSystemApi.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ox {

namespace impl {

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes a mutex that its holders keep for a few microseconds at most. A
// thread that blocked on it would sleep in the kernel and wake tens of
// microseconds after it came free, and each thread queued behind it would
// wait out such a wake-up in turn: when the workers of a pool all ask for it
// at once, the last one got it a few hundred microseconds late.
inline void lockSpinning(oxMutex& mutex)
{
    if (mutex.tryLock())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    for (unsigned spin = 1;; ++spin) {
        cpuRelax();
        if (mutex.tryLock())
            return;
        if (spin % 16 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    mutex.lock();
}

} // namespace impl

// A fixed set of worker threads running one tree-shaped computation at a
// time: workers take contents in batches, and processing a batch may produce
// new contents that go back into the shared list until nothing is left.
class OX_SYSTEM_API ConcurrentPool {
public:
    class Worker;

    // One participant of a computation; entered and left with the pool mutex
    // held. Owns the clones a pool made of it.
    class SolverBase {
    public:
        SolverBase() = default;
        // A copy is a new solver: it never shares the original's clones.
        SolverBase(const SolverBase&) {}
        SolverBase& operator=(const SolverBase&) { return *this; }
        virtual ~SolverBase();

        virtual void solve(oxMutex& poolMutex, oxWaitCondition& solveCondition) = 0;

    protected:
        friend class ConcurrentPool;
        std::vector<std::unique_ptr<SolverBase>> mClones;
    };

    // Base of the concrete solvers (Worker derives from it, CRTP). Worker
    // provides a copy constructor (a clone shares the master's context) and
    //   bool processContents(std::vector<Content*>& batch,
    //                        std::vector<Content*>& newContents,
    //                        IntermediateResult& result);
    //   void combineResult(IntermediateResult& combined, const IntermediateResult& part);
    // and may hide resetResult to give results another starting value.
    // processContents returning false stops the whole computation.
    template <class Content, class IntermediateResult, class WorkerT>
    class RecursiveSolverInterface : public SolverBase {
    public:
        struct SolverContext {
            std::vector<Content*> pending; // owned
            std::size_t inFlight = 0;
            std::size_t solverCount = 1;
            std::size_t waiterCount = 0;
            std::size_t maxBatchSize = 0; // 0: no limit
            bool stop = false;
            IntermediateResult result{};

            ~SolverContext()
            {
                for (Content* content : pending)
                    delete content;
            }
        };

        RecursiveSolverInterface() : mContext(std::make_shared<SolverContext>()) {}
        RecursiveSolverInterface(const RecursiveSolverInterface& other)
            : SolverBase(other), mContext(other.mContext), mResult(other.mResult)
        {}
        ~RecursiveSolverInterface() override
        {
            for (Content* content : mBatch)
                delete content;
            for (Content* content : mNewContents)
                delete content;
        }

        void solve(oxMutex& poolMutex, oxWaitCondition& condition) override;
        // Called on every solver when a computation is handed out.
        virtual void prepareSolve() {}

        static void resetResult(IntermediateResult& result) { result = IntermediateResult{}; }

        SolverContext& getContext() { return *mContext; }
        const SolverContext& getContext() const { return *mContext; }
        // The combined result of the last computation.
        const IntermediateResult& getResult() const { return mContext->result; }
        IntermediateResult& getIntermediateResult() { return mResult; }

    private:
        friend class ConcurrentPool;
        std::shared_ptr<SolverContext> mContext;
        std::vector<Content*> mBatch;
        std::vector<Content*> mNewContents;
        IntermediateResult mResult{};
    };

    // A depth-first walk over a tree whose nodes are small values. Each
    // worker keeps the nodes it has still to visit on a stack of its own, so
    // that nothing is allocated or locked per node; when another worker has
    // run dry, a busy one hands over part of its stack. WorkerT provides
    //   void visit(const Content& content, std::vector<Content>& stack,
    //              IntermediateResult& result);
    // which pushes the children to walk onto stack (the last one pushed is
    // visited next), and the copy constructor and combineResult of the
    // recursive solver. The roots handed to execute are walked first.
    // Workers are written at every node: each has cache lines of its own.
    template <class Content, class IntermediateResult, class WorkerT>
    class alignas(64) WalkSolverInterface : public RecursiveSolverInterface<Content, IntermediateResult, WorkerT> {
        using Base = RecursiveSolverInterface<Content, IntermediateResult, WorkerT>;

    public:
        WalkSolverInterface() : mShare(std::make_shared<Share>()) {}
        WalkSolverInterface(const WalkSolverInterface& other) : Base(other), mShare(other.mShare) {}

        // The batch protocol is not used: solve below hands out the nodes.
        bool processContents(std::vector<Content*>&, std::vector<Content*>&, IntermediateResult&) { return true; }
        void solve(oxMutex& poolMutex, oxWaitCondition& condition) override;
        // Forgets what the last walk left; a worker that hides it calls it.
        void prepareSolve() override
        {
            Share& share = *mShare;
            share.queue.clear();
            share.workers = this->getContext().solverCount;
            share.active = 0;
            share.waiting = 0;
            share.update();
            mStack.clear();
        }

    private:
        // What the workers of one walk hand each other, guarded by the pool
        // mutex except for the atomics, which workers read without it.
        struct Share {
            std::vector<Content> queue; // given up by busy workers
            std::size_t workers = 1;    // taking part in the walk
            std::size_t active = 0;     // walking nodes of their own
            std::size_t waiting = 0;    // waiting for some
            // While workers wait and the queue is empty, the number of
            // workers without nodes: a busy worker keeps one part of its
            // stack for itself and gives the rest away, one part for each.
            std::atomic<std::size_t> hungry{0};
            // Moves whenever nodes are queued or the walk ends.
            std::atomic<std::uint64_t> news{0};

            void update()
            {
                hungry.store(queue.empty() && waiting > 0 && workers > active ? workers - active : 0,
                             std::memory_order_relaxed);
            }
            void announce() { news.fetch_add(1, std::memory_order_release); }
        };

        void waitForNodes(oxMutex& poolMutex, oxWaitCondition& condition);
        void takeShare();
        void walk(oxMutex& poolMutex, oxWaitCondition& condition);
        void giveAway(std::size_t parts, oxMutex& poolMutex, oxWaitCondition& condition);

        std::shared_ptr<Share> mShare;
        std::vector<Content> mStack;
    };

    // count below 2 gives one worker.
    explicit ConcurrentPool(unsigned int workerCount);
    // Must not run while a computation runs.
    ~ConcurrentPool();

    ConcurrentPool(const ConcurrentPool&) = delete;
    ConcurrentPool& operator=(const ConcurrentPool&) = delete;

    unsigned int getWorkerCount() const { return mWorkerCount; }

    // Runs one computation over contents on all workers; blocks until it ends
    // (not to be called from a worker of this pool). contents is moved into
    // the master's context and left empty. True when no solver stopped it.
    template <class Content, class IntermediateResult, class WorkerT>
    bool execute(std::vector<Content*>& contents,
                 RecursiveSolverInterface<Content, IntermediateResult, WorkerT>& master);

    class Worker : public oxThread {
    public:
        explicit Worker(ConcurrentPool* pool);
        ~Worker() override;

    protected:
        void run() override;

    private:
        friend class ConcurrentPool;
        SolverBase* mSolver = nullptr;
        ConcurrentPool* mPool;
        bool mKeepRunning = true;
    };

private:
    // Holds the pool for one computation and frees it on every way out, so
    // that a solver's copy or preparation that throws cannot leave every later
    // submitter waiting. Made and destroyed with the pool mutex held.
    class InUseGuard {
    public:
        explicit InUseGuard(ConcurrentPool& pool) : mPool(pool) { mPool.beginExecute(); }
        ~InUseGuard() { mPool.endExecute(); }
        InUseGuard(const InUseGuard&) = delete;
        InUseGuard& operator=(const InUseGuard&) = delete;

    private:
        ConcurrentPool& mPool;
    };

    // Waits until no computation runs, then marks the pool in use (mutex held).
    void beginExecute();
    // Frees the pool and wakes the other submitters (mutex held).
    void endExecute();
    // Wakes every idle worker to look at its assignment.
    void ringDoorbell();
    // Hands the solvers to the workers and waits for the end (mutex held on
    // entry and on return).
    void runSolvers(const std::vector<SolverBase*>& solvers);

    std::vector<std::unique_ptr<Worker>> mWorkers;
    oxMutex mMutex;
    oxWaitCondition mSolveCondition;
    // Idle workers wait on this counter, which moves whenever work is handed
    // out, rather than on a condition of the mutex: woken by a condition,
    // all of them would first have to take the mutex back one after the
    // other, each asleep until the one before let it go. Woken here, they
    // take it spinning, each for the moment it needs.
    std::atomic<std::uint32_t> mDoorbell{0};
    oxWaitCondition mDoneCondition;
    int mBusyCount = 0;
    unsigned int mWorkerCount = 1;
    bool mInUse = false;
};

namespace concurrent {
// The process-wide pool, between the full start and the last stop of the
// system library. Asking for it outside that time is a fatal error.
OX_SYSTEM_API ConcurrentPool& GetConcurrentPool();
// Null when there is none.
OX_SYSTEM_API ConcurrentPool* GetConcurrentPoolPointer();
// Used by the start-up: create (replacing none) and delete the process-wide pool.
OX_SYSTEM_API void CreateConcurrentPool(unsigned int workerCount);
OX_SYSTEM_API void DestroyConcurrentPool();
} // namespace concurrent

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::RecursiveSolverInterface<Content, IntermediateResult, WorkerT>::solve(oxMutex& poolMutex,
                                                                                           oxWaitCondition& condition)
{
    SolverContext& context = *mContext;
    for (;;) {
        if (context.stop) {
            for (Content* content : context.pending)
                delete content;
            context.pending.clear();
        }
        if (context.pending.empty()) {
            if (context.inFlight == 0)
                break;
            ++context.waiterCount;
            condition.wait(&poolMutex);
            --context.waiterCount;
            continue;
        }

        std::size_t n = (context.inFlight + context.pending.size()) / context.solverCount;
        if (n > context.pending.size())
            n = context.pending.size();
        if (n < 1)
            n = 1;
        if (context.maxBatchSize != 0 && n > context.maxBatchSize)
            n = context.maxBatchSize;

        // Depth first: take from the end, new contents go to the end.
        mBatch.assign(context.pending.end() - static_cast<std::ptrdiff_t>(n), context.pending.end());
        context.pending.resize(context.pending.size() - n);
        context.inFlight += n;
        if (!context.pending.empty() && context.waiterCount > 0)
            condition.wakeOne();

        poolMutex.unlock();
        const bool keepGoing = static_cast<WorkerT*>(this)->processContents(mBatch, mNewContents, mResult);
        for (Content* content : mBatch)
            delete content;
        mBatch.clear();
        poolMutex.lock();

        if (!keepGoing)
            context.stop = true;
        context.inFlight -= n;
        context.pending.insert(context.pending.end(), mNewContents.begin(), mNewContents.end());
        mNewContents.clear();
    }
    condition.wakeAll();
    static_cast<WorkerT*>(this)->combineResult(context.result, mResult);
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::solve(oxMutex& poolMutex,
                                                                                     oxWaitCondition& condition)
{
    Share& share = *mShare;
    auto& context = this->getContext();
    // The first worker in moves the roots over (every worker enters with
    // the pool mutex held).
    for (Content* root : context.pending) {
        share.queue.push_back(std::move(*root));
        delete root;
    }
    context.pending.clear();
    for (;;) {
        if (share.queue.empty()) {
            if (share.active == 0)
                break;
            ++share.waiting;
            share.update();
            waitForNodes(poolMutex, condition);
            --share.waiting;
            share.update();
            continue;
        }
        takeShare();
        ++share.active;
        share.update();
        if (!share.queue.empty()) {
            share.announce();
            if (share.waiting > 0)
                condition.wakeOne();
        }
        poolMutex.unlock();
        walk(poolMutex, condition);
        impl::lockSpinning(poolMutex);
        if (--share.active == 0 && share.queue.empty())
            share.announce();
        share.update();
    }
    // The last one out releases the waiters.
    condition.wakeAll();
    static_cast<WorkerT*>(this)->combineResult(context.result, this->getIntermediateResult());
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::waitForNodes(
    oxMutex& poolMutex, oxWaitCondition& condition)
{
    // A busy worker hands nodes over within microseconds of seeing this one
    // hungry: watching for them a little while costs less than sleeping
    // and being woken. Then the state is checked again under the mutex.
    Share& share = *mShare;
    const std::uint64_t seen = share.news.load(std::memory_order_relaxed);
    poolMutex.unlock();
    bool moved = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (unsigned spin = 1; !moved; ++spin) {
        moved = share.news.load(std::memory_order_acquire) != seen;
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
        impl::cpuRelax();
    }
    impl::lockSpinning(poolMutex);
    if (!moved && share.queue.empty() && share.active != 0)
        condition.wait(&poolMutex);
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::takeShare()
{
    // Half of an even share among the workers without nodes, this one
    // included (those still to arrive take theirs as they come); the rest
    // stays queued. Nodes a worker holds only it can give away, and it does
    // so only while it runs: on a machine with other work, a worker the
    // system leaves waiting for a processor held a whole share that the
    // others, done with theirs, then waited for. Queued nodes lie in stack
    // order, those nearest the roots (the largest subtrees) first: taking
    // every n-th gives each worker some of every depth.
    Share& share = *mShare;
    std::vector<Content>& queue = share.queue;
    const std::size_t idle = share.workers > share.active ? share.workers - share.active : 1;
    const std::size_t stride = share.workers > 1 ? 2 * idle : 1;
    mStack.clear();
    if (stride <= 1) {
        mStack.swap(queue);
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (i % stride == 0)
            mStack.push_back(std::move(queue[i]));
        else
            queue[kept++] = std::move(queue[i]);
    }
    queue.resize(kept);
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::walk(oxMutex& poolMutex,
                                                                                    oxWaitCondition& condition)
{
    WorkerT& worker = *static_cast<WorkerT*>(this);
    IntermediateResult& result = this->getIntermediateResult();
    const std::atomic<std::size_t>& hungry = mShare->hungry;
    while (!mStack.empty()) {
        const Content content = std::move(mStack.back());
        mStack.pop_back();
        worker.visit(content, mStack, result);
        if (mStack.size() >= 2) {
            const std::size_t parts = hungry.load(std::memory_order_relaxed);
            if (parts != 0)
                giveAway(parts, poolMutex, condition);
        }
    }
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::giveAway(
    std::size_t parts, oxMutex& poolMutex, oxWaitCondition& condition)
{
    // This worker keeps every (parts + 1)-th node counted from the top, the
    // next one it visits among them, and gives the rest: a plain half from
    // the bottom would give away nearly all the large subtrees and leave it
    // the leaves of one group, so that it soon asked back. Every busy worker
    // sees the same hunger: a held mutex means another one is feeding the
    // waiters, so this one goes on walking rather than queue behind it.
    Share& share = *mShare;
    if (!poolMutex.tryLock())
        return;
    if (!share.queue.empty() || share.waiting == 0) {
        poolMutex.unlock();
        return;
    }
    const std::size_t stride = parts + 1;
    const std::size_t size = mStack.size();
    for (std::size_t i = 0; i < size; ++i)
        if ((size - 1 - i) % stride != 0)
            share.queue.push_back(mStack[i]);
    share.update();
    share.announce();
    condition.wakeAll();
    poolMutex.unlock();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i)
        if ((size - 1 - i) % stride == 0)
            mStack[kept++] = std::move(mStack[i]);
    mStack.resize(kept);
}

template <class Content, class IntermediateResult, class WorkerT>
bool ConcurrentPool::execute(std::vector<Content*>& contents,
                             RecursiveSolverInterface<Content, IntermediateResult, WorkerT>& master)
{
    using Interface = RecursiveSolverInterface<Content, IntermediateResult, WorkerT>;

    oxMutexLocker locker(mMutex);
    const InUseGuard inUse(*this);

    // Clones are kept for later computations.
    master.mClones.reserve(mWorkers.size());
    while (master.mClones.size() < mWorkers.size())
        master.mClones.push_back(std::make_unique<WorkerT>(static_cast<const WorkerT&>(master)));

    typename Interface::SolverContext& context = *master.mContext;
    for (Content* content : context.pending)
        delete content;
    context.pending.clear();
    context.inFlight = 0;
    context.solverCount = mWorkers.size();
    context.waiterCount = 0;
    context.maxBatchSize = 0;
    context.stop = false;
    WorkerT::resetResult(context.result);
    context.pending = std::move(contents);
    contents.clear();

    std::vector<SolverBase*> solvers;
    for (std::size_t i = 0; i < mWorkers.size(); ++i)
        solvers.push_back(master.mClones[i].get());
    for (SolverBase* solver : solvers) {
        WorkerT* clone = static_cast<WorkerT*>(solver);
        clone->prepareSolve();
        WorkerT::resetResult(clone->getIntermediateResult());
    }
    runSolvers(solvers);
    return !context.stop;
}

} // namespace ox
