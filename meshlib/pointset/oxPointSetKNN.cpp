#include "meshlib/pointset/oxPointSetProcessing.h"

#include "meshlib/pointset/detail/oxPointMark.h"

#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ox {

using detail::squaredDistance;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kNoPoint = 0xFFFFFFFFu;

// Puts (index, distance) at position e of the max-heap (positions 1 ... n - 1)
// or below it, moving larger children up.
inline void siftDown(oxPointSetProcessing::KNNHeap& heap, std::uint32_t e, std::uint32_t index, float distance)
{
    const std::uint32_t n = heap.size;
    while (e < n / 2) {
        const std::uint32_t child = heap.distances[2 * e + 1] > heap.distances[2 * e] ? 2 * e + 1 : 2 * e;
        if (heap.distances[child] < distance)
            break;
        heap.distances[e] = heap.distances[child];
        heap.indices[e] = heap.indices[child];
        e = child;
    }
    heap.distances[e] = distance;
    heap.indices[e] = index;
}

// Called for every offered point: inlined into the searches.
inline bool heapInsert(oxPointSetProcessing::KNNHeap& heap, std::uint32_t index, float squaredDistance, float* points,
                       std::uint32_t stride)
{
    if (squaredDistance > heap.distances[1])
        return false;
    float* p = points + std::size_t(index) * stride;
    if (detail::isMarked(p))
        return false;
    detail::setMark(p);
    if (heap.indices[1] != kNoPoint)
        detail::clearMark(points + std::size_t(heap.indices[1]) * stride);
    siftDown(heap, 1, index, squaredDistance);
    return true;
}

// The same insertion for a search that offers every point at most once: no
// mark is read or written, so the points' memory is only read.
inline void heapInsertOnce(oxPointSetProcessing::KNNHeap& heap, std::uint32_t index, float squaredDistance)
{
    if (squaredDistance > heap.distances[1])
        return;
    siftDown(heap, 1, index, squaredDistance);
}

// Turns positions 1 ... n - 1 of a filled heap array into a max-heap, from the
// last parent up (fewer moves than n - 1 insertions into an empty heap).
inline void heapify(oxPointSetProcessing::KNNHeap& heap)
{
    const std::uint32_t n = heap.size;
    for (std::uint32_t start = n / 2; start-- > 1;)
        siftDown(heap, start, heap.indices[start], heap.distances[start]);
}

// Code access of either width behind one interface, so that the search is
// written once.
template <class Code>
struct MortonGrid {
    const oxPointSetProcessing::oxMiniBVH& bvh;

    Code code(const float* p) const
    {
        if constexpr (sizeof(Code) == 8)
            return bvh.mortonCode63(p);
        else
            return bvh.mortonCode30(p);
    }

    // Codes of the corners of [q - r, q + r] clamped to the points' box.
    void boxCodes(const float* q, float r, Code& lo, Code& hi) const
    {
        const float* bmin = bvh.getBoxMin();
        const float* bmax = bvh.getBoxMax();
        float low[3], high[3];
        for (int a = 0; a < 3; ++a) {
            const float c = a == 0 ? detail::unmarkedX(q) : q[a];
            low[a] = std::clamp(c - r, bmin[a], bmax[a]);
            high[a] = std::clamp(c + r, bmin[a], bmax[a]);
        }
        lo = code(low);
        hi = code(high);
    }

    // Squared distance from q to the grid cell that holds every code between
    // a and b: the common prefix above the highest differing bit's level.
    float squaredDistanceToRangeCell(const float* q, Code a, Code b) const
    {
        const std::uint32_t h = detail::highestDifferingBit(a, b);
        const std::uint32_t m = h / 3 + 1;
        const std::uint64_t prefix = std::uint64_t(a) >> (3 * m);
        const std::uint32_t cell[3] = {detail::compactBits21(prefix), detail::compactBits21(prefix >> 1),
                                       detail::compactBits21(prefix >> 2)};
        const float side = float(std::uint64_t(1) << m) / bvh.getScale();
        const float* origin = bvh.getOrigin();
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float low = origin[k] + float(cell[k]) * side;
            const float high = low + side;
            const float c = k == 0 ? detail::unmarkedX(q) : q[k];
            const float e = c < low ? low - c : (c > high ? c - high : 0.0f);
            d += e * e;
        }
        return d;
    }
};

