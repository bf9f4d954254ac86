#pragma once

#include "system/oxSystemApi.h"

#include "system/oxMutex.h"
#include "system/oxThread.h"
#include "system/oxWaitCondition.h"
#include "system/oxPoolTrace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <sched.h>

namespace ox {

namespace impl {

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Gives the processor to another thread that is ready to run.
inline void yieldThread()
{
    sched_yield();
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

// The items one worker of a walk laid aside, items[head] the oldest. Guarded
// by locked; count, the number of items from head, is read without the lock
// to skip empty lanes; taken moves whenever another worker takes from it.
template <class Item>
struct alignas(64) WalkLane {
    std::atomic<bool> locked{false};
    std::atomic<std::size_t> count{0};
    std::atomic<std::uint32_t> taken{0};
    std::size_t head = 0;
    std::vector<Item> items;

    bool tryLock()
    {
        return !locked.load(std::memory_order_relaxed) && !locked.exchange(true, std::memory_order_acquire);
    }
    // A thread holding the lane may have lost its processor: after a while
    // the waiter gives its own away.
    void lock()
    {
        for (unsigned spin = 1; !tryLock(); ++spin) {
            if (spin % 128 == 0)
                yieldThread();
            else
                cpuRelax();
        }
    }
    void unlock() { locked.store(false, std::memory_order_release); }
};

// What the workers of one walk share.
template <class Item>
struct WalkShare {
    std::unique_ptr<WalkLane<Item>[]> lanes;
    std::size_t laneCount = 0;
    // Workers that entered the walk, each taking the next lane (guarded by
    // the pool mutex).
    std::size_t arrived = 0;
    // Workers holding items, their own or taken. A worker counts itself
    // before it takes any and stops counting itself only when its stack and
    // its lane are empty, so 0 means the walk is over.
    alignas(64) std::atomic<std::size_t> active{0};
    // Moves when items are laid aside while workers sleep, and when the walk
    // ends.
    alignas(64) std::atomic<std::uint32_t> news{0};
    std::atomic<std::uint32_t> sleepers{0};

    void reset(std::size_t workers)
    {
        if (laneCount != workers) {
            lanes.reset(new WalkLane<Item>[workers]);
            laneCount = workers;
        }
        for (std::size_t i = 0; i < laneCount; ++i) {
            lanes[i].items.clear();
            lanes[i].head = 0;
            lanes[i].count.store(0, std::memory_order_relaxed);
        }
        arrived = 0;
        active.store(0, std::memory_order_relaxed);
    }
    // Entered with the pool mutex held, holding when the worker took the
    // roots: it counts itself before any other worker can look. Leaves the
    // mutex, walks while the worker holds items or finds some, lets it see
    // the end of the walk and takes the mutex back.
    template <class Walk, class FindWork, class Ended>
    void walkUntilOver(oxMutex& poolMutex, bool holding, Walk walk, FindWork findWork, Ended ended)
    {
        if (holding)
            active.fetch_add(1, std::memory_order_seq_cst);
        poolMutex.unlock();
        if (holding || findWork()) {
            concurrent::markPool(concurrent::PoolMark::FirstItem);
            do
                walk();
            while (findWork());
        }
        concurrent::markPool(concurrent::PoolMark::WalkOver);
        ended();
        concurrent::markPool(concurrent::PoolMark::Ended);
        lockSpinning(poolMutex);
        concurrent::markPool(concurrent::PoolMark::Relocked);
    }
    void ring()
    {
        news.fetch_add(1, std::memory_order_seq_cst);
        news.notify_all();
    }
    bool anyLaid() const
    {
        for (std::size_t i = 0; i < laneCount; ++i)
            if (lanes[i].count.load(std::memory_order_seq_cst) != 0)
                return true;
        return false;
    }

    // Looks for items with take a while, then sleeps until some are laid
    // aside or the walk ends: near the end, sleeping workers leave the
    // processors to those still walking. True with items taken.
    // Between two looks the worker pauses longer each time, up to giving
    // its processor away: a look reads every other lane, and workers looking
    // without pause kept those lines moving between the cores while their
    // owners wrote them.
    template <class Take>
    bool findWork(Take take)
    {
        if (laneCount < 2)
            return false;
        constexpr unsigned kLongestPause = 64;
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        unsigned pause = 1;
        for (;;) {
            if (active.load(std::memory_order_acquire) == 0)
                return false;
            if (take())
                return true;
            if (pause < kLongestPause) {
                for (unsigned i = 0; i < pause; ++i)
                    cpuRelax();
                pause *= 2;
            } else {
                yieldThread();
            }
            if (std::chrono::steady_clock::now() < until)
                continue;
            const std::uint32_t seen = news.load(std::memory_order_seq_cst);
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (active.load(std::memory_order_seq_cst) != 0 && !anyLaid())
                news.wait(seen, std::memory_order_seq_cst);
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
            until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            pause = 1;
        }
    }
};

} // namespace impl

// The children first to last - 1 of group, or the roots of the walk when
// fromRoots, as a range walk holds them.
template <class Content>
struct WalkRange {
    Content group{};
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool fromRoots = false;
};

// A fixed set of workers running one tree-shaped computation at a time:
// workers take contents in batches, and processing a batch may produce new
// contents that go back into the shared list until nothing is left. The
// thread that submits a computation is one of the workers: a pool of n has
// n - 1 threads of its own, so that the submitter starts on the work at once
// instead of sleeping while the others wake, and the whole takes n
// processors, not n + 1.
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
    // worker keeps the few nodes it visits next on a stack of its own, so
    // that nothing is allocated or locked per node, and lays the rest of its
    // stack in a lane of its own. It takes back from its lane the nodes it
    // laid last; a worker without nodes takes from the others' lanes the
    // nodes laid first, nearest the roots, which head the largest subtrees.
    // The lanes are there for the case where the machine has other work: a
    // worker the system leaves waiting for a processor holds up no more than
    // the few nodes on its own stack, since the others take its lane without
    // asking it. WorkerT provides
    //   void visit(const Content& content, std::vector<Content>& stack,
    //              IntermediateResult& result);
    // which pushes the children to walk onto stack (the last one pushed is
    // visited next), and the copy constructor and combineResult of the
    // recursive solver. It may hide walkEnded, which every worker that took
    // part calls once no node is left anywhere, outside the pool mutex: the
    // workers' results are final there and may be read across workers. The
    // roots handed to execute are walked first, in order. Workers are
    // written at every node: each has cache lines of its own.
    template <class Content, class IntermediateResult, class WorkerT>
    class alignas(64) WalkSolverInterface : public RecursiveSolverInterface<Content, IntermediateResult, WorkerT> {
        using Base = RecursiveSolverInterface<Content, IntermediateResult, WorkerT>;

