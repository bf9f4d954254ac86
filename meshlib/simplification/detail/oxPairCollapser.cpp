#include "meshlib/simplification/detail/oxPairCollapser.h"
#include "meshlib/simplification/detail/oxSideBuckets.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/oxRadixSortByKey.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "system/oxAssert.h"
#include "system/oxHugePages.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace ox::detail {

oxPairCollapser::oxPairCollapser(oxTriMesh& mesh, oxBalancedQuadricErrorMetric<double>& metric, float pairTolerance,
                                 oxProgressNotifierInterface* progress, bool keepInitialCosts)
    : mMesh(mesh), mMetric(metric)
{
    const uint32_t vertices = uint32_t(detail::vertexCount(mesh));
    const int T = detail::triangleCount(mesh);
    // The large tables are touched once, page by page: on huge pages where
    // the system grants them, 512 times fewer first-touch faults.
    reserveHuge(mTriangles, size_t(T));
    mTriangles.assign(static_cast<size_t>(T), {0u, 0u, 0u});
    reserveHuge(mVertexTriangles, vertices);
    mVertexTriangles.resize(vertices);
    for (int t = 0; t < T; ++t) {
        const auto c = corners(mesh, t);
        // Corners outside the buffer make no pair and no triangle.
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices)
            continue;
        if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) {
            mTriangles[size_t(t)] = c;
            for (const uint32_t v : c)
                mVertexTriangles[v].insert(uint32_t(t));
        }
    }
    // The metric finds the open edges in the same buckets.
    std::unique_ptr<oxSideBuckets> sides = std::make_unique<oxSideBuckets>(mesh, vertices);
    {
        // Each pair once, in the buckets' order.
        auto eachPair = [&](auto&& take) {
            for (uint32_t v = 0; v < vertices; ++v)
                for (const uint32_t* w = sides->begin(v); w != sides->end(v); ++w)
                    if (w == sides->begin(v) || *w != *(w - 1))
                        take(v, *w);
        };
        size_t edges = 0;
        eachPair([&](uint32_t, uint32_t) { ++edges; });
        reserveHuge(mEdges, edges);
        eachPair([&](uint32_t a, uint32_t b) { mEdges.push_back({a, b}); });
    }
    if (pairTolerance > 0.0f) {
        std::set<std::pair<uint32_t, uint32_t>> pairs(mEdges.begin(), mEdges.end());
        oxMeshProcessing::FindCloseVertexPairs(mesh, pairs, pairTolerance, progress);
        mEdges.assign(pairs.begin(), pairs.end());
    }
    reserveHuge(mParent, vertices);
    mParent.resize(vertices);
    std::iota(mParent.begin(), mParent.end(), 0u);
    reserveHuge(mVertexEdges, vertices);
    mVertexEdges.resize(vertices);
    for (size_t e = 0; e < mEdges.size(); ++e) {
        mVertexEdges[mEdges[e].first].insert(uint32_t(e));
        mVertexEdges[mEdges[e].second].insert(uint32_t(e));
    }
    mMetric.initRecords(mesh, *sides);
    sides.reset();
    // The collapses keep every set's triangles and edges on root vertices
    // (see collapseCheapest); before the first, every vertex is a root.
    mRing.rootsOnly = true;
    // The metric's init would cost every edge into an array of doubles that
    // only fills the heap: the costs go straight in, as floats, in the same
    // order and to the same bits.
    mHeap = std::make_unique<oxCandidateHeap>(uint32_t(mEdges.size()));
    if (keepInitialCosts) {
        reserveHuge(mCosts, mEdges.size());
        mCosts.resize(mEdges.size());
    }
    // Edges come by their first vertex, and the second of each lies a
    // little further on (a neighbour in the mesh's own numbering, most
    // often): the triangles around both ends are gathered once for all the
    // edges that meet them, in rings kept by vertex in a small table.
    constexpr uint32_t kRingSlots = 4096;
    std::vector<oxBalancedQuadricErrorMetric<double>::Ring> rings(kRingSlots);
    auto ringOf = [&](uint32_t v) -> oxBalancedQuadricErrorMetric<double>::Ring& {
        auto& ring = rings[v % kRingSlots];
        if (ring.vertex != v) {
            ring.rootsOnly = true;
            mMetric.gatherRing(v, mesh, mParent, mVertexTriangles, mTriangles, ring);
        }
        return ring;
    };
    // The records' part of the costs goes a block of edges at a time.
    constexpr uint32_t kBlock = 64;
    uint32_t block[kBlock];
    mMinima.resize(kBlock);
    for (size_t start = 0; start < mEdges.size(); start += kBlock) {
        const uint32_t count = uint32_t(std::min<size_t>(kBlock, mEdges.size() - start));
        for (uint32_t k = 0; k < count; ++k)
            block[k] = uint32_t(start + k);
        mMetric.minima(mEdges, block, count, mMinima.data());
        for (uint32_t k = 0; k < count; ++k) {
            const size_t e = start + k;
            const uint32_t first = mEdges[e].first, second = mEdges[e].second;
            const auto& ring = ringOf(first);
            // Two ends on one slot: the second side takes the plain test.
            const auto* other = first % kRingSlots != second % kRingSlots ? &ringOf(second) : nullptr;
            const double cost = mMetric.estimateEdgeCost(uint32_t(e), mesh, mEdges, mParent, mVertexTriangles,
                                                         mTriangles, ring, nullptr, other, &mMinima[k]);
            if (keepInitialCosts)
                mCosts[e] = cost;
            mHeap->append(uint32_t(e), float(cost));
        }
    }
    mHeap->order();
}