template <class Code>
struct KNNSearch {
    MortonGrid<Code> grid;
    float* points;
    std::uint32_t stride;
    const float* q;
    Code queryCode;
    oxPointSetProcessing::KNNHeap& heap;

    const float* point(std::uint32_t i) const { return points + std::size_t(i) * stride; }
    Code code(std::uint32_t i) const { return grid.code(point(i)); }
    void offer(std::uint32_t i) { heapInsert(heap, i, squaredDistance(q, point(i)), points, stride); }
    void offerOnce(std::uint32_t i) { heapInsertOnce(heap, i, squaredDistance(q, point(i))); }

    void searchRange(std::int64_t a, std::int64_t b)
    {
        while (b - a + 1 > 4) {
            const Code codeA = code(std::uint32_t(a));
            const Code codeB = code(std::uint32_t(b));
            if (grid.squaredDistanceToRangeCell(q, codeA, codeB) > heap.distances[1])
                return;
            const std::int64_t mid = (a + b) / 2;
            offer(std::uint32_t(mid));
            Code lo, hi;
            grid.boxCodes(q, std::sqrt(heap.distances[1]), lo, hi);
            const Code codeMid = code(std::uint32_t(mid));
            if (queryCode < codeMid) {
                searchRange(a, mid - 1);
                if (codeMid >= hi)
                    return;
                a = mid + 1;
            } else {
                searchRange(mid + 1, b);
                if (lo >= codeMid)
                    return;
                b = mid - 1;
            }
        }
        for (std::int64_t i = a; i <= b; ++i)
            offer(std::uint32_t(i));
    }
};

// The 2n + 1 sorted points around c (all points when there are fewer),
// offered first: their distances bound every later search.
template <bool kMarking = true, class Code>
void offerWindow(KNNSearch<Code>& search, std::uint32_t count, std::uint32_t c, std::int64_t& first, std::int64_t& last)
{
    const std::uint32_t n = search.heap.size;
    for (std::uint32_t e = 0; e < n; ++e) {
        search.heap.distances[e] = kInfinity;
        search.heap.indices[e] = kNoPoint;
    }
    first = 0;
    last = std::int64_t(count) - 1;
    if (count > 2 * n + 1) {
        first = std::int64_t(c) - n;
        last = std::int64_t(c) + n;
        if (first < 0) {
            first = 0;
            last = 2 * n;
        } else if (last > std::int64_t(count) - 1) {
            last = std::int64_t(count) - 1;
            first = last - 2 * n;
        }
    }
    if constexpr (kMarking) {
        for (std::int64_t i = first; i <= last; ++i)
            search.offer(std::uint32_t(i));
    } else {
        // The window holds at least n points: its first n - 1 fill the heap
        // at once, the others are offered.
        std::int64_t i = first;
        for (std::uint32_t e = 1; e < n; ++e, ++i) {
            search.heap.distances[e] = squaredDistance(search.q, search.point(std::uint32_t(i)));
            search.heap.indices[e] = std::uint32_t(i);
        }
        heapify(search.heap);
        for (; i <= last; ++i)
            search.offerOnce(std::uint32_t(i));
    }
}

