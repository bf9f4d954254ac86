#include "system/ConcurrentPool.h"
#include "system/oxSystem.h"

#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Locks, threads and pools are meant to be made after a full start.
using ConcurrentPool = ox::test::oxTestFullStart;

// A node of a ternary tree; processing it yields its children.
struct Node {
    std::uint64_t id;
    int depth;
};

struct TreeResult {
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> ids;
    std::vector<std::size_t> batches;
};

// Shared by the master and its clones of one test.
struct Observations {
    std::mutex mutex;
    std::vector<int> computations; // tag of each processed batch, in order
    std::atomic<int> prepared{0};
};

class TreeSolver : public ox::ConcurrentPool::RecursiveSolverInterface<Node, TreeResult, TreeSolver> {
public:
    TreeSolver(int maxDepth, Observations* observations, int stopAfterBatches = -1, int tag = 0)
        : mMaxDepth(maxDepth), mObservations(observations), mStopAfter(stopAfterBatches), mTag(tag)
    {}
    TreeSolver(const TreeSolver&) = default;

    void prepareSolve() override { ++mObservations->prepared; }

    bool processContents(std::vector<Node*>& batch, std::vector<Node*>& newContents, TreeResult& result)
    {
        result.batches.push_back(batch.size());
        for (Node* node : batch) {
            result.sum += node->id;
            ++result.count;
            result.ids.push_back(node->id);
            if (node->depth < mMaxDepth)
                for (std::uint64_t child = 1; child <= 3; ++child)
                    newContents.push_back(new Node{node->id * 3 + child, node->depth + 1});
        }
        {
            std::lock_guard<std::mutex> lock(mObservations->mutex);
            mObservations->computations.push_back(mTag);
        }
        return mStopAfter < 0 || static_cast<int>(result.batches.size()) < mStopAfter;
    }

    void combineResult(TreeResult& combined, const TreeResult& part)
    {
        combined.sum += part.sum;
        combined.count += part.count;
        combined.ids.insert(combined.ids.end(), part.ids.begin(), part.ids.end());
        combined.batches.insert(combined.batches.end(), part.batches.begin(), part.batches.end());
    }

private:
    int mMaxDepth;
    Observations* mObservations;
    int mStopAfter;
    int mTag;
};

std::vector<Node*> roots(int count, int depth = 0)
{
    std::vector<Node*> nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(new Node{static_cast<std::uint64_t>(1000 + i), depth});
    return nodes;
}

TreeResult runTree(unsigned int workers, int rootCount, int maxDepth)
{
    ox::ConcurrentPool pool(workers);
    Observations observations;
    TreeSolver master(maxDepth, &observations);
    std::vector<Node*> contents = roots(rootCount);
    EXPECT_TRUE(pool.execute(contents, master));
    EXPECT_TRUE(contents.empty());
    TreeResult result = master.getResult();
    std::sort(result.ids.begin(), result.ids.end());
    return result;
}

TEST_F(ConcurrentPool, WorkerCountIsAtLeastOne)
{
    const struct {
        unsigned int asked;
        unsigned int got;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ox::ConcurrentPool(c.asked).getWorkerCount(), c.got) << c.asked;
}

TEST_F(ConcurrentPool, RecursiveBatchesGiveTheSameResultWithOneAndManyWorkers)
{
    const TreeResult one = runTree(1, 5, 6);
    std::uint64_t expectedCount = 0;
    for (std::uint64_t level = 1, d = 0; d <= 6; ++d, level *= 3)
        expectedCount += 5 * level;
    EXPECT_EQ(one.count, expectedCount);
    EXPECT_EQ(one.ids.size(), expectedCount);
    EXPECT_TRUE(std::adjacent_find(one.ids.begin(), one.ids.end()) == one.ids.end()); // each once

    for (unsigned int workers : {2u, 3u, 8u}) {
        const TreeResult many = runTree(workers, 5, 6);
        EXPECT_EQ(many.sum, one.sum) << workers;
        EXPECT_EQ(many.count, one.count) << workers;
        EXPECT_EQ(many.ids, one.ids) << workers;
    }
}

TEST_F(ConcurrentPool, OneWorkerTakesAllPendingContentsAtOnce)
{
    const TreeResult result = runTree(1, 4, 2);
    // 4 roots, then their 12 children, then their 36 children, depth first
    // from the end of the list: each batch is the whole pending list.
    EXPECT_EQ(result.batches, (std::vector<std::size_t>{4, 12, 36}));
}

