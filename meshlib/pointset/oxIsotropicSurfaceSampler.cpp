/*
 * Scatters points over a triangle mesh so that neighbours along the surface keep a minimum
 * distance derived from the density. Triangles are first cut into fragments by a cubic grid, each
 * fragment carrying random candidate points. Fragments in one cell that connect through mesh edges
 * are merged into patches, and each patch then accepts at most one candidate that is far enough
 * from the samples already accepted nearby. The phases depend on each other's order: fragments are
 * stored by triangle and, within a triangle, by ascending cell key, and the last phase searches
 * those runs.
 */
#include "meshlib/pointset/oxIsotropicSurfaceSampler.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshRandom.h"

#include "addons/box/oxBBox.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Triangle = std::array<std::uint32_t, 3>;

// Cells per axis stay below 2^21 so that a key (n^3 of them) fits 63 bits.
constexpr double kMaxCellsPerAxis = double(1u << 21);
// Stands for no triangle in a Sample and for never reached in the stamps, so no real index may
// take this value.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// A cube of n cells per axis. x varies fastest in a key, so the cells of one row along x have
// consecutive keys: with n = 10, cell (3, 2, 1) has key (1 * 10 + 2) * 10 + 3 = 123, and cellOf
// takes it apart again.
struct Grid {
    Vec3 origin;
    float cell = 0.0f;
    std::int64_t n = 0;

    std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z) const
    {
        return std::uint64_t((z * n + y) * n + x);
    }
    std::int64_t coordinate(float value, int axis) const
    {
        // The clamp keeps a point that rounding pushed past the border in the outermost cell; an
        // index outside 0 to n - 1 would alias a cell of another row.
        const std::int64_t k = std::int64_t((value - origin[axis]) / cell);
        return std::clamp<std::int64_t>(k, 0, n - 1);
    }
    std::uint64_t keyOf(const Vec3& p) const
    {
        return key(coordinate(p[0], 0), coordinate(p[1], 1), coordinate(p[2], 2));
    }
    void cellOf(std::uint64_t k, std::int64_t c[3]) const
    {
        c[0] = std::int64_t(k % std::uint64_t(n));
        c[1] = std::int64_t((k / std::uint64_t(n)) % std::uint64_t(n));
        c[2] = std::int64_t(k / (std::uint64_t(n) * std::uint64_t(n)));
    }
};

// The part of one triangle inside one cell, with its candidate points.
struct Fragment {
    std::uint64_t cell;
    std::uint32_t triangle;
    // Starts as the fragment's own index and becomes the smallest index of its patch after
    // merging.
    std::uint32_t patch;
    std::uint32_t firstCandidate;
    std::uint32_t candidateCount;
};

struct Sample {
    Vec3 position;
    std::uint32_t triangle = kNone;
};

// Union-find lookup that shortens the path as it climbs, pointing each visited entry at its
// grandparent. Parents are never larger than their children, so the root is the smallest index of
// the set.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t f)
{
    while (parent[f] != f) {
        parent[f] = parent[parent[f]];
        f = parent[f];
    }
    return f;
}

// Progress of one phase, reported in steps of at least 1 / 256.
class PhaseProgress {
public:
    PhaseProgress(oxProgressMonitorable& owner, std::size_t total) : mOwner(owner), mTotal(total ? total : 1) {}
    void at(std::size_t done)
    {
        const float value = float(done) / float(mTotal);
        if (value - mLast >= 1.0f / 256.0f || done == mTotal) {
            mOwner.setProgressValue(value);
            mLast = value;
        }
    }

private:
    oxProgressMonitorable& mOwner;
    std::size_t mTotal;
    // Below any real value, so that the first call always reports.
    float mLast = -1.0f;
};

} // namespace

oxIsotropicSurfaceSampler::oxIsotropicSurfaceSampler(const oxTriMesh* mesh) : oxSurfaceSampler(mesh), mProperties(mesh)
{}