template <class Code>
void searchOne(float* points, std::uint32_t count, std::uint32_t stride, const oxPointSetProcessing::oxMiniBVH& bvh,
               std::uint32_t c, oxPointSetProcessing::KNNHeap& heap)
{
    const float* q = points + std::size_t(c) * stride;
    // A copy: marking the query's own record must not move the query.
    const float query[3] = {detail::unmarkedX(q), q[1], q[2]};
    KNNSearch<Code> search{MortonGrid<Code>{bvh}, points, stride, query, 0, heap};
    search.queryCode = search.code(c);
    std::int64_t first = 0, last = 0;
    offerWindow(search, count, c, first, last);

    Code lo, hi;
    search.grid.boxCodes(query, std::sqrt(heap.distances[1]), lo, hi);
    std::int64_t upper = first;
    if (hi >= search.code(std::uint32_t(last))) {
        std::int64_t step = 2;
        std::int64_t pos = std::int64_t(c) + step;
        while (pos < std::int64_t(count) && search.code(std::uint32_t(pos)) < hi) {
            step *= 2;
            pos = std::int64_t(c) + step;
        }
        upper = std::min<std::int64_t>(pos, std::int64_t(count) - 1);
    }
    std::int64_t lower = last;
    if (search.code(std::uint32_t(first)) >= lo) {
        std::int64_t step = 2;
        std::int64_t pos = std::int64_t(c) - step;
        while (pos >= 1 && search.code(std::uint32_t(pos)) > lo) {
            step *= 2;
            pos = std::int64_t(c) - step;
        }
        lower = std::max<std::int64_t>(pos, 0);
    }
    if (lower < upper)
        search.searchRange(lower, upper);
}

// A node as the search reads it: the tight box of the points below it, and
// either its left child or its run of sorted points.
struct SearchNode {
    float low[3];
    float high[3];
    std::uint32_t first; // left child, or first point of a leaf
    std::uint32_t count; // points of a leaf; 0 for an inner node
};

// Children come after their parents in the node array: one backward sweep.
std::vector<SearchNode> searchNodes(const float* points, std::uint32_t stride,
                                    const oxPointSetProcessing::oxMiniBVH& bvh)
{
    const std::uint32_t nodes = bvh.getNoNodes();
    std::vector<SearchNode> out(nodes);
    for (std::uint32_t i = nodes; i-- > 0;) {
        const oxPointSetProcessing::oxMiniBVHNode& node = bvh.getNode(i);
        SearchNode& s = out[i];
        if (node.isLeaf()) {
            s.first = node.getFirstPrimIdx();
            s.count = node.getNoPrimitives();
            for (int a = 0; a < 3; ++a) {
                s.low[a] = kInfinity;
                s.high[a] = -kInfinity;
            }
            for (std::uint32_t p = s.first; p < s.first + s.count; ++p) {
                const float* x = points + std::size_t(p) * stride;
                const float v[3] = {detail::unmarkedX(x), x[1], x[2]};
                for (int a = 0; a < 3; ++a) {
                    s.low[a] = std::min(s.low[a], v[a]);
                    s.high[a] = std::max(s.high[a], v[a]);
                }
            }
        } else {
            s.first = bvh.nodeIndex(node.leftChildNode());
            s.count = 0;
            const SearchNode& l = out[s.first];
            const SearchNode& r = out[s.first + 1];
            for (int a = 0; a < 3; ++a) {
                s.low[a] = std::min(l.low[a], r.low[a]);
                s.high[a] = std::max(l.high[a], r.high[a]);
            }
        }
    }
    return out;
}

inline float squaredDistanceToNode(const float* q, const SearchNode& node)
{
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
        // Selects, not branches: which side of the box q lies on is a coin
        // toss for the processor's predictor.
        const float e = std::max(std::max(node.low[a] - q[a], q[a] - node.high[a]), 0.0f);
        d += e * e;
    }
    return d;
}