    public:
        WalkSolverInterface() : mShare(std::make_shared<Share>()) {}
        WalkSolverInterface(const WalkSolverInterface& other) : Base(other), mShare(other.mShare) {}

        // The batch protocol is not used: solve below hands out the nodes.
        bool processContents(std::vector<Content*>&, std::vector<Content*>&, IntermediateResult&) { return true; }
        void solve(oxMutex& poolMutex, oxWaitCondition& condition) override;
        void walkEnded() {}
        // Forgets what the last walk left; a worker that hides it calls it.
        void prepareSolve() override
        {
            mShare->reset(this->getContext().solverCount);
            mStack.clear();
        }

    private:
        // Nodes on a worker's own stack beyond these go to its lane: few
        // enough that a worker stopped by the system holds up little, enough
        // that the lane is locked once per several nodes.
        static constexpr std::size_t kKept = 8;

        using Lane = impl::WalkLane<Content>;
        using Share = impl::WalkShare<Content>;

        static bool tryLock(Lane& lane) { return lane.tryLock(); }
        static void lock(Lane& lane) { lane.lock(); }
        static void unlock(Lane& lane) { lane.unlock(); }

        void walk();
        void layAside(Lane& own);
        bool takeBack(Lane& own);
        bool findWork();
        bool take();

        std::shared_ptr<Share> mShare;
        std::vector<Content> mStack;
        std::size_t mLane = 0;
    };

