#pragma once

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/ConcurrentPool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace ox {
class oxSpatial;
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
// What a visit pushes: at most one range, of the children of a group (its
// content, with visible the children's visibility) to walk.
using WalkStack = std::vector<ox::WalkRange<WalkContent>>;

// The rules of the walks: what a node adds to the result and which children
// are walked. Each reads only its content, the context and the scene; the
// walk hands it the node's renderer metadata (findRendererMetaData, possibly
// null), found once by the worker that visits the node.
struct SelectAllRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct InvertRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct BoxingRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct MinVolumeRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct AttributeRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct ReducerRule {
    using Result = IdList;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
};
struct VisibleRule {
    using Result = ox::oxBoundingVolume;
    static void visit(const WalkContext& context, const WalkContent& content, const RendererMetaData* metadata,
                      WalkStack& out, Result& result);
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

// One worker of a walk: the master stays with its visitor, the pool runs one
// clone per worker (the calling thread among them); all share the walk's
// context, each clone collects alone.
template <class Rule>
class WalkWorker
    : public ox::ConcurrentPool::RangeWalkSolverInterface<WalkContent, typename Rule::Result, WalkWorker<Rule>> {
    using Base = ox::ConcurrentPool::RangeWalkSolverInterface<WalkContent, typename Rule::Result, WalkWorker<Rule>>;

public:
    using Result = typename Rule::Result;

    WalkWorker() : mJobContext(std::make_shared<WalkContext>()), mGather(std::make_shared<Gather>()) {}
    WalkWorker(const WalkWorker& master) : Base(master), mJobContext(master.mJobContext), mGather(master.mGather)
    {}

    static void resetResult(Result& result) { resetWalkResult(result); }
    // Id lists stay with the workers that found them until gatherIds: merged
    // here, under the pool mutex, each worker waited for the others' copies
    // and the caller then copied everything once more on one thread.
    static void combineResult(Result& combined, const Result& part)
    {
        if constexpr (!kIdList)
            combineWalkResult(combined, part);
    }
    void visit(const WalkContent& content, WalkStack& stack, Result& result)
    {
        Rule::visit(*mJobContext, content, findRendererMetaData(content.node), stack, result);
    }
    // A visit waits on a chain of reads, most of them misses at this size:
    // the node, its metadata list, the metadata, the instance record and its
    // details. The node of the child kNodeAhead visits on is asked for here
    // so that its misses overlap this one's. The links after it are left to
    // the processor, which follows each as a stream of its own in a loaded
    // scene: finding the metadata and asking for the records ahead as well
    // made a leaf dearer, the early reads of the metadata waiting in turn.
    void visitChild(const WalkContent& group, std::uint32_t index, std::uint32_t last, WalkStack& stack, Result& result)
    {
        // Only groups push ranges.
        const auto* parent = static_cast<const ox::oxNode*>(group.node);
        if (last - index > kNodeAhead)
            if (const ox::oxSpatial* ahead = parent->getChild(static_cast<int>(index + kNodeAhead))) {
                // The lines of the spatial's own fields, up to three, on
                // which the type, the culling mode and the metadata list lie.
                const char* fields = reinterpret_cast<const char*>(ahead);
                __builtin_prefetch(fields);
                __builtin_prefetch(fields + 64);
                __builtin_prefetch(fields + sizeof(ox::oxSpatial) - 1);
            }
        if (const ox::oxSpatial* child = parent->getChild(static_cast<int>(index)))
            Rule::visit(*mJobContext, WalkContent{child, group.visible}, findRendererMetaData(child), stack, result);
    }

    WalkContext& editContext() { return *mJobContext; }

    // Every worker of a run is prepared, one after the other, under the
    // pool mutex: the order gives each its place in the output.
    void prepareSolve() override
    {
        Base::prepareSolve();
        if constexpr (kIdList) {
            Gather& gather = *mGather;
            mPart = gather.parts.size();
            gather.parts.push_back(&this->getIntermediateResult());
        }
    }

    // Each worker copies its own ids into the output at its offset, all at
    // once: one thread copying them all while the others waited took as long
    // as a sixth of the walk at 10^6 ids on 8 workers. The first worker to
    // get here sizes the output; the others wait for it, a moment at most.
    void walkEnded()
    {
        if constexpr (kIdList) {
            Gather& gather = *mGather;
            if (!gather.out)
                return;
            int state = kUnsized;
            if (gather.sized.compare_exchange_strong(state, kSizing, std::memory_order_acquire)) {
                std::size_t total = 0;
                for (const IdList* part : gather.parts)
                    total += part->size();
                gather.out->resize(total);
                gather.sized.store(kSized, std::memory_order_release);
            } else {
                for (unsigned spin = 1; gather.sized.load(std::memory_order_acquire) != kSized; ++spin) {
                    if (spin % 128 == 0)
                        ox::impl::yieldThread();
                    else
                        ox::impl::cpuRelax();
                }
            }
            std::size_t offset = 0;
            for (std::size_t i = 0; i < mPart; ++i)
                offset += gather.parts[i]->size();
            const IdList& mine = this->getIntermediateResult();
            std::transform(mine.begin(), mine.end(), gather.out->begin() + static_cast<std::ptrdiff_t>(offset),
                           [](uint32_t id) { return oxDMInstanceId(id); });
        }
    }

    // Walks from the roots (visible) on the pool; the result is then read
    // with getResult() or, for id lists, gatherIds. Runs of one pool take turns.
    void run(ox::ConcurrentPool& pool, const std::vector<const ox::oxSpatial*>& roots)
    {
        runInto(pool, roots, nullptr);
    }

    // Walks as run does and leaves the ids in out, sorted or in no
    // particular order. out keeps the slots it already has, as with gatherIds.
    void run(ox::ConcurrentPool& pool, const std::vector<const ox::oxSpatial*>& roots,
             std::vector<oxDMInstanceId>& out, bool sort)
    {
        static_assert(kIdList);
        runInto(pool, roots, &out);
        if (sort)
            std::sort(out.begin(), out.end());
    }

    // The result of the last run.
    const Result& getResult()
    {
        if constexpr (kIdList) {
            gatherIds(mGathered, false);
            return mGathered;
        } else {
            return Base::getResult();
        }
    }

    // The ids of the last run, in no particular order unless sorted, written
    // straight into out, each worker's part at its offset. One thread copies
    // them: even 10^6 ids take it well under a millisecond, less than
    // starting helper threads for the copy did. out keeps the slots it
    // already has instead of being cleared first: zeroing ids that the copy
    // overwrites at once cost a fifth of the copy again. Callers therefore
    // empty out only when no walk runs.
    template <class Id>
    void gatherIds(std::vector<Id>& out, bool sort)
    {
        static_assert(kIdList);
        std::size_t total = 0;
        // Copies kept from a larger pool took no part in the last run.
        const std::size_t parts = std::min(mWorkersOfLastRun, this->mClones.size());
        for (std::size_t i = 0; i < parts; ++i)
            total += partOf(i).size();
        out.resize(total);
        auto next = out.begin();
        for (std::size_t i = 0; i < parts; ++i)
            next = std::transform(partOf(i).begin(), partOf(i).end(), next, [](uint32_t id) { return Id(id); });
        if (sort)
            std::sort(out.begin(), out.end());
    }

private:
    static constexpr bool kIdList = std::is_same_v<Result, IdList>;
    static constexpr int kUnsized = 0;
    static constexpr int kSizing = 1;
    static constexpr int kSized = 2;
    static constexpr std::uint32_t kNodeAhead = 8;

    // Where the workers of one run copy their ids, shared by all of them.
    struct Gather {
        std::vector<oxDMInstanceId>* out = nullptr;
        // The results of the run's workers, in the order they were prepared.
        std::vector<const IdList*> parts;
        std::atomic<int> sized{kUnsized};
    };

    void runInto(ox::ConcurrentPool& pool, const std::vector<const ox::oxSpatial*>& roots,
                 std::vector<oxDMInstanceId>* out)
    {
        std::vector<WalkContent*> contents;
        contents.reserve(roots.size());
        for (const ox::oxSpatial* root : roots)
            if (root)
                contents.push_back(new WalkContent{root, true});
        mWorkersOfLastRun = pool.getWorkerCount();
        Gather& gather = *mGather;
        gather.out = out;
        gather.parts.clear();
        gather.sized.store(kUnsized, std::memory_order_relaxed);
        (void)pool.execute(contents, *this);
        gather.out = nullptr;
    }

    IdList& partOf(std::size_t worker)
    {
        return static_cast<WalkWorker*>(this->mClones[worker].get())->getIntermediateResult();
    }

    std::shared_ptr<WalkContext> mJobContext;
    std::shared_ptr<Gather> mGather;
    std::size_t mPart = 0;
    std::size_t mWorkersOfLastRun = 0;
    Result mGathered{};
};

} // namespace kyd::detail