// The window, then every leaf whose points' box is not farther than the
// heap's root, nearer child first: the exact nearest points, found in a few
// leaves, where a walk of the Morton order meets every run its query box
// crosses.
template <class Code>
void searchOneInHierarchy(float* points, std::uint32_t count, std::uint32_t stride,
                          const oxPointSetProcessing::oxMiniBVH& bvh, const std::vector<SearchNode>& nodes,
                          std::uint32_t c, oxPointSetProcessing::KNNHeap& heap)
{
    const float* q = points + std::size_t(c) * stride;
    const float query[3] = {detail::unmarkedX(q), q[1], q[2]};
    KNNSearch<Code> search{MortonGrid<Code>{bvh}, points, stride, query, 0, heap};
    // The window's points are skipped in the leaves and the leaves do not
    // overlap: every point is offered once at most, so nothing is marked.
    std::int64_t first = 0, last = 0;
    offerWindow<false>(search, count, c, first, last);
    const std::uint32_t windowBegin = std::uint32_t(first);
    const std::uint32_t windowEnd = std::uint32_t(last + 1);

    struct Pending {
        std::uint32_t node;
        float distance;
    };
    Pending stack[128];
    int top = 0;
    std::uint32_t current = 0;
    float distance = squaredDistanceToNode(query, nodes[0]);
    // The nearer child is walked at once, the farther one waits on the stack:
    // the same order of offers as a stack of both, with half the pushes.
    while (true) {
        // Equal distances are still taken by the heap: only farther boxes go.
        if (distance <= heap.distances[1]) {
            const SearchNode& node = nodes[current];
            if (node.count == 0) {
                const float dl = squaredDistanceToNode(query, nodes[node.first]);
                const float dr = squaredDistanceToNode(query, nodes[node.first + 1]);
                if (dl <= dr) {
                    stack[top++] = {node.first + 1, dr};
                    current = node.first;
                    distance = dl;
                } else {
                    stack[top++] = {node.first, dl};
                    current = node.first + 1;
                    distance = dr;
                }
                continue;
            }
            const std::uint32_t end = node.first + node.count;
            const std::uint32_t before = std::min(end, windowBegin);
            for (std::uint32_t p = node.first; p < before; ++p)
                search.offerOnce(p);
            for (std::uint32_t p = std::max(node.first, windowEnd); p < end; ++p)
                search.offerOnce(p);
        }
        if (top == 0)
            break;
        const Pending pending = stack[--top];
        current = pending.node;
        distance = pending.distance;
    }
}

// Keeps w1, drops every later candidate not strictly on q's side of the
// plane through w1 perpendicular to q - w1, and repeats with the next kept.
std::uint32_t pruneCandidates(const float* points, std::uint32_t stride, const float* q, std::uint32_t* candidates,
                              std::uint32_t m)
{
    // Each candidate's position is read once, in the order of the list.
    double position[256][3];
    for (std::uint32_t j = 0; j < m; ++j) {
        const float* p = points + std::size_t(candidates[j]) * stride;
        position[j][0] = detail::unmarkedX(p);
        position[j][1] = p[1];
        position[j][2] = p[2];
    }
    const double query[3] = {detail::unmarkedX(q), q[1], q[2]};
    std::uint32_t kept = m;
    for (std::uint32_t k = 0; k + 1 < kept; ++k) {
        const double* w1 = position[k];
        const double toQuery[3] = {query[0] - w1[0], query[1] - w1[1], query[2] - w1[2]};
        std::uint32_t out = k + 1;
        for (std::uint32_t j = k + 1; j < kept; ++j) {
            const double* w = position[j];
            const double side = toQuery[0] * (w[0] - w1[0]) + toQuery[1] * (w[1] - w1[1]) + toQuery[2] * (w[2] - w1[2]);
            if (side > 0.0) {
                candidates[out] = candidates[j];
                position[out][0] = w[0];
                position[out][1] = w[1];
                position[out][2] = w[2];
                ++out;
            }
        }
        kept = out;
    }
    return kept;
}