    // The walk above for trees whose groups hold their children in arrays:
    // stacks and lanes hold ranges of a group's children instead of the
    // children themselves, so that a group of a thousand leaves is one entry
    // to push, lay aside or take, not a thousand. A worker keeps on its own
    // stack only a share of the children of the range it walks and lays
    // every other range aside; the share grows while nobody takes from its
    // lane, up to kKeptAtMost, so that a worker alone in its part of the
    // walk locks its lane rarely, and a worker the system stops holds up no
    // more than that share. A worker taking from another's lane takes half
    // of the oldest range in it. WorkerT provides
    //   void visit(const Content& content, std::vector<Range>& stack,
    //              IntermediateResult& result);
    // which pushes at most one range, of content's children to walk, and
    //   void visitChild(const Content& group, std::uint32_t index,
    //                   std::vector<Range>& stack, IntermediateResult& result);
    // which visits the child at index of the group a range names, and may
    // hide walkEnded as for the walk above. A worker that asks memory for
    // the children it visits next takes instead
    //   void visitChild(const Content& group, std::uint32_t index, std::uint32_t last,
    //                   std::vector<Range>& stack, IntermediateResult& result);
    // where the children index + 1 to last - 1 follow on this worker unless
    // they are laid aside before: visits of a range come one after the other,
    // and a walk bound by memory gains when the children it reads next are
    // on their way while it reads this one.
    template <class Content, class IntermediateResult, class WorkerT>
    class alignas(64) RangeWalkSolverInterface
        : public RecursiveSolverInterface<Content, IntermediateResult, WorkerT> {
        using Base = RecursiveSolverInterface<Content, IntermediateResult, WorkerT>;

    public:
        using Range = WalkRange<Content>;

        RangeWalkSolverInterface() : mShare(std::make_shared<Share>()) {}
        RangeWalkSolverInterface(const RangeWalkSolverInterface& other) : Base(other), mShare(other.mShare) {}

        bool processContents(std::vector<Content*>&, std::vector<Content*>&, IntermediateResult&) { return true; }
        void walkEnded() {}
        void prepareSolve() override
        {
            mShare->reset(this->getContext().solverCount);
            mStack.clear();
        }

        void solve(oxMutex& poolMutex, oxWaitCondition&) override
        {
            Share& share = *mShare;
            auto& context = this->getContext();
            mLane = share.arrived++;
            mStack.clear();
            mKept = kKeptAtLeast;
            bool holding = false;
            if (!context.pending.empty()) {
                share.roots.clear();
                for (Content* root : context.pending) {
                    share.roots.push_back(std::move(*root));
                    delete root;
                }
                context.pending.clear();
                mStack.push_back(Range{Content{}, 0, static_cast<std::uint32_t>(share.roots.size()), true});
                holding = true;
            }
            share.walkUntilOver(
                poolMutex, holding, [this] { walk(); }, [this] { return findWork(); },
                [this] { static_cast<WorkerT*>(this)->walkEnded(); });
            static_cast<WorkerT*>(this)->combineResult(context.result, this->getIntermediateResult());
        }

    private:
        static constexpr std::uint32_t kKeptAtLeast = 8;
        static constexpr std::uint32_t kKeptAtMost = 256;

        using Lane = impl::WalkLane<Range>;
        struct Share : impl::WalkShare<Range> {
            std::vector<Content> roots;
        };

        static bool tryLock(Lane& lane) { return lane.tryLock(); }
        static void lock(Lane& lane) { lane.lock(); }
        static void unlock(Lane& lane) { lane.unlock(); }

        void walk()
        {
            WorkerT& worker = *static_cast<WorkerT*>(this);
            IntermediateResult& result = this->getIntermediateResult();
            Share& share = *mShare;
            Lane& own = share.lanes[mLane];
            const bool alone = share.laneCount < 2;
            do {
                while (!mStack.empty()) {
                    Range& top = mStack.back();
                    const std::uint32_t index = top.first++;
                    const Content group = top.group;
                    const bool fromRoots = top.fromRoots;
                    const std::uint32_t last = top.last;
                    if (top.first == top.last)
                        mStack.pop_back();
                    if (fromRoots)
                        worker.visit(share.roots[index], mStack, result);
                    else if constexpr (requires { worker.visitChild(group, index, last, mStack, result); })
                        worker.visitChild(group, index, last, mStack, result);
                    else
                        worker.visitChild(group, index, mStack, result);
                    if (!alone && worthLaying())
                        layAside(own);
                }
            } while (!alone && takeBack(own));
            if (share.active.fetch_sub(1, std::memory_order_seq_cst) == 1)
                share.ring();
        }

        // More than the kept share of children left on the stack.
        bool worthLaying() const
        {
            if (mStack.empty())
                return false;
            const Range& top = mStack.back();
            return mStack.size() > 1 || top.last - top.first > mKept;
        }

        // Every range but the one walked, and that one's children past the
        // kept share, go to the lane, oldest first.
        void layAside(Lane& own)
        {
            Share& share = *mShare;
            Range& top = mStack.back();
            Range rest = top;
            const bool split = top.last - top.first > mKept;
            if (split) {
                top.last = top.first + mKept;
                rest.first = top.last;
            }
            lock(own);
            if (own.head > 256 && own.head * 2 > own.items.size()) {
                own.items.erase(own.items.begin(), own.items.begin() + static_cast<std::ptrdiff_t>(own.head));
                own.head = 0;
            }
            own.items.insert(own.items.end(), mStack.begin(), mStack.end() - 1);
            if (split)
                own.items.push_back(rest);
            own.count.store(own.items.size() - own.head, std::memory_order_seq_cst);
            mTakenSeen = own.taken.load(std::memory_order_relaxed);
            unlock(own);
            mStack.erase(mStack.begin(), mStack.end() - 1);
            if (share.sleepers.load(std::memory_order_seq_cst) != 0)
                share.ring();
        }

        // The range laid last; nobody took from the lane since: the worker
        // keeps a larger share next time.
        bool takeBack(Lane& own)
        {
            if (own.count.load(std::memory_order_relaxed) == 0)
                return false;
            lock(own);
            if (own.items.size() == own.head) {
                unlock(own);
                return false;
            }
            mStack.push_back(own.items.back());
            own.items.pop_back();
            if (own.items.size() == own.head) {
                own.items.clear();
                own.head = 0;
            }
            own.count.store(own.items.size() - own.head, std::memory_order_relaxed);
            const bool untouched = own.taken.load(std::memory_order_relaxed) == mTakenSeen;
            unlock(own);
            mKept = untouched ? std::min(mKept * 2, kKeptAtMost) : kKeptAtLeast;
            return true;
        }

        // Half of the oldest range of the first lane found with ranges.
        bool take()
        {
            Share& share = *mShare;
            for (std::size_t k = 1; k < share.laneCount; ++k) {
                Lane& lane = share.lanes[(mLane + k) % share.laneCount];
                if (lane.count.load(std::memory_order_relaxed) == 0 || lane.locked.load(std::memory_order_relaxed))
                    continue;
                share.active.fetch_add(1, std::memory_order_seq_cst);
                if (tryLock(lane)) {
                    const bool any = lane.items.size() != lane.head;
                    if (any) {
                        Range& oldest = lane.items[lane.head];
                        Range mine = oldest;
                        const std::uint32_t half = (oldest.last - oldest.first) / 2;
                        if (half == 0) {
                            ++lane.head;
                        } else {
                            mine.last = oldest.first + half;
                            oldest.first = mine.last;
                        }
                        mStack.clear();
                        mStack.push_back(mine);
                        if (lane.head == lane.items.size()) {
                            lane.items.clear();
                            lane.head = 0;
                        }
                        lane.count.store(lane.items.size() - lane.head, std::memory_order_relaxed);
                        lane.taken.fetch_add(1, std::memory_order_relaxed);
                    }
                    unlock(lane);
                    if (any) {
                        mKept = kKeptAtLeast;
                        return true;
                    }
                }
                if (share.active.fetch_sub(1, std::memory_order_seq_cst) == 1)
                    share.ring();
            }
            return false;
        }

        bool findWork()
        {
            return mShare->findWork([this] { return take(); });
        }

        std::shared_ptr<Share> mShare;
        std::vector<Range> mStack;
        std::size_t mLane = 0;
        std::uint32_t mKept = kKeptAtLeast;
        std::uint32_t mTakenSeen = 0;
    };