TEST_F(ConcurrentPool, BatchesSpreadTheWorkOverTheSolvers)
{
    ox::ConcurrentPool pool(4);
    Observations observations;
    TreeSolver master(0, &observations); // leaves only
    std::vector<Node*> contents = roots(8);
    ASSERT_TRUE(pool.execute(contents, master));
    std::size_t total = 0;
    for (std::size_t batch : master.getResult().batches) {
        EXPECT_LE(batch, 2u); // (in flight + pending) / 4
        total += batch;
    }
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(observations.prepared.load(), 4);
}

TEST_F(ConcurrentPool, EmptyContentsSucceedAtOnce)
{
    ox::ConcurrentPool pool(3);
    Observations observations;
    TreeSolver master(3, &observations);
    std::vector<Node*> contents;
    EXPECT_TRUE(pool.execute(contents, master));
    EXPECT_EQ(master.getResult().count, 0u);
}

TEST_F(ConcurrentPool, FalseFromProcessContentsStopsTheComputation)
{
    ox::ConcurrentPool pool(1);
    Observations observations;
    TreeSolver master(4, &observations, 1);
    std::vector<Node*> contents = roots(3);
    EXPECT_FALSE(pool.execute(contents, master));
    // Only the first batch ran; its children were dropped (and freed).
    EXPECT_EQ(master.getResult().batches.size(), 1u);
    EXPECT_EQ(master.getResult().count, 3u);

    ox::ConcurrentPool many(4);
    TreeSolver stopping(6, &observations, 1);
    contents = roots(20);
    EXPECT_FALSE(many.execute(contents, stopping));
    EXPECT_LE(stopping.getResult().batches.size(), 4u); // at most one per solver
}

TEST_F(ConcurrentPool, MasterIsReusedWithFreshResults)
{
    ox::ConcurrentPool pool(3);
    Observations observations;
    TreeSolver master(2, &observations);
    std::vector<Node*> contents = roots(2);
    ASSERT_TRUE(pool.execute(contents, master));
    const std::uint64_t firstCount = master.getResult().count;
    contents = roots(2);
    ASSERT_TRUE(pool.execute(contents, master));
    EXPECT_EQ(master.getResult().count, firstCount);
    EXPECT_EQ(firstCount, 2u * (1 + 3 + 9));
}

TEST_F(ConcurrentPool, SecondSubmitterWaitsForTheFirstComputation)
{
    ox::ConcurrentPool pool(3);
    Observations observations;
    TreeSolver first(5, &observations, -1, 1);
    TreeSolver second(5, &observations, -1, 2);
    std::vector<Node*> contentsA = roots(4);
    std::vector<Node*> contentsB = roots(4);
    bool okA = false;
    bool okB = false;
    std::thread a([&] { okA = pool.execute(contentsA, first); });
    std::thread b([&] { okB = pool.execute(contentsB, second); });
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    EXPECT_EQ(first.getResult().count, second.getResult().count);
    // Never interleaved: the tags change once.
    int switches = 0;
    for (std::size_t i = 1; i < observations.computations.size(); ++i)
        switches += observations.computations[i] != observations.computations[i - 1];
    EXPECT_EQ(switches, 1);
}

// Every participant enters; the submitter's leaves as soon as all have, the
// workers' only after lingering outside the mutex for the plan's time.
class LingeringSolver : public ox::ConcurrentPool::RecursiveSolverInterface<Node, TreeResult, LingeringSolver> {
public:
    struct Plan {
        std::thread::id submitter;
        std::chrono::microseconds linger{0};
        unsigned entered = 0; // guarded by the pool mutex
        unsigned participants = 0;
        std::atomic<unsigned> left{0};
    };

    explicit LingeringSolver(Plan* plan) : mPlan(plan) {}
    LingeringSolver(const LingeringSolver&) = default;

    void solve(ox::oxMutex& poolMutex, ox::oxWaitCondition& condition) override
    {
        ++mPlan->entered;
        condition.wakeAll();
        if (std::this_thread::get_id() == mPlan->submitter) {
            while (mPlan->entered != mPlan->participants)
                condition.wait(&poolMutex);
            return;
        }
        poolMutex.unlock();
        std::this_thread::sleep_for(mPlan->linger);
        ++mPlan->left;
        poolMutex.lock();
    }
    bool processContents(std::vector<Node*>&, std::vector<Node*>&, TreeResult&) { return true; }
    void combineResult(TreeResult&, const TreeResult&) {}

private:
    Plan* mPlan;
};