uint32_t oxPairCollapser::root(uint32_t v)
{
    uint32_t r = v;
    while (mParent[r] != r)
        r = mParent[r];
    mParent[v] = r;
    return r;
}

bool oxPairCollapser::canCollapse(float squaredLimit) const
{
    return !mHeap->empty() && mHeap->top().cost < squaredLimit;
}

oxPairCollapser::Collapse oxPairCollapser::collapseCheapest()
{
    Collapse out;
    const auto top = mHeap->pop();
    // The next collapse starts on records far from this one's, each read
    // waiting on the one before. The heap's new top is most often the next
    // edge taken (a new cost here seldom undercuts it): its records are
    // asked for in steps through this collapse.
    const uint32_t guess = mHeap->empty() ? kNoEdge : mHeap->top().key;
    if (guess != kNoEdge)
        __builtin_prefetch(&mEdges[guess]);
    const uint32_t e = top.key;
    out.cost = top.cost;
    out.first = root(mEdges[e].first);
    out.second = root(mEdges[e].second);
    mEdges[e] = {out.first, out.second};
    // The merge gives the position the edge's cost was found with; its
    // fold-over test would change nothing here.
    double mergedPosition[3];
    mMetric.collapseEdge(mEdges[e], mergedPosition);
    out.merged = Wm4::Vector3<float>{float(mergedPosition[0]), float(mergedPosition[1]), float(mergedPosition[2])};
    const uint32_t kept = std::min(out.first, out.second);
    const uint32_t gone = std::max(out.first, out.second);
    out.kept = kept;
    out.gone = gone;
    oxVertexBuffer& buffer = *mMesh.getVertexBuffer();
    out.keptPosition = buffer.Position3(int(kept));
    out.gonePosition = buffer.Position3(int(gone));
    buffer.Position3(int(out.first)) = out.merged;
    buffer.Position3(int(out.second)) = out.merged;
    mParent[gone] = kept;

    // Triangles: corners mapped to their roots; the degenerate ones go.
    // Every triangle of a set, and every edge of a vertex's edges, had root
    // corners and ends before this collapse (each collapse maps all those
    // of the vertex that stops being a root): gone is the only one whose
    // root changed, and its entry already names kept, so the root walk and
    // its write-back reduce to that one replacement.
    mRemoval.clear();
    auto rootNow = [kept, gone](uint32_t v) { return v == gone ? kept : v; };
    auto remap = [&](uint32_t t) {
        auto& c = mTriangles[t];
        for (uint32_t& v : c) {
            OX_ASSERT(mParent[v] == v || v == gone);
            v = rootNow(v);
        }
        return c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
    };
    for (const uint32_t t : mVertexTriangles[kept])
        if (remap(t)) {
            mRemoval.push_back(t);
            ++out.removedTriangles;
        }
    for (const uint32_t t : mVertexTriangles[gone]) {
        // A degenerate one also lies in kept's set: counted there.
        if (remap(t))
            mRemoval.push_back(t);
        else
            mVertexTriangles[kept].insert(t);
    }
    mVertexTriangles[gone].clear();
    for (const uint32_t t : mRemoval) {
        const auto& c = mTriangles[t];
        mVertexTriangles[c[0]].erase(t);
        if (c[1] != c[0])
            mVertexTriangles[c[1]].erase(t);
        if (c[2] != c[0] && c[2] != c[1])
            mVertexTriangles[c[2]].erase(t);
    }

    // Edges: both ends' lists ordered by their other end and walked
    // together; an edge both sides have is kept once, on kept's side.
    mVertexEdges[kept].erase(e);
    mVertexEdges[gone].erase(e);
    auto listOf = [&](const oxSortedIndexSet& set, std::vector<uint64_t>& list) {
        list.clear();
        for (const uint32_t edge : set) {
            OX_ASSERT(mParent[mEdges[edge].first] == mEdges[edge].first || mEdges[edge].first == gone);
            OX_ASSERT(mParent[mEdges[edge].second] == mEdges[edge].second || mEdges[edge].second == gone);
            mEdges[edge] = {rootNow(mEdges[edge].first), rootNow(mEdges[edge].second)};
            const uint32_t neighbour = mEdges[edge].first ^ mEdges[edge].second ^ kept;
            list.push_back(uint64_t(neighbour) | (uint64_t(edge) << 32));
        }
        // A vertex has a handful of edges: below a few dozen, a stable
        // insertion sort gives the radix sort's order without its four
        // passes over 256 counters.
        if (list.size() <= 32) {
            for (size_t i = 1; i < list.size(); ++i) {
                const uint64_t item = list[i];
                size_t k = i;
                for (; k > 0 && uint32_t(list[k - 1]) > uint32_t(item); --k)
                    list[k] = list[k - 1];
                list[k] = item;
            }
            return;
        }
        mScratch.resize(list.size());
        radixSortByKey(list.data(), mScratch.data(), list.size());
    };
    const char* positions = reinterpret_cast<const char*>(buffer.PositionTuple(0));
    const ptrdiff_t stride = buffer.GetVertexSizeByte();
    // A guessed edge at gone names it until the lists below map it: its
    // records are then asked for in vain, which costs nothing but a read.
    if (guess != kNoEdge)
        for (const uint32_t v : {mEdges[guess].first, mEdges[guess].second}) {
            __builtin_prefetch(&mParent[v]);
            __builtin_prefetch(&mVertexTriangles[v]);
            __builtin_prefetch(&mVertexEdges[v]);
            __builtin_prefetch(positions + ptrdiff_t(v) * stride);
            mMetric.prefetchVertex(v);
        }
    listOf(mVertexEdges[kept], mKeptList);
    listOf(mVertexEdges[gone], mGoneList);
    // Every edge of both lists is re-costed or dropped below, in the heap
    // and through its other end's records, each a likely cache miss: ask
    // for them all now, and let the ring's reading cover the wait.
    for (const std::vector<uint64_t>* list : {&mKeptList, &mGoneList})
        for (const uint64_t item : *list) {
            mHeap->prefetchPosition(uint32_t(item >> 32));
            mMetric.prefetchVertex(uint32_t(item));
            __builtin_prefetch(&mVertexTriangles[uint32_t(item)]);
        }
    // Every edge re-costed below has the kept vertex at one end.
    mMetric.gatherRing(kept, mMesh, mParent, mVertexTriangles, mTriangles, mRing);
    for (const std::vector<uint64_t>* list : {&mKeptList, &mGoneList})
        for (const uint64_t item : *list) {
            mHeap->prefetchEntry(uint32_t(item >> 32));
            for (const uint32_t t : mVertexTriangles[uint32_t(item)])
                __builtin_prefetch(&mTriangles[t]);
        }
    auto neighbour = [](uint64_t item) { return uint32_t(item); };
    auto edgeOf = [](uint64_t item) { return uint32_t(item >> 32); };
    // The walk only decides what becomes of each edge. The costs come
    // next, one after the other with nothing in between, so that the
    // reads of one overlap those of the next; the heap then takes the
    // removals and the new costs in the walk's order, which fixes where
    // equal costs stand.
    std::vector<uint32_t>& moving = mMoving;
    moving.clear();
    mSteps.clear();
    auto recostLater = [&](uint64_t item) { mSteps.push_back({edgeOf(item), neighbour(item), true}); };
    size_t i = 0, j = 0;
    while (i < mKeptList.size() && j < mGoneList.size()) {
        const uint32_t a = neighbour(mKeptList[i]);
        const uint32_t b = neighbour(mGoneList[j]);
        if (a == b) {
            mVertexEdges[b].erase(edgeOf(mGoneList[j]));
            mSteps.push_back({edgeOf(mGoneList[j]), b, false});
            recostLater(mKeptList[i]);
            ++i;
            ++j;
        } else if (a < b) {
            recostLater(mKeptList[i++]);
        } else {
            recostLater(mGoneList[j]);
            moving.push_back(edgeOf(mGoneList[j++]));
        }
    }
    for (; i < mKeptList.size(); ++i)
        recostLater(mKeptList[i]);
    for (; j < mGoneList.size(); ++j) {
        recostLater(mGoneList[j]);
        moving.push_back(edgeOf(mGoneList[j]));
    }
    // The fold-over tests read the corners of every triangle around each
    // neighbour: the triangles asked for above have had the walk's time
    // to arrive.
    for (const Step& step : mSteps)
        if (step.recost)
            for (const uint32_t t : mVertexTriangles[step.neighbour])
                for (const uint32_t v : mTriangles[t])
                    __builtin_prefetch(positions + ptrdiff_t(v) * stride);
    if (guess != kNoEdge)
        for (const uint32_t v : {mEdges[guess].first, mEdges[guess].second}) {
            for (const uint32_t t : mVertexTriangles[v])
                __builtin_prefetch(&mTriangles[t]);
            for (const uint32_t edge : mVertexEdges[v])
                __builtin_prefetch(&mEdges[edge]);
        }
    mRecosted.clear();
    for (const Step& step : mSteps)
        if (step.recost)
            mRecosted.push_back(step.edge);
    mMinima.resize(mRecosted.size());
    mMetric.minima(mEdges, mRecosted.data(), mRecosted.size(), mMinima.data());
    size_t next = 0;
    for (Step& step : mSteps)
        if (step.recost)
            step.cost = float(mMetric.estimateEdgeCost(step.edge, mMesh, mEdges, mParent, mVertexTriangles,
                                                       mTriangles, mRing, nullptr, nullptr, &mMinima[next++]));
    for (const Step& step : mSteps) {
        if (step.recost)
            mHeap->update(step.edge, step.cost);
        else
            mHeap->remove(step.edge);
    }
    mVertexEdges[kept].insert(moving.begin(), moving.end());
    mVertexEdges[gone].clear();
    if (guess != kNoEdge)
        for (const uint32_t v : {mEdges[guess].first, mEdges[guess].second})
            for (const uint32_t edge : mVertexEdges[v]) {
                const uint32_t other = mEdges[edge].first ^ mEdges[edge].second ^ v;
                mHeap->prefetchPosition(edge);
                mMetric.prefetchVertex(other);
                __builtin_prefetch(&mVertexTriangles[other]);
            }
    return out;
}

} // namespace ox::detail