    // count below 2 gives one worker, the submitting thread alone.
    explicit ConcurrentPool(unsigned int workerCount);
    // Must not run while a computation runs.
    ~ConcurrentPool();

    ConcurrentPool(const ConcurrentPool&) = delete;
    ConcurrentPool& operator=(const ConcurrentPool&) = delete;

    unsigned int getWorkerCount() const { return mWorkerCount; }

    // Runs one computation over contents on all workers, this thread one of
    // them; blocks until it ends (not to be called from a worker of this
    // pool). contents is moved into the master's context and left empty. True
    // when no solver stopped it. Solvers must not throw from solve.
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
        // Written under the pool mutex; read without it to decide whether
        // to take it.
        std::atomic<SolverBase*> mSolver{nullptr};
        ConcurrentPool* mPool;
        std::atomic<bool> mKeepRunning{true};
        // In mSolver's solve: an assignment not yet begun when the
        // computation is over is taken back.
        bool mSolving = false;
        // The worker's place in the pool, for the trace.
        unsigned int mIndex = 0;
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
    // Hands the solvers to the pool's threads, runs the last one on this
    // thread and waits for the end (mutex held on entry and on return).
    void runSolvers(const std::vector<SolverBase*>& solvers);
    // Waits, the mutex held on entry and on return, until every worker
    // gave its assignment back.
    void waitForWorkers();
    // A worker gives its assignment back (mutex held).
    void leave();
    // Starts the record of a computation when the pool is traced.
    void traceEnter();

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
    // Workers that have not given their assignment back; changed under the
    // mutex, read without it by the submitter waiting for the end.
    std::atomic<int> mBusyCount{0};
    // The submitter sleeps on the done condition: only then does the last
    // worker to end wake it.
    bool mSubmitterAsleep = false;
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
                                                                                     oxWaitCondition&)
{
    Share& share = *mShare;
    auto& context = this->getContext();
    mLane = share.arrived++;
    mStack.clear();
    // The first worker in takes the roots (every worker enters with the
    // pool mutex held), and counts itself before any other can look.
    bool holding = false;
    if (!context.pending.empty()) {
        for (auto root = context.pending.rbegin(); root != context.pending.rend(); ++root) {
            mStack.push_back(std::move(**root));
            delete *root;
        }
        context.pending.clear();
        holding = true;
    }
    share.walkUntilOver(
        poolMutex, holding, [this] { walk(); }, [this] { return findWork(); },
        [this] { static_cast<WorkerT*>(this)->walkEnded(); });
    static_cast<WorkerT*>(this)->combineResult(context.result, this->getIntermediateResult());
}

template <class Content, class IntermediateResult, class WorkerT>
void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::walk()
{
    WorkerT& worker = *static_cast<WorkerT*>(this);
    IntermediateResult& result = this->getIntermediateResult();
    Share& share = *mShare;
    Lane& own = share.lanes[mLane];
    const bool alone = share.laneCount < 2;
    do {
        while (!mStack.empty()) {
            const Content content = std::move(mStack.back());
            mStack.pop_back();
            worker.visit(content, mStack, result);
            if (mStack.size() > kKept && !alone)
                layAside(own);
        }
    } while (!alone && takeBack(own));
    if (share.active.fetch_sub(1, std::memory_order_seq_cst) == 1)
        share.ring();
}

template <class Content, class IntermediateResult, class WorkerT>
inline void ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::layAside(Lane& own)
{
    Share& share = *mShare;
    const auto moved = static_cast<std::ptrdiff_t>(mStack.size() - kKept);
    lock(own);
    // Space the others took from the front is reused once it is half the lane.
    if (own.head > 256 && own.head * 2 > own.items.size()) {
        own.items.erase(own.items.begin(), own.items.begin() + static_cast<std::ptrdiff_t>(own.head));
        own.head = 0;
    }
    own.items.insert(own.items.end(), std::make_move_iterator(mStack.begin()),
                     std::make_move_iterator(mStack.begin() + moved));
    // Sequentially consistent with the sleepers' count below: either a
    // worker going to sleep sees these nodes, or this one sees it and wakes it.
    own.count.store(own.items.size() - own.head, std::memory_order_seq_cst);
    unlock(own);
    mStack.erase(mStack.begin(), mStack.begin() + moved);
    if (share.sleepers.load(std::memory_order_seq_cst) != 0)
        share.ring();
}

template <class Content, class IntermediateResult, class WorkerT>
inline bool ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::takeBack(Lane& own)
{
    // Only others lower the count: seen 0 here, the lane is empty.
    if (own.count.load(std::memory_order_relaxed) == 0)
        return false;
    lock(own);
    const std::size_t queued = own.items.size() - own.head;
    const std::size_t taken = std::min(queued, kKept);
    mStack.assign(std::make_move_iterator(own.items.end() - static_cast<std::ptrdiff_t>(taken)),
                  std::make_move_iterator(own.items.end()));
    own.items.resize(own.items.size() - taken);
    if (own.items.size() == own.head) {
        own.items.clear();
        own.head = 0;
    }
    own.count.store(own.items.size() - own.head, std::memory_order_relaxed);
    unlock(own);
    return taken != 0;
}

template <class Content, class IntermediateResult, class WorkerT>
bool ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::take()
{
    // Half of the first lane found with nodes, from its oldest end.
    Share& share = *mShare;
    for (std::size_t k = 1; k < share.laneCount; ++k) {
        Lane& lane = share.lanes[(mLane + k) % share.laneCount];
        // Both read from lines the owner keeps in its cache: only a lane that
        // looks worth it is counted on and locked, so idle workers do not
        // write the shared count or the lane's lock for nothing.
        if (lane.count.load(std::memory_order_relaxed) == 0 || lane.locked.load(std::memory_order_relaxed))
            continue;
        share.active.fetch_add(1, std::memory_order_seq_cst);
        if (tryLock(lane)) {
            const std::size_t queued = lane.items.size() - lane.head;
            const std::size_t taken = (queued + 1) / 2;
            const auto first = lane.items.begin() + static_cast<std::ptrdiff_t>(lane.head);
            mStack.assign(std::make_move_iterator(first),
                          std::make_move_iterator(first + static_cast<std::ptrdiff_t>(taken)));
            lane.head += taken;
            if (lane.head == lane.items.size()) {
                lane.items.clear();
                lane.head = 0;
            }
            lane.count.store(lane.items.size() - lane.head, std::memory_order_relaxed);
            unlock(lane);
            if (taken != 0)
                return true;
        }
        if (share.active.fetch_sub(1, std::memory_order_seq_cst) == 1)
            share.ring();
    }
    return false;
}

template <class Content, class IntermediateResult, class WorkerT>
bool ConcurrentPool::WalkSolverInterface<Content, IntermediateResult, WorkerT>::findWork()
{
    return mShare->findWork([this] { return take(); });
}

template <class Content, class IntermediateResult, class WorkerT>
bool ConcurrentPool::execute(std::vector<Content*>& contents,
                             RecursiveSolverInterface<Content, IntermediateResult, WorkerT>& master)
{
    using Interface = RecursiveSolverInterface<Content, IntermediateResult, WorkerT>;

    oxMutexLocker locker(mMutex);
    const InUseGuard inUse(*this);
    traceEnter();

    // Clones are kept for later computations.
    master.mClones.reserve(mWorkerCount);
    while (master.mClones.size() < mWorkerCount)
        master.mClones.push_back(std::make_unique<WorkerT>(static_cast<const WorkerT&>(master)));

    typename Interface::SolverContext& context = *master.mContext;
    for (Content* content : context.pending)
        delete content;
    context.pending.clear();
    context.inFlight = 0;
    context.solverCount = mWorkerCount;
    context.waiterCount = 0;
    context.maxBatchSize = 0;
    context.stop = false;
    WorkerT::resetResult(context.result);
    context.pending = std::move(contents);
    contents.clear();

    std::vector<SolverBase*> solvers;
    for (std::size_t i = 0; i < mWorkerCount; ++i)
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