TEST_F(ConcurrentPool, SubmitterWaitsForWorkersThatEndLongAfterIt)
{
    // The submitter waits for the workers' ends first awake, then asleep:
    // workers ending in either phase, or as it changes from one to the
    // other, must all be waited for, and the last one must wake it.
    for (unsigned int workers : {2u, 8u})
        for (int lingerUs : {0, 50, 150, 800, 1200, 5000}) {
            ox::ConcurrentPool pool(workers);
            LingeringSolver::Plan plan;
            plan.submitter = std::this_thread::get_id();
            plan.linger = std::chrono::microseconds(lingerUs);
            plan.participants = workers;
            LingeringSolver master(&plan);
            for (int run = 0; run < 5; ++run) {
                plan.entered = 0;
                plan.left = 0;
                std::vector<Node*> none;
                ASSERT_TRUE(pool.execute(none, master));
                ASSERT_EQ(plan.left.load(), workers - 1) << workers << " workers, " << lingerUs << " us, run " << run;
            }
        }
}

// Throws from the copy that makes the n-th clone, or from prepareSolve, once.
class ThrowingSolver : public ox::ConcurrentPool::RecursiveSolverInterface<Node, TreeResult, ThrowingSolver> {
public:
    struct Plan {
        int throwAtCopy = -1;
        bool throwInPrepare = false;
        int copies = 0;
    };

    explicit ThrowingSolver(Plan* plan) : mPlan(plan) {}
    ThrowingSolver(const ThrowingSolver& other) : RecursiveSolverInterface(other), mPlan(other.mPlan)
    {
        if (++mPlan->copies == mPlan->throwAtCopy)
            throw std::runtime_error("copy");
    }

    void prepareSolve() override
    {
        if (std::exchange(mPlan->throwInPrepare, false))
            throw std::runtime_error("prepare");
    }

    bool processContents(std::vector<Node*>& batch, std::vector<Node*>&, TreeResult& result)
    {
        result.count += batch.size();
        return true;
    }
    void combineResult(TreeResult& combined, const TreeResult& part) { combined.count += part.count; }

private:
    Plan* mPlan;
};

TEST_F(ConcurrentPool, ExceptionFromACloneOrItsPreparationLeavesThePoolFree)
{
    const struct {
        const char* name;
        ThrowingSolver::Plan plan;
    } cases[] = {
        {"copy constructor", {2, false, 0}},
        {"prepareSolve", {-1, true, 0}},
    };
    for (const auto& c : cases) {
        ox::ConcurrentPool pool(3);
        ThrowingSolver::Plan plan = c.plan;
        ThrowingSolver master(&plan);
        std::vector<Node*> contents = roots(4);
        EXPECT_THROW((void)pool.execute(contents, master), std::runtime_error) << c.name;
        for (Node* node : contents) // left with the caller when no computation began
            delete node;

        // The next computation runs at once, from this thread and from another.
        contents = roots(5);
        EXPECT_TRUE(pool.execute(contents, master)) << c.name;
        EXPECT_EQ(master.getResult().count, 5u) << c.name;
        bool ok = false;
        std::thread other([&] {
            std::vector<Node*> more = roots(6);
            ok = pool.execute(more, master);
        });
        other.join();
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(master.getResult().count, 6u) << c.name;
    }
}

// Trees for the depth-first walk, as child lists by node index (node 0 the
// root): a chain, a fan and a full ternary tree.
struct WalkTree {
    const char* name;
    std::vector<std::vector<std::uint32_t>> children;
};

WalkTree chainTree(std::uint32_t length)
{
    WalkTree tree{"chain", std::vector<std::vector<std::uint32_t>>(length)};
    for (std::uint32_t i = 0; i + 1 < length; ++i)
        tree.children[i].push_back(i + 1);
    return tree;
}

WalkTree fanTree(std::uint32_t leaves)
{
    WalkTree tree{"fan", std::vector<std::vector<std::uint32_t>>(leaves + 1)};
    for (std::uint32_t i = 1; i <= leaves; ++i)
        tree.children[0].push_back(i);
    return tree;
}