oxVertexBuffer* oxIsotropicSurfaceSampler::sample(const oxAttributes& attributes)
{
    resetProgressValue();
    auto emptyResult = [&]() { return new oxVertexBuffer(attributes, 0); };
    // Written as a negated comparison so that a NaN density is refused as well. Every refusal
    // returns a new buffer with the requested layout and no vertices, not null.
    if (!mMesh || !mDensity || !(*mDensity > 0.0f) || !std::isfinite(*mDensity) ||
        detail::refusesMeshInput(*mMesh, "Surface sampling"))
        return emptyResult();
    std::vector<Triangle> triangles;
    if (!mMesh->getVertexBuffer() || !mMesh->getIndexBuffer() || !detail::allCorners(*mMesh, triangles) ||
        triangles.empty())
        return emptyResult();
    const oxVertexBuffer& vertices = *mMesh->getVertexBuffer();

    oxBBox box = computeMeshBBox();
    oxBBox::tAxis axis;
    // A small margin keeps vertices on the faces of the box away from the border of the grid.
    box.selfGrow(1e-4f * box.getMaxExtent(axis));
    const float extent = box.getMaxExtent(axis);
    // The radius of a disc whose area is one sample's share of the surface: a density of 100 gives
    // 1 / sqrt(314.16), about 0.056.
    const float radius = 1.0f / std::sqrt(*mDensity * 3.1415927f);
    Grid grid;
    // The diagonal of a cell is then exactly the radius, so two points in one cell are never
    // farther apart than that. This is why one sample per patch is enough.
    grid.cell = radius / std::sqrt(3.0f);
    grid.origin = box.getMinPoint();
    // The added half makes the later truncation land on the rounded-up count whatever the
    // rounding: 30.7 cells become 31, then 31.5, then 31.
    const double cells = std::ceil(double(extent) / double(grid.cell)) + 0.5;
    if (!(cells < kMaxCellsPerAxis) || !(grid.cell > 0.0f)) {
        std::cerr << "error: sampling density too high for the mesh extent" << std::endl;
        return emptyResult();
    }
    grid.n = std::max<std::int64_t>(1, std::int64_t(cells));

    // Fragments: random points on every triangle, about 500 per cell face
    // of area, at least as many as the longest edge crosses cell faces so
    // that slivers get their share. A fifth of them become candidates, and
    // every cell a triangle reaches gets at least one.
    std::vector<Fragment> fragments;
    std::vector<Vec3> candidates;
    // Fragments of triangle t occupy the range from entry t up to entry t + 1; the extra last
    // entry closes the range of the last triangle.
    std::vector<std::uint32_t> triangleFirstFragment(triangles.size() + 1, 0);
    {
        PhaseProgress progress(*this, triangles.size());
        const double rho = 500.0 / (double(grid.cell) * double(grid.cell));
        // The cells one triangle touches, in order of first touch, found
        // by hash; sorted by key once the triangle is drawn.
        std::unordered_map<std::uint64_t, std::uint32_t> slotOfCell;
        std::vector<std::pair<std::uint64_t, std::vector<Vec3>>> touched;
        std::vector<std::uint32_t> order;
        for (std::uint32_t t = 0; t < triangles.size(); ++t) {
            progress.at(t + 1);
            triangleFirstFragment[t] = std::uint32_t(fragments.size());
            const Vec3 p = vertices.Position3(int(triangles[t][0]));
            const Vec3 q = vertices.Position3(int(triangles[t][1]));
            const Vec3 r = vertices.Position3(int(triangles[t][2]));
            const double area = double((q - p).Cross(r - p).Length()) / 2.0;
            const double longest = std::max({(p - r).Length(), (r - q).Length(), (q - p).Length()});
            // A triangle covering two cell faces gets about 1000 draws, of which some 200 are
            // kept. A sliver with next to no area but an edge three cells long still gets 3 *
            // sqrt(500), about 67 draws.
            const std::uint64_t areaCount = std::uint64_t(area * rho);
            const std::uint64_t cap = areaCount / 5;
            const std::uint64_t edgeCount = std::uint64_t(longest * std::sqrt(rho));
            std::uint64_t drawCount = std::max(areaCount, edgeCount);
            if (drawCount == 0)
                drawCount = 1;
            slotOfCell.clear();
            touched.clear();
            for (std::uint64_t i = 0; i < drawCount; ++i) {
                // The square root spreads the points evenly over the area. Without it they would
                // crowd towards p, where the triangle is narrow.
                const float u = std::sqrt(oxMeshRandom::unit());
                const float v = oxMeshRandom::unit();
                const Vec3 point = (1.0f - u) * p + (u * v) * q + (u * (1.0f - v)) * r;
                const std::uint64_t cell = grid.keyOf(point);
                // The slot offered is the next free index of touched, which the emplace_back below
                // then fills; the two must stay in step.
                auto [it, first] = slotOfCell.try_emplace(cell, std::uint32_t(touched.size()));
                if (first)
                    touched.emplace_back(cell, std::vector<Vec3>());
                // Draws are independent, so keeping the first cap of them is as good as a random
                // fifth. Later draws matter only when they discover a cell, which guarantees that
                // each fragment has a candidate.
                if (i < cap || first)
                    touched[it->second].second.push_back(point);
            }
            order.resize(touched.size());
            std::iota(order.begin(), order.end(), 0u);
            // The binary search over large triangles in the last phase relies on this ascending
            // key order.
            std::sort(order.begin(), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return touched[a].first < touched[b].first; });
            for (std::uint32_t slot : order) {
                const auto& [cell, points] = touched[slot];
                // firstCandidate is read from the size of candidates before this fragment's points
                // are appended, so the two statements cannot change places.
                fragments.push_back(Fragment{cell, t, std::uint32_t(fragments.size()), std::uint32_t(candidates.size()),
                                             std::uint32_t(points.size())});
                candidates.insert(candidates.end(), points.begin(), points.end());
            }
        }
        triangleFirstFragment[triangles.size()] = std::uint32_t(fragments.size());
    }
    const std::uint32_t fragmentCount = std::uint32_t(fragments.size());

    // Patches: within each cell, the fragments whose triangles share a mesh
    // edge hang together; a patch is named by its smallest fragment.
    std::vector<std::uint32_t> byCell(fragmentCount);
    std::iota(byCell.begin(), byCell.end(), 0u);
    // Brings the fragments of each cell together as one run; within a run they stay in ascending
    // index order.
    std::stable_sort(byCell.begin(), byCell.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return fragments[a].cell < fragments[b].cell; });
    {
        const tEdgeProperty& edges = mProperties.edges();
        std::vector<std::uint32_t> parent(fragmentCount);
        std::iota(parent.begin(), parent.end(), 0u);
        std::map<std::uint32_t, std::uint32_t> inCell;
        PhaseProgress progress(*this, fragmentCount);
        for (std::size_t begin = 0; begin < byCell.size();) {
            std::size_t end = begin;
            inCell.clear();
            while (end < byCell.size() && fragments[byCell[end]].cell == fragments[byCell[begin]].cell) {
                // A triangle has at most one fragment per cell, so the triangle index is a unique
                // key here.
                inCell[fragments[byCell[end]].triangle] = byCell[end];
                ++end;
            }
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint32_t f = byCell[i];
                const std::uint32_t t = fragments[f].triangle;
                if (t >= edges.triangleEdges.size())
                    continue;
                for (std::uint32_t e : edges.triangleEdges[t]) {
                    const tEdge& edge = edges.edges[e];
                    const std::uint32_t other = edge.t0 == t ? edge.t1 : edge.t0;
                    // Sharing an edge is not enough: the neighbour must also have a fragment in
                    // this cell. Two sheets of the surface that pass through one cell without such
                    // a link stay separate patches, and each may receive its own sample.
                    const auto found = inCell.find(other);
                    if (found == inCell.end())
                        continue;
                    const std::uint32_t a = findRoot(parent, f), b = findRoot(parent, found->second);
                    // The smaller root keeps the name: the smallest fragment.
                    if (a != b)
                        parent[std::max(a, b)] = std::min(a, b);
                }
            }
            progress.at(end);
            begin = end;
        }
        // Replaces each chain by its root, so that later code can compare and index patches
        // directly.
        for (std::uint32_t f = 0; f < fragmentCount; ++f)
            fragments[f].patch = findRoot(parent, f);
    }
    // Indexed by patch name, so only the entries of root fragments are filled.
    std::vector<std::vector<std::uint32_t>> patchFragments(fragmentCount);
    for (std::uint32_t f = 0; f < fragmentCount; ++f)
        patchFragments[fragments[f].patch].push_back(f);

    // Dart throwing, one sample at most per patch. Two samples closer than r
    // lie at most two cells apart on every axis (a cell is r / sqrt(3)), so
    // a candidate is checked against the samples of every patch reached from
    // its own through shared triangles and shared patches without leaving
    // the 5 x 5 x 5 cells around it.
    const float radius2 = radius * radius;
    std::vector<Sample> accepted(fragmentCount);
    // Holds the last patch whose search reached this one. Comparing with the current p replaces
    // clearing the array for every patch.
    std::vector<std::uint32_t> stamp(fragmentCount, kNone);
    // Each triangle's fragments are walked once per neighbourhood.
    std::vector<std::uint32_t> triangleStamp(triangles.size(), kNone);
    std::vector<std::uint32_t> queue;
    std::vector<Vec3> nearby;
    std::vector<std::uint32_t> cumulative;
    std::vector<std::uint32_t> withCandidates;
    PhaseProgress progress(*this, fragmentCount);
    for (std::uint32_t p = 0; p < fragmentCount; ++p) {
        // Only the fragment that names a patch stands for it. Patches are handled in ascending
        // order, and a sample accepted early restricts the later ones.
        if (fragments[p].patch != p)
            continue;
        progress.at(p + 1);
        cumulative.clear();
        withCandidates.clear();
        std::uint32_t total = 0;
        for (std::uint32_t f : patchFragments[p]) {
            if (fragments[f].candidateCount == 0)
                continue;
            total += fragments[f].candidateCount;
            // Running totals turn one random number into a fragment and a candidate: counts 3 and
            // 2 are stored as 3 and 5.
            cumulative.push_back(total);
            withCandidates.push_back(f);
        }
        if (total == 0)
            continue;

        std::int64_t centre[3];
        // All fragments of a patch lie in the same cell, so any of them gives the centre.
        grid.cellOf(fragments[p].cell, centre);
        auto near = [&](std::uint64_t key) {
            std::int64_t c[3];
            grid.cellOf(key, c);
            return std::llabs(c[0] - centre[0]) <= 2 && std::llabs(c[1] - centre[1]) <= 2 &&
                   std::llabs(c[2] - centre[2]) <= 2;
        };
        nearby.clear();
        queue.assign(1, p);
        stamp[p] = p;
        // Breadth-first search over patches. The queue grows while it is read, so it is walked by
        // index; an iterator would be invalidated by push_back.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t q = queue[head];
            // A patch without a sample is still expanded below, since samples may lie beyond it.
            if (accepted[q].triangle != kNone)
                nearby.push_back(accepted[q].position);
            for (std::uint32_t f : patchFragments[q]) {
                const std::uint32_t t = fragments[f].triangle;
                if (triangleStamp[t] == p)
                    continue;
                // The centre stays the same during one search, so walking this triangle again from
                // another patch would find nothing new.
                triangleStamp[t] = p;
                const std::uint32_t first = triangleFirstFragment[t], last = triangleFirstFragment[t + 1];
                auto visit = [&](std::uint32_t g) {
                    const std::uint32_t patch = fragments[g].patch;
                    if (stamp[patch] != p && near(fragments[g].cell)) {
                        stamp[patch] = p;
                        queue.push_back(patch);
                    }
                };
                // For short runs a plain scan will do; visit itself rejects the fragments that are
                // too far away.
                if (last - first <= 32) {
                    for (std::uint32_t g = first; g < last; ++g)
                        visit(g);
                    continue;
                }
                // A large triangle: only its fragments in the rows of cells
                // around the centre, found by key in its sorted run.
                for (std::int64_t dz = -2; dz <= 2; ++dz)
                    for (std::int64_t dy = -2; dy <= 2; ++dy) {
                        const std::int64_t y = centre[1] + dy, z = centre[2] + dz;
                        if (y < 0 || y >= grid.n || z < 0 || z >= grid.n)
                            continue;
                        // Clamping x keeps the key range inside one row. With n = 10 and centre
                        // (1, 2, 0) the range is 20 to 23; an unclamped x of -1 would give 19, the
                        // last cell of the row before.
                        const std::uint64_t low = grid.key(std::max<std::int64_t>(0, centre[0] - 2), y, z);
                        const std::uint64_t high = grid.key(std::min<std::int64_t>(grid.n - 1, centre[0] + 2), y, z);
                        auto it = std::lower_bound(fragments.begin() + first, fragments.begin() + last, low,
                                                   [](const Fragment& a, std::uint64_t k) { return a.cell < k; });
                        for (; it != fragments.begin() + last && it->cell <= high; ++it)
                            visit(std::uint32_t(it - fragments.begin()));
                    }
            }
        }

        // Small patches try at least 100 times and may draw the same candidate repeatedly; with
        // 1000 candidates there are 500 attempts.
        const std::uint32_t attempts = std::max<std::uint32_t>(100, total / 2);
        for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
            // The factor just below one keeps a draw of 1 under total, and the min on the next
            // line catches what rounding may still push up to it.
            const double draw = double(oxMeshRandom::unit()) * 0.99999994 * double(total);
            const std::uint32_t g = std::min(total - 1, std::uint32_t(draw));
            // Finds the first running total above g. With totals 3 and 5, g = 2 is candidate 2 of
            // the first fragment, and g = 3 is candidate 0 of the second.
            const std::size_t slot =
                std::size_t(std::upper_bound(cumulative.begin(), cumulative.end(), g) - cumulative.begin());
            const std::uint32_t before = slot == 0 ? 0 : cumulative[slot - 1];
            const Fragment& fragment = fragments[withCandidates[slot]];
            const Vec3& candidate = candidates[fragment.firstCandidate + (g - before)];
            // nearby was collected before the attempts and does not change during them, because p
            // accepts one sample at most. A distance of exactly the radius is allowed.
            const bool conflict = std::any_of(nearby.begin(), nearby.end(), [&](const Vec3& other) {
                return (other - candidate).SquaredLength() < radius2;
            });
            if (!conflict) {
                // When every attempt conflicts, this is not reached and the patch stays without a
                // sample.
                accepted[p] = Sample{candidate, fragment.triangle};
                break;
            }
        }
    }

    // Counted first because the buffer is created at its final size.
    std::size_t count = 0;
    for (const Sample& s : accepted)
        count += s.triangle != kNone ? 1 : 0;
    auto* result = new oxVertexBuffer(attributes, int(count));
    const bool positions = attributes.GetPositionChannels() >= 3;
    const bool normals = attributes.GetNormalChannels() >= 3;
    std::vector<Vec3> triangleNormals;
    // Samples take the normal of the triangle they were drawn on, not one interpolated from the
    // vertices.
    if (normals) {
        oxMeshProperties properties(mMesh);
        triangleNormals = properties.triangleNormals().values;
    }
    int out = 0;
    for (const Sample& s : accepted) {
        if (s.triangle == kNone)
            continue;
        if (positions)
            result->Position3(out) = s.position;
        if (normals && s.triangle < triangleNormals.size())
            result->Normal3(out) = triangleNormals[s.triangle];
        // Advances only for accepted samples, so the output has no gaps and follows patch order.
        ++out;
    }
    return result;
}

} // namespace ox
