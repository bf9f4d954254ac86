#pragma once

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/database/oxDMInstanceId.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "system/ConcurrentPool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox {
class oxSpatial;
}

namespace kyd {
class RendererMetaData;
}

namespace kyd::detail {

// One node to visit, with whether it and all its ancestors on the walk are
// shown (not culled as hidden).
struct WalkContent {
    const ox::oxSpatial* node = nullptr;
    bool visible = true;
};

// What every worker of one walk reads; filled before the walk by the caller
// and not changed during it. A walk reads only the fields its rule names.
struct WalkContext {
    const DMUChunkVector<InstanceData>* instances = nullptr;
    const DMUChunkVector<ComponentData>* components = nullptr;
    // 0 shown, 1 hidden, 2 ghosted; 3, the starting value, matches nothing.
    int visibleSpace = 3;
    // Sorted ascending: the selection to leave out, or the ids to reduce.
    const std::vector<oxDMInstanceId>* ids = nullptr;
    ox::oxBoundingVolume boxing;
    bool overlapped = false;
    float threshold = 0.0f;
    const std::string* attributeName = nullptr;
    const std::set<std::string>* values = nullptr;
    bool componentFields = false;
};

using IdList = std::vector<uint32_t>;

// The rules of the walks: what a node adds to the result and which children
// are walked. Each reads only its content, the context and the scene.
struct SelectAllRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct InvertRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct BoxingRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct MinVolumeRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct AttributeRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct ReducerRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};
struct VisibleRule {
    using Result = ox::oxBoundingVolume;
    static void visit(const WalkContext& context, const WalkContent& content, std::vector<WalkContent>& out,
                      Result& result);
};

inline void resetWalkResult(IdList& result)
{
    result.clear();
}
inline void resetWalkResult(ox::oxBoundingVolume& result)
{
    result.makeEmptyBox();
}
inline void combineWalkResult(IdList& combined, const IdList& part)
{
    combined.insert(combined.end(), part.begin(), part.end());
}
void combineWalkResult(ox::oxBoundingVolume& combined, const ox::oxBoundingVolume& part);

// The renderer metadata of a node, or null.
const RendererMetaData* findRendererMetaData(const ox::oxSpatial* node);
// A used, in-range instance record that is a leaf. Ids come from node
// metadata, which a damaged file or a stale scene may fill with anything.
bool isLeafInstance(const WalkContext& context, uint32_t id);
// The record of a used, in-range instance, or null.
const InstanceData* findInstance(const WalkContext& context, uint32_t id);
// The best axis-aligned box of one node in world space (its world bound's box).
void computeNodeBox(const ox::oxSpatial* node, Wm4::Vector3<float>& minimum, Wm4::Vector3<float>& maximum);

// What the workers of one walk hand each other, guarded by the pool's mutex
// except for hungry, which a walking worker reads at every node.
struct WalkShare {
    // Nodes given up by a busy worker for idle ones.
    std::vector<WalkContent> queue;
    // Workers walking nodes of their own, and workers waiting for some.
    std::size_t active = 0;
    std::size_t waiting = 0;
    // How many workers wait while the queue is empty: nonzero asks a busy
    // worker to give part of its nodes away.
    std::atomic<std::size_t> hungry{0};

    void reset()
    {
        queue.clear();
        active = 0;
        waiting = 0;
        update();
    }
    void update() { hungry.store(queue.empty() ? waiting : 0, std::memory_order_relaxed); }
};