// A root over groups of leaves, as a model's assemblies over their parts.
WalkTree groupTree(std::uint32_t groups, std::uint32_t leaves)
{
    WalkTree tree{"groups", {{}}};
    for (std::uint32_t g = 0; g < groups; ++g) {
        const auto group = static_cast<std::uint32_t>(tree.children.size());
        tree.children[0].push_back(group);
        tree.children.emplace_back();
        for (std::uint32_t l = 0; l < leaves; ++l) {
            tree.children[group].push_back(static_cast<std::uint32_t>(tree.children.size()));
            tree.children.emplace_back();
        }
    }
    return tree;
}

WalkTree ternaryTree(int depth)
{
    WalkTree tree{"ternary", {{}}};
    std::vector<std::uint32_t> level{0};
    for (int d = 0; d < depth; ++d) {
        std::vector<std::uint32_t> next;
        for (const std::uint32_t parent : level)
            for (int k = 0; k < 3; ++k) {
                const auto child = static_cast<std::uint32_t>(tree.children.size());
                tree.children.emplace_back();
                tree.children[parent].push_back(child);
                next.push_back(child);
            }
        level = std::move(next);
    }
    return tree;
}

struct WalkResult {
    std::vector<std::uint32_t> visited; // in the order one worker visited them
};

struct WalkShared {
    const WalkTree* tree = nullptr;
    // When set, a leaf's visit takes this long, leaving idle workers time
    // to ask for a part of the walk.
    std::chrono::milliseconds leafTime{0};
    // When set, every node whose index is a multiple gives up the processor
    // in its visit, as a worker of a loaded machine is stopped at any point.
    std::uint32_t yieldEvery = 0;
    // When set, the visit of this node waits until the other workers have
    // visited every node but a few: it stands for a worker that the system
    // leaves without a processor while it holds part of the walk.
    std::uint32_t stalledNode = UINT32_MAX;
    std::atomic<std::uint32_t> visitedCount{0};
    bool stallOutlasted = false;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

// Stands for a worker that the system leaves without a processor while it
// holds part of the walk: waits until the others have visited every node but
// a few, which may stay on the stalled worker's own stack.
void stall(WalkShared& shared)
{
    const auto othersDone = static_cast<std::uint32_t>(shared.tree->children.size()) - 1 - 16;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shared.visitedCount.load() < othersDone && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared.stallOutlasted = shared.visitedCount.load() >= othersDone;
}

// What a visit of node does besides walking, as the test asks.
void afterVisit(WalkShared& shared, std::uint32_t node, bool leaf)
{
    if (leaf && shared.leafTime.count() > 0)
        std::this_thread::sleep_for(shared.leafTime);
    if (shared.yieldEvery != 0 && node % shared.yieldEvery == 0)
        std::this_thread::yield();
    if (node == shared.stalledNode)
        stall(shared);
    shared.visitedCount.fetch_add(1);
}

class TreeWalker : public ox::ConcurrentPool::WalkSolverInterface<std::uint32_t, WalkResult, TreeWalker> {
public:
    explicit TreeWalker(WalkShared* shared) : mShared(shared) {}
    TreeWalker(const TreeWalker&) = default;

    void visit(const std::uint32_t& node, std::vector<std::uint32_t>& stack, WalkResult& result)
    {
        result.visited.push_back(node);
        const std::vector<std::uint32_t>& children = mShared->tree->children[node];
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(*child);
        noteThread();
        afterVisit(*mShared, node, children.empty());
    }

    static void combineResult(WalkResult& combined, const WalkResult& part)
    {
        combined.visited.insert(combined.visited.end(), part.visited.begin(), part.visited.end());
    }

private:
    void noteThread()
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        if (std::find(mShared->threads.begin(), mShared->threads.end(), std::this_thread::get_id()) ==
            mShared->threads.end())
            mShared->threads.push_back(std::this_thread::get_id());
    }

    WalkShared* mShared;
};

std::vector<std::uint32_t> walkTree(ox::ConcurrentPool& pool, TreeWalker& walker)
{
    std::vector<std::uint32_t*> contents{new std::uint32_t(0)};
    EXPECT_TRUE(pool.execute(contents, walker));
    EXPECT_TRUE(contents.empty());
    return walker.getResult().visited;
}