// Empties the heap nearest first into `sorted` (n - 1 entries).
void drainHeap(oxPointSetProcessing::KNNHeap& heap, std::uint32_t* sorted)
{
    const std::uint32_t n = heap.size;
    for (std::uint32_t k = 0; k + 1 < n; ++k) {
        sorted[n - 2 - k] = heap.indices[1];
        std::uint32_t e = 1;
        while (e < n / 2) {
            const std::uint32_t child = 2 * e + std::uint32_t(heap.distances[2 * e + 1] >= heap.distances[2 * e]);
            heap.distances[e] = heap.distances[child];
            heap.indices[e] = heap.indices[child];
            e = child;
        }
        heap.distances[e] = -3.40282e38f;
        heap.indices[e] = kNoPoint;
    }
}

} // namespace

std::uint32_t oxPointSetProcessing::knnHeapSize(std::uint32_t count, std::uint32_t k)
{
    const std::uint32_t m = std::min(count, k);
    std::uint32_t n = 1;
    while (n <= m / 2)
        n *= 2;
    n = std::clamp<std::uint32_t>(n, 2, 256);
    if (n > count)
        n /= 2;
    return n;
}

bool oxPointSetProcessing::insertNeighbour(KNNHeap& heap, std::uint32_t index, float squaredDistance, float* points,
                                           std::uint32_t stride)
{
    return heapInsert(heap, index, squaredDistance, points, stride);
}

void oxPointSetProcessing::computeKNNMorton30(float* points, std::uint32_t count, std::uint32_t stride,
                                              const oxMiniBVH& bvh, std::uint32_t query, KNNHeap& heap)
{
    searchOne<std::uint32_t>(points, count, stride, bvh, query, heap);
}

void oxPointSetProcessing::computeKNNMorton63(float* points, std::uint32_t count, std::uint32_t stride,
                                              const oxMiniBVH& bvh, std::uint32_t query, KNNHeap& heap)
{
    searchOne<std::uint64_t>(points, count, stride, bvh, query, heap);
}

void oxPointSetProcessing::ComputeKNN(float* points, std::uint32_t count, std::uint32_t stride, const oxMiniBVH& bvh,
                                      std::uint32_t k, KNN& knn, oxProgressNotifierInterface* progress)
{
    knn.neighbours.clear();
    knn.neighbours.shrink_to_fit();
    knn.lists.assign(std::size_t(count) * 2, 0);
    knn.total = 0;
    if (count < 2 || points == nullptr)
        return;
    KNNHeap heap;
    heap.size = knnHeapSize(count, k);
    const bool wide = bvh.getDepth() > 10;
    const std::vector<SearchNode> nodes = searchNodes(points, stride, bvh);
    std::uint32_t sorted[256];
    auto listOf = [&](std::uint32_t c) -> std::uint32_t {
        if (wide)
            searchOneInHierarchy<std::uint64_t>(points, count, stride, bvh, nodes, c, heap);
        else
            searchOneInHierarchy<std::uint32_t>(points, count, stride, bvh, nodes, c, heap);
        drainHeap(heap, sorted);
        if (heap.size < 3)
            return 0;
        // The nearest entry is the point itself (or one coinciding with it).
        return pruneCandidates(points, stride, points + std::size_t(c) * stride, sorted + 1, heap.size - 2);
    };

    std::uint64_t total = 0;
    for (std::uint32_t c = 0; c < count; ++c) {
        if (progress)
            progress->setCurrentStepProgress(float(c) * 0.5f / float(count));
        total += listOf(c);
    }
    knn.neighbours.resize(total);
    knn.total = std::uint32_t(total);
    std::uint32_t offset = 0;
    for (std::uint32_t c = 0; c < count; ++c) {
        if (progress)
            progress->setCurrentStepProgress(0.5f + float(c) * 0.5f / float(count));
        const std::uint32_t kept = listOf(c);
        knn.lists[2 * c] = kept;
        knn.lists[2 * c + 1] = offset;
        std::copy(sorted + 1, sorted + 1 + kept, knn.neighbours.begin() + offset);
        offset += kept;
    }
}

} // namespace ox