// One worker of a walk: the master stays with its visitor, the pool runs one
// clone per thread; all share the walk's context, each clone collects alone.
// A clone walks depth first on a stack of its own, without locking or
// allocating per node, and gives the oldest half of its stack (the nodes
// nearest the root, so the largest subtrees) to the queue when another
// worker has run dry; the pool's mutex is only taken for that handover.
template <class Rule>
class WalkWorker
    : public ox::ConcurrentPool::RecursiveSolverInterface<WalkContent, typename Rule::Result, WalkWorker<Rule>> {
    using Base = ox::ConcurrentPool::RecursiveSolverInterface<WalkContent, typename Rule::Result, WalkWorker<Rule>>;

public:
    using Result = typename Rule::Result;

    WalkWorker() : mJobContext(std::make_shared<WalkContext>()), mShare(std::make_shared<WalkShare>()) {}
    WalkWorker(const WalkWorker& master) : Base(master), mJobContext(master.mJobContext), mShare(master.mShare) {}

    // The pool's batch protocol is not used: solve below hands out the work.
    bool processContents(std::vector<WalkContent*>&, std::vector<WalkContent*>&, Result&) { return true; }
    static void resetResult(Result& result) { resetWalkResult(result); }
    static void combineResult(Result& combined, const Result& part) { combineWalkResult(combined, part); }

    void prepareSolve() override
    {
        mShare->reset();
        mStack.clear();
    }

    void solve(ox::oxMutex& mutex, ox::oxWaitCondition& condition) override
    {
        WalkShare& share = *mShare;
        std::vector<WalkContent*>& roots = this->getContext().pending;
        for (WalkContent* root : roots) {
            share.queue.push_back(*root);
            delete root;
        }
        roots.clear();
        Result& result = this->getIntermediateResult();
        for (;;) {
            if (share.queue.empty()) {
                if (share.active == 0)
                    break;
                ++share.waiting;
                share.update();
                condition.wait(&mutex);
                --share.waiting;
                share.update();
                continue;
            }
            // An equal part for this worker and each one still waiting.
            const std::size_t take = std::max<std::size_t>(1, share.queue.size() / (share.waiting + 1));
            mStack.assign(share.queue.end() - static_cast<std::ptrdiff_t>(take), share.queue.end());
            share.queue.resize(share.queue.size() - take);
            ++share.active;
            share.update();
            if (!share.queue.empty() && share.waiting > 0)
                condition.wakeOne();
            mutex.unlock();
            walk(mutex, condition, result);
            mutex.lock();
            --share.active;
        }
        // The last one out releases the waiters.
        condition.wakeAll();
        combineResult(this->getContext().result, result);
    }

    WalkContext& editContext() { return *mJobContext; }

    // Walks from the roots (visible) on the pool and leaves the gathered
    // result in getResult(). Runs of one pool take turns.
    void run(ox::ConcurrentPool& pool, const std::vector<const ox::oxSpatial*>& roots)
    {
        std::vector<WalkContent*> contents;
        contents.reserve(roots.size());
        for (const ox::oxSpatial* root : roots)
            if (root)
                contents.push_back(new WalkContent{root, true});
        (void)pool.execute(contents, *this);
    }

private:
    // Runs without the mutex.
    void walk(ox::oxMutex& mutex, ox::oxWaitCondition& condition, Result& result)
    {
        const WalkContext& context = *mJobContext;
        const std::atomic<std::size_t>& hungry = mShare->hungry;
        while (!mStack.empty()) {
            const WalkContent content = mStack.back();
            mStack.pop_back();
            Rule::visit(context, content, mStack, result);
            if (mStack.size() >= 2 && hungry.load(std::memory_order_relaxed) != 0)
                giveAway(mutex, condition);
        }
    }

    void giveAway(ox::oxMutex& mutex, ox::oxWaitCondition& condition)
    {
        WalkShare& share = *mShare;
        mutex.lock();
        // Another worker may have fed the waiters since hungry was read.
        if (share.queue.empty() && share.waiting > 0) {
            const auto half = static_cast<std::ptrdiff_t>(mStack.size() / 2);
            share.queue.insert(share.queue.end(), mStack.begin(), mStack.begin() + half);
            mStack.erase(mStack.begin(), mStack.begin() + half);
            share.update();
            condition.wakeAll();
        }
        mutex.unlock();
    }

    std::shared_ptr<WalkContext> mJobContext;
    std::shared_ptr<WalkShare> mShare;
    // This clone's nodes still to visit, kept from run to run.
    std::vector<WalkContent> mStack;
};

} // namespace kyd::detail