// The same trees walked by ranges of children.
class RangeTreeWalker
    : public ox::ConcurrentPool::RangeWalkSolverInterface<std::uint32_t, WalkResult, RangeTreeWalker> {
public:
    explicit RangeTreeWalker(WalkShared* shared) : mShared(shared) {}
    RangeTreeWalker(const RangeTreeWalker&) = default;

    void visit(const std::uint32_t& node, std::vector<Range>& stack, WalkResult& result)
    {
        result.visited.push_back(node);
        const auto count = static_cast<std::uint32_t>(mShared->tree->children[node].size());
        if (count != 0)
            stack.push_back(Range{node, 0, count, false});
        afterVisit(*mShared, node, count == 0);
    }
    void visitChild(const std::uint32_t& group, std::uint32_t index, std::vector<Range>& stack, WalkResult& result)
    {
        visit(mShared->tree->children[group][index], stack, result);
    }

    static void combineResult(WalkResult& combined, const WalkResult& part)
    {
        combined.visited.insert(combined.visited.end(), part.visited.begin(), part.visited.end());
    }

private:
    WalkShared* mShared;
};

// Random shapes: groups of 0 to 300 children, some deep, some wide.
WalkTree randomTree(std::uint32_t seed, std::uint32_t nodes)
{
    WalkTree tree{"random", {{}}};
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::uint32_t> open{0};
    while (tree.children.size() < nodes && !open.empty()) {
        const std::size_t at = next() % open.size();
        const std::uint32_t parent = open[at];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
        const std::uint32_t width = next() % 4 == 0 ? next() % 300 : next() % 4;
        for (std::uint32_t k = 0; k < width && tree.children.size() < nodes; ++k) {
            const auto child = static_cast<std::uint32_t>(tree.children.size());
            tree.children.emplace_back();
            tree.children[parent].push_back(child);
            open.push_back(child);
        }
    }
    return tree;
}

std::vector<std::uint32_t> walkRanges(ox::ConcurrentPool& pool, RangeTreeWalker& walker)
{
    std::vector<std::uint32_t*> contents{new std::uint32_t(0)};
    EXPECT_TRUE(pool.execute(contents, walker));
    return walker.getResult().visited;
}

TEST_F(ConcurrentPool, WalkVisitsEveryNodeOnceWhateverTheShapeAndWorkers)
{
    const WalkTree trees[] = {chainTree(2000), fanTree(20000), ternaryTree(8)};
    for (const WalkTree& tree : trees)
        for (unsigned int workers : {1u, 2u, 8u}) {
            ox::ConcurrentPool pool(workers);
            WalkShared shared;
            shared.tree = &tree;
            TreeWalker walker(&shared);
            // Twice on the same walker: the second walk starts afresh.
            for (int run = 0; run < 2; ++run) {
                std::vector<std::uint32_t> visited = walkTree(pool, walker);
                // The calling thread is one of the workers.
                EXPECT_LE(shared.threads.size(), workers) << tree.name;
                std::sort(visited.begin(), visited.end());
                ASSERT_EQ(visited.size(), tree.children.size()) << tree.name << " " << workers << " " << run;
                for (std::size_t i = 0; i < visited.size(); ++i)
                    ASSERT_EQ(visited[i], i) << tree.name << " " << workers << " " << run;
            }
        }
}

