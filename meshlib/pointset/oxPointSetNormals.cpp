/*
 * Estimates a normal and a radius per point, then flips normals until neighbours agree on a side.
 * ComputeNormals first fits a sphere or plane around each point, which yields a direction whose
 * sign is not yet settled. It then fits a sphere at the middle of each neighbour pair and stores
 * the agreement of the two normals as a signed edge weight. ClusterMerger joins points into
 * clusters along those edges, changing the weights in place and noting flips in a tree;
 * applyMergeFlips must follow run to carry them to the normals. The points array is marked during
 * gathering, so nothing else may use it meanwhile.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"

#include "meshlib/pointset/detail/oxPointMark.h"

#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ox {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Limit on the points gathered around one point, itself included. It bounds the work where
// neighbour lists are long.
constexpr std::uint32_t kMaxGathered = 4096;

// The sign of the weight tells whether the normals at both ends agree, its size how surely. a and
// b stay point indices throughout; find gives the clusters they currently belong to.
struct Edge {
    float weight;
    std::uint32_t a;
    std::uint32_t b;
};

// One link of a cluster's edge list. An edge starts with two links, one in the list of each end,
// so a weight changed through one list is also seen through the other.
struct Entry {
    std::uint32_t edge;
    std::uint32_t next;
};

struct KeyedEdge {
    std::uint32_t edge;
    std::uint64_t key;
};

// Merge scratch shared by every call (one call at a time per process).
struct MergeScratch {
    std::vector<KeyedEdge> own;
    std::vector<KeyedEdge> absorbed;
    std::vector<std::uint32_t> merged;
    std::vector<std::uint32_t> entries;
};

// Lives until the process ends, so the vectors keep their capacity from merge to merge. Their
// contents mean nothing between merges.
MergeScratch& mergeScratch()
{
    static MergeScratch scratch;
    return scratch;
}

void reportProgress(oxProgressNotifierInterface* progress, float value)
{
    if (progress)
        progress->setCurrentStepProgress(value);
}

void normalise(double* v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double inverse = 1.0 / length;
    // The negated test also catches NaN, and the second one a length so small that its inverse
    // overflows. Both give a zero vector, which later yields a zero agreement.
    if (!(length > 0.0) || !std::isfinite(inverse)) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    for (int a = 0; a < 3; ++a)
        v[a] *= inverse;
}

const float* pointAt(const float* points, std::uint32_t stride, std::uint32_t i)
{
    return points + std::size_t(i) * stride;
}

// Clusters of points merged along the most confident neighbour edges; the
// merge tree remembers which clusters were flipped against their partner.
class ClusterMerger {
public:
    // Every point starts as its own cluster. The edges are held by reference: the vector must
    // outlive this object, and its weights are changed by run.
    ClusterMerger(std::uint32_t count, std::vector<Edge>& edges)
        : mEdges(edges), mParent(count), mHead(count, kNone), mTail(count, kNone), mTree(count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            mParent[i] = i;
            // Bit 31 marks a leaf holding a point index, bit 30 a flip: point 5 is 0x80000005, and
            // 0xC0000005 once flipped. Indices must therefore stay below 2^30.
            mTree[i] = std::int32_t(0x80000000u | i);
        }
        mEntries.reserve(2 * edges.size());
        for (std::uint32_t e = 0; e < edges.size(); ++e) {
            append(edges[e].a, e);
            append(edges[e].b, e);
        }
        // Each merge adds two slots and removes one cluster, so at most count - 1 merges fit in
        // this reserve.
        mSlots.reserve(2 * std::size_t(count));
    }

    // Repeats passes over the remaining roots, each root starting at most one merge per pass.
    // Progress gives the first pass half of the range, the next a quarter, and so on.
    void run(oxProgressNotifierInterface* progress)
    {
        std::vector<std::uint32_t> roots(mParent.size());
        for (std::uint32_t i = 0; i < roots.size(); ++i)
            roots[i] = i;
        float share = 0.5f;
        float done = 0.0f;
        for (;;) {
            const std::size_t before = roots.size();
            for (std::size_t k = 0; k < roots.size(); ++k) {
                if (roots.size() > 1)
                    reportProgress(progress, float(k) * share / float(roots.size() - 1) + done);
                const std::uint32_t c = roots[k];
                // An earlier merge of the same pass may have absorbed this cluster.
                if (mParent[c] == c)
                    mergeFrom(c);
            }
            roots.erase(std::remove_if(roots.begin(), roots.end(), [this](std::uint32_t c) { return mParent[c] != c; }),
                        roots.end());
            done += share;
            share *= 0.5f;
            // A pass without a merge ends the loop. Groups of points with no edge between them
            // stay separate clusters, so their signs remain independent of each other.
            if (roots.size() == before)
                break;
        }
    }

    // Negates the normals of every point whose accumulated flip flag is set.
    void applyMergeFlips(float* normals, std::uint32_t normalStride) const
    {
        // An explicit stack, because a chain of merges can make the tree nearly as deep as the
        // number of points.
        std::vector<std::pair<std::int32_t, bool>> stack;
        for (std::uint32_t c = 0; c < mParent.size(); ++c) {
            if (mParent[c] != c)
                continue;
            stack.push_back({mTree[c], false});
            while (!stack.empty()) {
                const auto [value, inherited] = stack.back();
                stack.pop_back();
                // Flips add up by parity: a point flipped at two levels keeps its normal, one
                // flipped at a single level is negated.
                const bool flip = inherited != ((std::uint32_t(value) & 0x40000000u) != 0);
                if (std::uint32_t(value) & 0x80000000u) {
                    if (flip) {
                        float* n = normals + std::size_t(std::uint32_t(value) & 0x3FFFFFFFu) * normalStride;
                        for (int a = 0; a < 3; ++a)
                            n[a] = -n[a];
                    }
                } else {
                    const std::size_t pair = std::uint32_t(value) & 0x3FFFFFFFu;
                    stack.push_back({mSlots[2 * pair + 1], flip});
                    stack.push_back({mSlots[2 * pair], flip});
                }
            }
        }
    }

private:
    // Finds the root, then points the whole path straight at it to keep later lookups short.
    std::uint32_t find(std::uint32_t i)
    {
        std::uint32_t r = i;
        while (mParent[r] != r)
            r = mParent[r];
        while (mParent[i] != r) {
            const std::uint32_t next = mParent[i];
            mParent[i] = r;
            i = next;
        }
        return r;
    }

    void append(std::uint32_t point, std::uint32_t edge)
    {
        const std::uint32_t entry = std::uint32_t(mEntries.size());
        mEntries.push_back({edge, kNone});
        if (mHead[point] == kNone)
            mHead[point] = entry;
        else
            mEntries[mTail[point]].next = entry;
        mTail[point] = entry;
    }

    // The current roots of both ends, smaller one in the high half, so parallel edges get equal
    // keys whichever way they run. Roots 7 and 3 give 0x0000000300000007; equal halves mean the
    // edge lies inside one cluster.
    std::uint64_t key(std::uint32_t edge)
    {
        const std::uint32_t ra = find(mEdges[edge].a);
        const std::uint32_t rb = find(mEdges[edge].b);
        return (std::uint64_t(std::min(ra, rb)) << 32) | std::max(ra, rb);
    }

    // Lists the cluster's edges sorted by key, as the two-way merge in mergeFrom needs. The keys
    // hold only until the next change of mParent.
    void collect(std::uint32_t cluster, std::vector<KeyedEdge>& out)
    {
        out.clear();
        for (std::uint32_t e = mHead[cluster]; e != kNone; e = mEntries[e].next)
            out.push_back({mEntries[e].edge, key(mEntries[e].edge)});
        std::sort(out.begin(), out.end(), [](const KeyedEdge& l, const KeyedEdge& r) {
            return l.key != r.key ? l.key < r.key : l.edge < r.edge;
        });
    }

    // Unlinks the entry of `edge` from the list of `cluster`; false when the
    // list does not hold it.
    bool removeFromList(std::uint32_t cluster, std::uint32_t edge)
    {
        std::uint32_t previous = kNone;
        for (std::uint32_t e = mHead[cluster]; e != kNone; previous = e, e = mEntries[e].next) {
            if (mEntries[e].edge != edge)
                continue;
            const std::uint32_t next = mEntries[e].next;
            if (previous == kNone)
                mHead[cluster] = next;
            else
                mEntries[previous].next = next;
            // When the last link goes, the tail falls back to its predecessor, or to kNone if the
            // list is now empty.
            if (mTail[cluster] == e)
                mTail[cluster] = previous;
            mEntries[e] = {kNone, kNone};
            return true;
        }
        return false;
    }

    // Merges cluster c, which must be a root, with one neighbour. Two clusters share at most one
    // edge before and after, since parallel edges are summed into one here.
    void mergeFrom(std::uint32_t c)
    {
        std::uint32_t chosen = kNone;
        std::uint32_t fallback = kNone;
        float chosenWeight = -1.0f;
        float fallbackWeight = -1.0f;
        for (std::uint32_t e = mHead[c]; e != kNone; e = mEntries[e].next) {
            const std::uint32_t edge = mEntries[e].edge;
            const float w = std::fabs(mEdges[edge].weight);
            // One end lies in c, so the XOR cancels it: roots 3 and 7 with c = 3 leave 7.
            const std::uint32_t other = find(mEdges[edge].a) ^ find(mEdges[edge].b) ^ c;
            // The strongest edge to a higher-numbered cluster wins, even over a stronger one to a
            // lower number; that one is only the fallback. Starting at -1 lets an edge of weight
            // zero be chosen too.
            if (other > c && w > chosenWeight) {
                chosen = edge;
                chosenWeight = w;
            }
            if (w > fallbackWeight) {
                fallback = edge;
                fallbackWeight = w;
            }
        }
        if (chosen == kNone)
            chosen = fallback;
        if (chosen == kNone)
            return;
        const std::uint32_t ra = find(mEdges[chosen].a);
        const std::uint32_t rb = find(mEdges[chosen].b);
        if (ra == rb)
            return;
        // The lower index survives, so a root is the smallest point index of its cluster.
        const std::uint32_t r = std::min(ra, rb);
        const std::uint32_t m = std::max(ra, rb);
        const bool flip = mEdges[chosen].weight < 0.0f;
        mParent[m] = r;
        const std::int32_t pair = std::int32_t(mSlots.size() / 2);
        mSlots.push_back(mTree[r]);
        // The flag goes on the absorbed side's slot only and thus applies to everything below it.
        mSlots.push_back(flip ? std::int32_t(std::uint32_t(mTree[m]) | 0x40000000u) : mTree[m]);
        mTree[r] = pair;
        // Flipping m reverses its agreement with every neighbour. This must precede the summing
        // below, so that both weights refer to the same orientation.
        if (flip)
            for (std::uint32_t e = mHead[m]; e != kNone; e = mEntries[e].next)
                mEdges[mEntries[e].edge].weight = -mEdges[mEntries[e].edge].weight;

        // The keys are computed after m has joined r, so edges of both lists to the same third
        // cluster now match, and the edge just used has equal halves and drops out.
        MergeScratch& scratch = mergeScratch();
        collect(r, scratch.own);
        collect(m, scratch.absorbed);
        scratch.merged.clear();
        std::size_t i = 0, j = 0;
        auto keep = [&](const KeyedEdge& edge) {
            if ((edge.key >> 32) != (edge.key & 0xFFFFFFFFu))
                scratch.merged.push_back(edge.edge);
        };
        while (i < scratch.own.size() || j < scratch.absorbed.size()) {
            if (j == scratch.absorbed.size() ||
                (i < scratch.own.size() && scratch.own[i].key < scratch.absorbed[j].key)) {
                keep(scratch.own[i++]);
            } else if (i == scratch.own.size() || scratch.absorbed[j].key < scratch.own[i].key) {
                keep(scratch.absorbed[j++]);
            } else {
                const KeyedEdge& mine = scratch.own[i++];
                const KeyedEdge& theirs = scratch.absorbed[j++];
                if ((mine.key >> 32) == (mine.key & 0xFFFFFFFFu))
                    continue;
                // With r = 2, m = 5 and a third cluster 9, weights 0.6 (2 to 9) and -0.3 (5 to 9)
                // become one edge of 0.3.
                mEdges[mine.edge].weight += mEdges[theirs.edge].weight;
                const std::uint32_t third = std::uint32_t(mine.key >> 32) ^ std::uint32_t(mine.key) ^ r;
                // The third cluster listed both edges; only the one that carries the sum may stay
                // there.
                if (!removeFromList(third, theirs.edge))
                    std::printf("error\n");
                scratch.merged.push_back(mine.edge);
            }
        }

        // r's entries, then m's, rewritten with the merged edges in order.
        scratch.entries.clear();
        // The link indices are copied first because the rewrite below overwrites the next fields.
        for (std::uint32_t e = mHead[r]; e != kNone; e = mEntries[e].next)
            scratch.entries.push_back(e);
        for (std::uint32_t e = mHead[m]; e != kNone; e = mEntries[e].next)
            scratch.entries.push_back(e);
        mHead[m] = mTail[m] = kNone;
        // Never more than the links at hand, since each kept edge came from at least one of them.
        // Spare links are cleared and not used again.
        const std::size_t used = scratch.merged.size();
        for (std::size_t k = 0; k < scratch.entries.size(); ++k) {
            Entry& entry = mEntries[scratch.entries[k]];
            if (k < used)
                entry = {scratch.merged[k], k + 1 < used ? scratch.entries[k + 1] : kNone};
            else
                entry = {kNone, kNone};
        }
        mHead[r] = used > 0 ? scratch.entries[0] : kNone;
        mTail[r] = used > 0 ? scratch.entries[used - 1] : kNone;
    }

    std::vector<Edge>& mEdges;
    std::vector<std::uint32_t> mParent;
    // Ends of each cluster's edge list, meaningful for roots only; kNone when empty.
    std::vector<std::uint32_t> mHead;
    std::vector<std::uint32_t> mTail;
    std::vector<Entry> mEntries;
    // Per root, the top of its merge tree: a leaf value or the number of a pair in mSlots.
    std::vector<std::int32_t> mTree;
    // Pair p occupies slots 2p (surviving side) and 2p + 1 (absorbed side).
    std::vector<std::int32_t> mSlots;
};

} // namespace

// The radius written for a point is the distance to the farthest point gathered around it.
// Progress restarts from zero in each phase. Which of the two sides a connected group ends up
// facing is arbitrary.
void oxPointSetProcessing::ComputeNormals(std::uint32_t count, float* points, std::uint32_t stride, float* normals,
                                          std::uint32_t normalStride, float* radii, std::uint32_t radiusStride,
                                          const oxMiniBVH& bvh, const KNN& knn, bool usePlaneFit,
                                          oxProgressNotifierInterface* progress)
{
    if (progress)
        progress->resetNotifier();
    // Without two list entries per point, no neighbours are gathered, the radii become zero and no
    // edges are built.
    const bool listed = knn.lists.size() >= 2 * std::size_t(count);

    // Phase 1: an unsigned direction per point from a fit over three rings
    // of neighbours.
    std::vector<std::uint32_t> gathered;
    gathered.reserve(kMaxGathered);
    // Drives an arbitrary but repeatable sign per point: point 0 keeps its direction, point 1 is
    // negated.
    std::uint32_t signState = 0xBADFACE1u;
    for (std::uint32_t i = 0; i < count; ++i, signState += 0xDEADBEEFu) {
        if (count > 1)
            reportProgress(progress, float(i) / float(count - 1));
        gathered.clear();
        gathered.push_back(i);
        detail::setMark(points + std::size_t(i) * stride);
        // Each ring expands only the points the previous one added. With five neighbours, the
        // second ring starts from positions 1 to 5.
        std::size_t ringBegin = 0;
        for (int ring = 0; ring < 3 && listed; ++ring) {
            const std::size_t ringEnd = gathered.size();
            for (std::size_t g = ringBegin; g < ringEnd; ++g) {
                const std::uint32_t p = gathered[g];
                const std::uint32_t* neighbours = knn.begin(p);
                for (std::uint32_t k = 0; k < knn.count(p) && gathered.size() < kMaxGathered; ++k) {
                    float* n = points + std::size_t(neighbours[k]) * stride;
                    if (detail::isMarked(n))
                        continue;
                    detail::setMark(n);
                    gathered.push_back(neighbours[k]);
                }
            }
            ringBegin = ringEnd;
        }
        const float* p = pointAt(points, stride, i);
        float farthest = 0.0f;
        for (std::uint32_t g : gathered) {
            // Every mark must be gone before the next point gathers and before coordinates are
            // read directly below.
            detail::clearMark(points + std::size_t(g) * stride);
            farthest = std::max(farthest, detail::squaredDistance(p, pointAt(points, stride, g)));
        }
        const float radius = std::sqrt(farthest);
        radii[std::size_t(i) * radiusStride] = radius;

        float* normal = normals + std::size_t(i) * normalStride;
        if (usePlaneFit) {
            double plane[4], centroid[3];
            (void)FitPlane(p[0], p[1], p[2], count, points, stride, radii, radiusStride, bvh, radius, plane, centroid,
                           false);
            for (int a = 0; a < 3; ++a)
                normal[a] = float(plane[a]);
            continue;
        }
        double u[5], second[3], residual = 0.0;
        if (!FitSphere(p[0], p[1], p[2], count, points, stride, radii, radiusStride, bvh, radius, u, second,
                       residual)) {
            normal[0] = normal[1] = normal[2] = 0.0f;
            continue;
        }
        // Gradient of u[0]|x|^2 + u[1]x + u[2]y + u[3]z + u[4] at p, which is perpendicular to the
        // fitted sphere there.
        double g[3] = {2.0 * u[0] * p[0] + u[1], 2.0 * u[0] * p[1] + u[2], 2.0 * u[0] * p[2] + u[3]};
        normalise(g);
        const bool negate = ((signState ^ (signState >> 13)) & 1u) != 0;
        for (int a = 0; a < 3; ++a)
            normal[a] = float(negate ? -g[a] : g[a]);
    }

    // Phase 2: one edge per neighbour pair, weighted by how confidently a
    // sphere through both ends says their normals agree.
    std::vector<Edge> edges;
    if (listed) {
        std::vector<std::uint64_t> pairs;
        pairs.reserve(knn.total);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t* neighbours = knn.begin(i);
            for (std::uint32_t k = 0; k < knn.count(i); ++k) {
                const std::uint32_t j = neighbours[k];
                // Coincident points may list themselves: no edge.
                if (j != i && j < count)
                    pairs.push_back((std::uint64_t(std::max(i, j)) << 32) | std::min(i, j));
            }
        }
        // Mutual neighbours produce the same packed pair twice: 4 listing 9 and 9 listing 4 both
        // give 9 in the high half and 4 in the low.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        edges.reserve(pairs.size());
        for (std::size_t e = 0; e < pairs.size(); ++e) {
            if (pairs.size() > 1)
                reportProgress(progress, float(e) / float(pairs.size() - 1));
            const std::uint32_t a = std::uint32_t(pairs[e]);
            const std::uint32_t b = std::uint32_t(pairs[e] >> 32);
            const float* pa = pointAt(points, stride, a);
            const float* pb = pointAt(points, stride, b);
            const float d = std::sqrt(detail::squaredDistance(pa, pb));
            const float mid[3] = {(pa[0] + pb[0]) * 0.5f, (pa[1] + pb[1]) * 0.5f, (pa[2] + pb[2]) * 0.5f};
            // Large enough to cover both ends' own neighbourhoods from the midpoint: a distance of
            // 2 with radii 3 and 5 gives 1 + 5 = 6.
            const double radius =
                double(d) * 0.5 + std::max(radii[std::size_t(a) * radiusStride], radii[std::size_t(b) * radiusStride]);
            double u[5], second[3], residual = 0.0;
            (void)FitSphere(mid[0], mid[1], mid[2], count, points, stride, nullptr, 0, bvh, radius, u, second,
                            residual);
            double ga[3] = {2.0 * u[0] * pa[0] + u[1], 2.0 * u[0] * pa[1] + u[2], 2.0 * u[0] * pa[2] + u[3]};
            double gb[3] = {2.0 * u[0] * pb[0] + u[1], 2.0 * u[0] * pb[1] + u[2], 2.0 * u[0] * pb[2] + u[3]};
            normalise(ga);
            normalise(gb);
            const float* na = normals + std::size_t(a) * normalStride;
            const float* nb = normals + std::size_t(b) * normalStride;
            // Both gradients come from one sphere, so reversing it changes both factors and leaves
            // the product alone. Factors 0.9 and -0.8 give -0.72: the normals oppose each other
            // and one side has to flip.
            const double agreement =
                (ga[0] * na[0] + ga[1] * na[1] + ga[2] * na[2]) * (gb[0] * nb[0] + gb[1] * nb[1] + gb[2] * nb[2]);
            edges.push_back({float(agreement), a, b});
        }
    }

    // Phase 3: greedy merging, flipping whole clusters.
    std::printf("Merging clusters\n");
    std::fflush(stdout);
    ClusterMerger merger(count, edges);
    merger.run(progress);

    // Phase 4: apply the flips and make every normal unit length.
    merger.applyMergeFlips(normals, normalStride);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (count > 1)
            reportProgress(progress, float(i) / float(count - 1));
        float* n = normals + std::size_t(i) * normalStride;
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Normals left at zero by a failed sphere fit stay zero.
        if (!(length > 0.0f))
            continue;
        const double inverse = 1.0 / double(length);
        for (int a = 0; a < 3; ++a)
            n[a] = n[a] * float(inverse);
    }
}

} // namespace ox