TEST_F(ConcurrentPool, OneWorkerWalksDepthFirstInChildOrder)
{
    const WalkTree tree = ternaryTree(2);
    ox::ConcurrentPool pool(1);
    WalkShared shared;
    shared.tree = &tree;
    TreeWalker walker(&shared);
    const std::vector<std::uint32_t> expected{0, 1, 4, 5, 6, 2, 7, 8, 9, 3, 10, 11, 12};
    EXPECT_EQ(walkTree(pool, walker), expected);
    EXPECT_EQ(shared.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    RangeTreeWalker ranges(&shared);
    EXPECT_EQ(walkRanges(pool, ranges), expected) << "by ranges";
}

TEST_F(ConcurrentPool, AStalledWorkerHoldsUpOnlyTheNodesOnItsOwnStack)
{
    // Whoever visits the stalled node waits for the others to walk the
    // rest: they must take the nodes it laid aside without its help. The
    // stalled node is among the first leaves, visited by the calling thread.
    const WalkTree trees[] = {fanTree(4000), groupTree(40, 100)};
    for (const WalkTree& tree : trees) {
        ox::ConcurrentPool pool(4);
        WalkShared shared;
        shared.tree = &tree;
        shared.stalledNode = 5;
        TreeWalker walker(&shared);
        EXPECT_EQ(walkTree(pool, walker).size(), tree.children.size()) << tree.name;
        EXPECT_TRUE(shared.stallOutlasted) << tree.name;
        // By ranges, the stalled worker keeps only a share of one range.
        WalkShared byRanges;
        byRanges.tree = &tree;
        byRanges.stalledNode = 5;
        RangeTreeWalker ranges(&byRanges);
        EXPECT_EQ(walkRanges(pool, ranges).size(), tree.children.size()) << tree.name << " by ranges";
        EXPECT_TRUE(byRanges.stallOutlasted) << tree.name << " by ranges";
    }
}

TEST_F(ConcurrentPool, ABusyWorkerHandsPartOfItsStackToIdleOnes)
{
    // One root holds every node: the other workers can only get work that
    // the first one gives away.
    const WalkTree tree = fanTree(200);
    ox::ConcurrentPool pool(4);
    WalkShared shared;
    shared.tree = &tree;
    shared.leafTime = std::chrono::milliseconds(2);
    TreeWalker walker(&shared);
    EXPECT_EQ(walkTree(pool, walker).size(), tree.children.size());
    EXPECT_GE(shared.threads.size(), 2u);
}

TEST_F(ConcurrentPool, BackToBackWalksAndShortLivedPoolsStrandNoWorker)
{
    // Idle workers sleep between computations and are woken for the next
    // one or for the pool's end: a wake-up lost there hangs the caller.
    // Short walks in a row, and pools destroyed as soon as made, give it
    // every chance to happen.
    // Workers giving up the processor inside visits vary where each one
    // is when the others look for nodes, go to sleep or see the walk end.
    const WalkTree trees[] = {fanTree(64), ternaryTree(4)};
    for (const WalkTree& tree : trees)
        for (unsigned int workers : {2u, 8u})
            for (std::uint32_t yieldEvery : {0u, 3u}) {
                ox::ConcurrentPool pool(workers);
                WalkShared shared;
                shared.tree = &tree;
                shared.yieldEvery = yieldEvery;
                TreeWalker walker(&shared);
                for (int run = 0; run < 300; ++run)
                    ASSERT_EQ(walkTree(pool, walker).size(), tree.children.size())
                        << tree.name << ", " << workers << " workers, yield every " << yieldEvery << ", run " << run;
            }
    for (int i = 0; i < 30; ++i)
        ox::ConcurrentPool pool(8);
}

TEST_F(ConcurrentPool, RangeWalkVisitsEveryNodeOnceWhileThievesSplitRanges)
{
    // Workers giving their processor away in visits leave their lanes to
    // the others at any point: a range split twice or lost shows here.
    std::vector<WalkTree> trees{chainTree(2000), fanTree(20000), groupTree(50, 400), ternaryTree(7)};
    for (std::uint32_t seed = 1; seed <= 4; ++seed)
        trees.push_back(randomTree(seed, 20000));
    for (const WalkTree& tree : trees)
        for (unsigned int workers : {1u, 2u, 8u})
            for (std::uint32_t yieldEvery : {0u, 7u}) {
                ox::ConcurrentPool pool(workers);
                WalkShared shared;
                shared.tree = &tree;
                shared.yieldEvery = yieldEvery;
                RangeTreeWalker walker(&shared);
                for (int run = 0; run < 3; ++run) {
                    std::vector<std::uint32_t> visited = walkRanges(pool, walker);
                    std::sort(visited.begin(), visited.end());
                    std::vector<std::uint32_t> all(tree.children.size());
                    for (std::size_t i = 0; i < all.size(); ++i)
                        all[i] = static_cast<std::uint32_t>(i);
                    ASSERT_EQ(visited, all) << tree.name << ", " << workers << " workers, yield every "
                                            << yieldEvery << ", run " << run;
                }
            }
}

TEST_F(ConcurrentPool, ProcessWidePoolExistsDuringTheFullStart)
{
    ox::ConcurrentPool* pool = ox::concurrent::GetConcurrentPoolPointer();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(&ox::concurrent::GetConcurrentPool(), pool);
    EXPECT_GE(pool->getWorkerCount(), 1u);

    Observations observations;
    TreeSolver master(3, &observations);
    std::vector<Node*> contents = roots(2);
    EXPECT_TRUE(ox::concurrent::GetConcurrentPool().execute(contents, master));
    EXPECT_EQ(master.getResult().count, 2u * (1 + 3 + 9 + 27));
}

} // namespace
