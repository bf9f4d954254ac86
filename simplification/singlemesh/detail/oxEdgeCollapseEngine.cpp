/*
 * Simplifies a triangle mesh by collapsing edges in order of cost. Set-up links the faces around
 * each vertex into a ring, adds line matrices for feature edges and terms for attribute gradients
 * to the vertex matrices, and fills a heap with edge costs and placements. After that, each step
 * takes the top edge, checks that it still has a face and, unless its key is infinite, that no
 * face turns over, then merges its two ends. The running sums are kept current by subtracting old
 * terms and adding new ones, so the order of steps matters. Rings stay in ascending face order,
 * which the merging walks need.
 */
#include "simplification/singlemesh/detail/oxEdgeCollapseEngine.h"

#include "simplification/singlemesh/detail/oxHugePageVector.h"

#include "system/oxFirstTouch.h"
#include "system/oxParallelFor.h"
#include "system/oxProgressNotifier.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

namespace ox::impl {

namespace {

// As a heap key this marks an edge whose collapse would turn a face over. Such an edge sorts
// behind all finite costs, and collapseNextEdge skips the fold test when it comes up again.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// A fold whose faces all lie within 45 degrees of each other leaves a gap of
// at least 7 pi / 4 between neighbouring third corners.
constexpr float kFeatureGap = 5.497787f;
constexpr float kTwoPi = 6.2831855f;
// Edges per task of the set-up loops: enough work to outweigh handing it out.
constexpr size_t kSetupGrain = 16384;

// A ring code packs a face index in the low 30 bits and a corner, 0 to 2, in the top two. Corner 2
// of face 5 is 5 | 2 << 30. The lists built during a collapse use the same layout with an edge
// slot in place of the corner.
uint32_t faceOf(uint32_t code)
{
    return code & kFaceMask;
}
uint32_t cornerOf(uint32_t code)
{
    return code >> 30;
}

// A zero vector is left as it is, so no division by zero takes place and a degenerate axis yields
// a zero frame rather than NaNs.
void normalise(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

// Seam key of a face-edge from wedge I (at the first endpoint) to wedge J:
// two faces that meet along the edge without a seam give the same pair of
// wedges in opposite directions.
uint64_t seamKey(uint32_t start, uint32_t end)
{
    // The lowest bit holds the direction, the bits above it the smaller wedge, and the upper half
    // the XOR that identifies the other wedge. For wedges 5 and 9 the low half is 11 one way and
    // 10 the other, with 12 in the upper half both times, so the two keys differ in bit 0 alone.
    const uint64_t low = std::min(start, end);
    return (low << 1) | (start < end ? 1u : 0u) | (uint64_t(start ^ end) << 32);
}

} // namespace

// The progress pointer may be null, in which case the run cannot be cancelled.
bool oxEdgeCollapseEngine::shouldCancel() const
{
    return progress && progress->shouldCancel();
}

// Builds one linked run of ring entries per vertex by a counting sort: count the corners, turn the
// counts into start offsets, link the slots, then drop the codes in and sort them. The face
// corners also receive their vertex here, looked up from the wedge through remap, so cornerVertex
// is meaningful only from this point on.
void oxEdgeCollapseEngine::buildVertexFaceRings(uint32_t vertexCount)
{
    // Fresh arrays of a million entries cost a page fault every 4 KiB: each
    // is made on huge pages, touched on all threads.
    tHugePageVector<uint32_t> counts;
    reserveHugeTouched(counts, vertexCount);
    counts.assign(vertexCount, 0);
    (void)parallelFor(faces.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t f = chunk.begin; f < chunk.end; ++f) {
            // Each thread owns its faces, but a vertex is shared by faces of different chunks, so
            // only the counter needs an atomic add. Relaxed order is enough because the counts are
            // read after the loop has ended.
            tFaceRecord& face = faces[f];
            for (uint32_t c = 0; c < 3; ++c)
                std::atomic_ref<uint32_t>(counts[face.vertex[c] = remap[face.wedge[c]]])
                    .fetch_add(1, std::memory_order_relaxed);
        }
    });
    reserveHugeTouched(head, vertexCount);
    head.resize(vertexCount);
    reserveHugeTouched(ring, faces.size() * 3);
    ring.resize(faces.size() * 3);
    // fill[v]: where v's run starts; advanced as the run is filled.
    tHugePageVector<int64_t> fill;
    reserveHugeTouched(fill, size_t(vertexCount) + 1);
    fill.assign(size_t(vertexCount) + 1, 0);
    // Counts of 2, 0 and 3 give offsets 0, 2, 2 and 5, and so the heads 0, -1 and 2 in the next
    // loop.
    for (uint32_t v = 0; v < vertexCount; ++v)
        fill[v + 1] = fill[v] + counts[v];
    (void)parallelFor(vertexCount, kSetupGrain, [&](const ParallelChunk& chunk) {
        // The links are laid before any code is placed, because the loop after this one advances
        // fill and the start of the run would then be lost.
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            const int64_t start = fill[v];
            head[v] = counts[v] == 0 ? -1 : start;
            for (uint32_t k = 0; k < counts[v]; ++k)
                ring[size_t(start + k)].next = k + 1 < counts[v] ? int32_t(start + k + 1) : -1;
        }
    });
    (void)parallelFor(faces.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t f = chunk.begin; f < chunk.end; ++f)
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t v = cornerVertex(uint32_t(f), c);
                // The atomic add hands every corner a slot of its own within the vertex's run, so
                // the write to the ring needs no further protection.
                const int64_t slot = std::atomic_ref<int64_t>(fill[v]).fetch_add(1, std::memory_order_relaxed);
                ring[size_t(slot)].code = uint32_t(f) | c << 30;
            }
    });
    // Threads fill a run in any order: each is put back in face order, the
    // order every walk of a ring relies on. A vertex is one corner of a face
    // at most, so faces within a run differ.
    (void)parallelFor(vertexCount, kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t v = chunk.begin; v < chunk.end; ++v) {
            if (counts[v] < 2)
                continue;
            // The start comes from head, since fill now points past the end of the run. Vertices
            // without faces, whose head is -1, have been skipped above.
            tRingEntry* run = &ring[size_t(head[v])];
            // An insertion sort that moves the codes alone. The slots of a run are contiguous and
            // already linked in ascending order, so the next fields stay valid.
            for (uint32_t i = 1; i < counts[v]; ++i) {
                const uint32_t code = run[i].code;
                uint32_t j = i;
                for (; j > 0 && faceOf(run[j - 1].code) > faceOf(code); --j)
                    run[j].code = run[j - 1].code;
                run[j].code = code;
            }
        }
    });
}

// Takes the face's entry out of the vertex's chain and leaves the order of the others as it was.
// The slot itself is not reused, and a face that is not in the ring changes nothing.
void oxEdgeCollapseEngine::unlinkFace(uint32_t vertex, uint32_t face)
{
    int64_t previous = -1;
    for (int64_t r = head[vertex]; r != -1; previous = r, r = ring[size_t(r)].next) {
        if (faceOf(ring[size_t(r)].code) != face)
            continue;
        if (previous < 0)
            head[vertex] = ring[size_t(r)].next;
        else
            ring[size_t(previous)].next = ring[size_t(r)].next;
        return;
    }
}

// Tells whether some face in a's ring also has b as a corner. Indices outside the head array give
// false, and so does a vertex with an empty ring, even when a equals b.
bool oxEdgeCollapseEngine::hasLiveFace(uint32_t a, uint32_t b) const
{
    if (a >= head.size() || b >= head.size())
        return false;
    for (int64_t r = head[a]; r != -1; r = ring[size_t(r)].next) {
        const uint32_t f = faceOf(ring[size_t(r)].code);
        // a's own corner names a: only the other two can name b (unless b is a).
        const uint32_t own = cornerOf(ring[size_t(r)].code);
        if (a == b || cornerVertex(f, (own + 1) % 3) == b || cornerVertex(f, (own + 2) % 3) == b)
            return true;
    }
    return false;
}

// Builds two unit vectors perpendicular to the axis and to each other, so that angles around the
// axis can be measured. An axis of zero length gives two zero vectors.
oxEdgeCollapseEngine::tAxisFrame oxEdgeCollapseEngine::axisFrame(const float origin[3], const float axisEnd[3])
{
    const double u[3] = {double(axisEnd[0]) - origin[0], double(axisEnd[1]) - origin[1], double(axisEnd[2]) - origin[2]};
    // The helper is the x axis when the direction leans more towards y than x, otherwise the y
    // axis. Either way it cannot be parallel to a non-zero direction, so the cross product below
    // does not vanish. For a direction along z the helper is y and f1 comes out along x.
    const double h[3] = {std::fabs(u[1]) > std::fabs(u[0]) ? 1.0 : 0.0, std::fabs(u[1]) > std::fabs(u[0]) ? 0.0 : 1.0,
                         0.0};
    tAxisFrame frame;
    double* f1 = frame.f1;
    double* f2 = frame.f2;
    f1[0] = h[1] * u[2] - h[2] * u[1];
    f1[1] = h[2] * u[0] - h[0] * u[2];
    f1[2] = h[0] * u[1] - h[1] * u[0];
    normalise(f1);
    f2[0] = u[1] * f1[2] - u[2] * f1[1];
    f2[1] = u[2] * f1[0] - u[0] * f1[2];
    f2[2] = u[0] * f1[1] - u[1] * f1[0];
    normalise(f2);
    return frame;
}

// Projects the point, taken relative to origin, on the two frame vectors. The part along the axis
// drops out, and the pair can go straight into atan2.
void oxEdgeCollapseEngine::frameCoordinates(const tAxisFrame& frame, const float origin[3], const float point[3],
                                            float& y, float& x)
{
    const double d[3] = {double(point[0]) - origin[0], double(point[1]) - origin[1], double(point[2]) - origin[2]};
    y = float(frame.f1[0] * d[0] + frame.f1[1] * d[1] + frame.f1[2] * d[2]);
    x = float(frame.f2[0] * d[0] + frame.f2[1] * d[1] + frame.f2[2] * d[2]);
}

// Decides whether the edge from a to b is a feature, given the third corner and the seam key of
// each face around it. The lists must not be empty, since isFeature reads the first and last
// angle. When the short path for two faces cannot decide, the angles are measured and isFeature
// answers.
bool oxEdgeCollapseEngine::isFeatureAround(uint32_t a, uint32_t b, std::vector<uint32_t>& thirds,
                                           std::vector<uint64_t>& seams, std::vector<float>& angles) const
{
    const float* origin = position(a);
    if (thirds.size() == 2) {
        // Two faces, the common case: the seam keys balance only as one
        // pair of opposite directions, and the gap test bounds the angle
        // between the third corners across the axis. Their cosine, from the
        // corners' parts across the axis, decides it without arc tangents
        // unless it lies next to the bound.
        if ((seams[0] ^ seams[1]) != 1)
            return true;
        const float* end = position(b);
        const float* p0 = position(thirds[0]);
        const float* p1 = position(thirds[1]);
        double u[3], d0[3], d1[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = double(end[k]) - origin[k];
            d0[k] = double(p0[k]) - origin[k];
            d1[k] = double(p1[k]) - origin[k];
        }
        const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        if (uu > 0) {
            // Subtracting the share along the axis leaves the part of each third corner across it.
            // The angle between those two parts is the angle between the faces: -1 as cosine for a
            // flat sheet, 1 for a sheet folded back on itself.
            const double s0 = (d0[0] * u[0] + d0[1] * u[1] + d0[2] * u[2]) / uu;
            const double s1 = (d1[0] * u[0] + d1[1] * u[1] + d1[2] * u[2]) / uu;
            double n0 = 0, n1 = 0, dot = 0;
            for (int k = 0; k < 3; ++k) {
                const double q0 = d0[k] - s0 * u[k], q1 = d1[k] - s1 * u[k];
                n0 += q0 * q0;
                n1 += q1 * q1;
                dot += q0 * q1;
            }
            // A zero product means that a third corner lies on the axis and has no direction
            // across it. The cosine is then undefined, and the general path below takes over.
            const double r = std::sqrt(n0 * n1);
            if (r > 0) {
                const double cosine = dot / r;
                constexpr double kBound = 0.70710678; // cos(pi / 4), the widest fold
                constexpr double kMargin = 1e-3;      // far above the rounding of the angles
                // An angle below 45 degrees between the third corners leaves a gap above 7 pi / 4
                // on the other side, the same condition that isFeature tests. Cosines within the
                // margin of the bound fall through to the measured angles, so both paths agree
                // next to it.
                if (cosine > kBound + kMargin)
                    return true;
                if (cosine < kBound - kMargin)
                    return false;
            }
        }
    }
    const tAxisFrame frame = axisFrame(origin, position(b));
    angles.clear();
    for (uint32_t third : thirds) {
        float y, x;
        frameCoordinates(frame, origin, position(third), y, x);
        angles.push_back(std::atan2(y, x));
    }
    return isFeature(angles, seams);
}

// An edge is a feature if a seam runs along it or if its faces are all bunched on one side. Both
// lists are sorted in place, so afterwards their entries no longer correspond by index.
bool oxEdgeCollapseEngine::isFeature(std::vector<float>& angles, std::vector<uint64_t>& seams)
{
    std::sort(angles.begin(), angles.end());
    // Starts with the gap that wraps round from the largest angle to the smallest. Angles 0 and
    // 0.5 give a wrapped gap of about 5.78, above the limit of 5.50, so the edge is sharp. Angles
    // 0 and 3.14 give about 3.14, which is nearly flat.
    float gap = angles.front() - angles.back() + kTwoPi;
    for (size_t i = 1; i < angles.size(); ++i)
        gap = std::max(gap, angles[i] - angles[i - 1]);
    std::sort(seams.begin(), seams.end());
    // Keys that differ only in the direction bit are neighbours after sorting and form one group.
    // A pair of wedges used as often forwards as backwards is closed, and any imbalance means that
    // the faces do not share their wedges across the edge.
    for (size_t i = 0; i < seams.size();) {
        size_t j = i;
        int forward = 0, backward = 0;
        while (j < seams.size() && (seams[j] >> 1) == (seams[i] >> 1)) {
            (seams[j] & 1 ? forward : backward) += 1;
            ++j;
        }
        if (forward != backward)
            return true;
        i = j;
    }
    return gap >= kFeatureGap;
}

// Finds the feature edges, stores a line matrix for each and adds it to both end vertices. It
// needs finished rings and a vertexQ that already has its full size. Edges with fewer than two
// faces are not marked here.
void oxEdgeCollapseEngine::classifyFeatureEdges()
{
    // The tests read only positions and rings, so they run on all threads,
    // and so do the features' lines and sums: each vertex adds its lines in
    // edge order, as a serial walk over the edges would, so that its sum has
    // the same bits on any number of threads.
    const size_t E = edges.size();
    tHugePageVector<uint8_t> feature;
    reserveHugeTouched(feature, E);
    feature.assign(E, 0);
    const size_t chunks = parallelChunkCount(E, kSetupGrain);
    std::vector<uint32_t> featuresBefore(chunks + 1, 0);
    (void)parallelFor(E, kSetupGrain, [&](const ParallelChunk& chunk) {
        std::vector<uint32_t> thirds;
        std::vector<uint64_t> seams;
        std::vector<float> angles;
        uint32_t n = 0;
        for (size_t id = chunk.begin; id < chunk.end; ++id) {
            const uint32_t a = edges[id][0], b = edges[id][1];
            thirds.clear();
            seams.clear();
            int64_t ra = head[a], rb = head[b];
            // Both rings are in ascending face order, so one merging walk finds the faces that
            // contain a as well as b. Rings with faces 2, 5, 8 and 5, 8, 9 meet at 5 and 8.
            while (ra != -1 && rb != -1) {
                const uint32_t fa = faceOf(ring[size_t(ra)].code), fb = faceOf(ring[size_t(rb)].code);
                if (fa < fb) {
                    ra = ring[size_t(ra)].next;
                } else if (fb < fa) {
                    rb = ring[size_t(rb)].next;
                } else {
                    const uint32_t ca = cornerOf(ring[size_t(ra)].code), cb = cornerOf(ring[size_t(rb)].code);
                    const uint32_t I = faces[fa].wedge[ca], J = faces[fa].wedge[cb];
                    // The direction is taken from the face's corner order instead of from the
                    // wedge numbers, as seamKey does it. Its polarity can differ from seamKey's,
                    // but within one edge two faces wound consistently still get opposite bits,
                    // and that is all the tests use.
                    const uint64_t o = (cb + 1) % 3 == ca ? 1 : 0;
                    seams.push_back((uint64_t(std::min(I, J)) << 1) | o | (uint64_t(I ^ J) << 32));
                    // The corner indices add up to 3, so 3 - ca - cb is the remaining one: corners
                    // 0 and 2 leave 1.
                    thirds.push_back(cornerVertex(fa, 3 - ca - cb));
                    ra = ring[size_t(ra)].next;
                    rb = ring[size_t(rb)].next;
                }
            }
            feature[id] = thirds.size() >= 2 && isFeatureAround(a, b, thirds, seams, angles);
            n += feature[id];
        }
        featuresBefore[chunk.index + 1] = n;
    });
    // Running totals give each chunk its first slot in the feature list. Chunks with 2, 0 and 3
    // features start at 0, 2 and 2, and the total is 5.
    for (size_t c = 0; c < chunks; ++c)
        featuresBefore[c + 1] += featuresBefore[c];
    const uint32_t F = featuresBefore[chunks];
    if (F == 0)
        return;
    // Rough terrain makes a feature of about one edge in ten: fresh arrays
    // of that size are made on huge pages, touched on all threads.
    tHugePageVector<std::array<uint32_t, 3>> listed; // id, first, second
    tHugePageVector<tQuadricMatrix> lines;
    reserveHugeTouched(listed, F);
    reserveHugeTouched(lines, F);
    listed.resize(F);
    lines.resize(F);
    (void)parallelFor(E, kSetupGrain, [&](const ParallelChunk& chunk) {
        // This relies on the loop being cut into the same chunks as the counting loop, which is
        // why both pass the same length and grain. Each chunk then writes only its own stretch of
        // the list, and the list comes out in edge order.
        uint32_t k = featuresBefore[chunk.index];
        for (size_t id = chunk.begin; id < chunk.end; ++id)
            if (feature[id]) {
                const uint32_t a = edges[id][0], b = edges[id][1];
                listed[k] = {uint32_t(id), a, b};
                lines[k++] = lineMatrix(position(a), position(b));
            }
    });
    // The line store is filled by this one thread, after the matrices have been computed in
    // parallel.
    lineQ.reserveMore(F);
    for (uint32_t k = 0; k < F; ++k)
        (void)lineQ.set(listed[k][0], lines[k]);
    // Each task owns a range of vertices and adds, in edge order, the lines
    // that end there.
    const size_t V = vertexQ.size();
    // Every task scans the complete feature list, so many small tasks would multiply that work.
    // The grain keeps the number at about eight at most: a million vertices give a grain of
    // 125001.
    const size_t vertexGrain = std::max<size_t>(4 * kSetupGrain, V / 8 + 1);
    (void)parallelFor(V, vertexGrain, [&](const ParallelChunk& chunk) {
        for (uint32_t k = 0; k < F; ++k) {
            const uint32_t a = listed[k][1], b = listed[k][2];
            if (a >= chunk.begin && a < chunk.end)
                vertexQ[a] += lines[k];
            if (b >= chunk.begin && b < chunk.end)
                vertexQ[b] += lines[k];
        }
    });
}

// Stores the line matrix of an edge and adds it to both ends. The positions must be final for the
// current step, because dropLine later subtracts the stored matrix and does not compute it again.
void oxEdgeCollapseEngine::addLine(uint32_t id, uint32_t a, uint32_t b)
{
    const tQuadricMatrix& line = lineQ.set(id, lineMatrix(position(a), position(b)));
    vertexQ[a] += line;
    vertexQ[b] += line;
}

// Takes back what addLine or classifyFeatureEdges added. An edge without a line is ignored, so
// calling this once for each face of a shared edge subtracts the line only the first time. The
// caller must name the vertices whose matrices now contain the line.
void oxEdgeCollapseEngine::dropLine(uint32_t id, uint32_t a, uint32_t b)
{
    const tQuadricMatrix* line = lineQ.find(id);
    if (!line)
        return;
    vertexQ[a] -= *line;
    vertexQ[b] -= *line;
    lineQ.clear(id);
}

// Computes one gradient per face and channel, and for each wedge the weighted sum of the gradients
// of its faces along with the sum of the weights. Entries are laid out as index times channel
// count plus channel. The loop is serial because faces share wedges.
void oxEdgeCollapseEngine::accumulateWedgeGradients()
{
    const size_t C = channels.size();
    if (C == 0)
        return;
    faceGradient.assign(faces.size() * C, {});
    wedgeSum.assign(remap.size() * C, {});
    for (uint32_t f = 0; f < faces.size(); ++f) {
        const tFaceRecord& F = faces[f];
        for (size_t ch = 0; ch < C; ++ch) {
            const float s[3] = {value(F.wedge[0], ch), value(F.wedge[1], ch), value(F.wedge[2], ch)};
            const tAttributeGradient g = attributeGradient(position(cornerVertex(f, 0)), position(cornerVertex(f, 1)),
                                                           position(cornerVertex(f, 2)), s, channels[ch].weight);
            faceGradient[f * C + ch] = g;
            for (uint32_t c = 0; c < 3; ++c) {
                tAttributeGradient& sum = wedgeSum[F.wedge[c] * C + ch];
                for (int i = 0; i < 3; ++i)
                    sum.g[i] += g.w * g.g[i];
                sum.w += g.w;
            }
        }
    }
}

// Adds, or with sign -1 takes back, the face's gradient products on the matrices of its three
// corners. It uses the stored gradient, so old terms must be taken back before faceGradient is
// overwritten.
void oxEdgeCollapseEngine::addGradientTerms(uint32_t face, double sign)
{
    const size_t C = channels.size();
    for (size_t ch = 0; ch < C; ++ch) {
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (!(channels[ch].weight > 0))
            continue;
        const tAttributeGradient& g = faceGradient[face * C + ch];
        const tQuadricMatrix term = outerProduct(g.g, g.g, sign * g.w);
        for (uint32_t c = 0; c < 3; ++c)
            vertexQ[cornerVertex(face, c)] += term;
    }
}

// With sign -1 this turns the plain sum of gradient products at a wedge into their spread around
// the weighted mean. Two faces of weight 1 with gradients 1 and 3 add 1 + 9 = 10, and subtracting
// 4 * 4 / 2 = 8 leaves 2; equal gradients leave nothing. Sign +1 undoes it, provided wedgeSum has
// not changed in between.
void oxEdgeCollapseEngine::wedgeCorrections(const std::vector<uint32_t>& wedges, double sign)
{
    const size_t C = channels.size();
    for (uint32_t w : wedges)
        for (size_t ch = 0; ch < C; ++ch) {
            const tAttributeGradient& sum = wedgeSum[w * C + ch];
            if (!(channels[ch].weight > 0) || !(sum.w > 0))
                continue;
            vertexQ[positionVertex(w)] += outerProduct(sum.g, sum.g, sign / sum.w);
        }
}

// Adds the attribute part to all vertex matrices and returns whether any channel has a positive
// weight. It reads the face gradients and wedge sums, so accumulateWedgeGradients must have run
// before it.
bool oxEdgeCollapseEngine::addAttributeTerms()
{
    bool any = false;
    for (const tAttributeChannel& channel : channels)
        any = any || channel.weight > 0;
    if (!any)
        return false;
    for (uint32_t f = 0; f < faces.size(); ++f)
        addGradientTerms(f, 1.0);
    std::vector<uint32_t> wedges;
    // Wedges whose remap entry carries the boundary bit are left out, as that entry is not a plain
    // vertex index.
    for (uint32_t v = 0; v < remap.size(); ++v)
        if (!(remap[v] & kBoundaryBit))
            wedges.push_back(v);
    wedgeCorrections(wedges, -1.0);
    return true;
}

// Computes the cost and the placement of every edge. The vertex matrices must be complete by now,
// lines and attribute terms included, as the costs are derived from them.
void oxEdgeCollapseEngine::computeAllCosts()
{
    heap.init(uint32_t(edges.size()));
    reserveHugeTouched(placement, edges.size());
    placement.assign(edges.size(), {0, 0, 0});
    (void)parallelFor(edges.size(), kSetupGrain, [&](const ParallelChunk& chunk) {
        for (size_t id = chunk.begin; id < chunk.end; ++id) {
            const uint32_t a = edges[id][0], b = edges[id][1];
            const float key = edgeCollapseCost(position(a), vertexQ[a], position(b), vertexQ[b], placement[id].data());
            // The threads only store keys by edge id. The heap order is established once, by the
            // build call after the loop.
            heap.setKey(uint32_t(id), key);
        }
    });
    heap.build();
}

// Lists the wedges of all faces around a, and around b unless b is negative, each wedge once.
// Duplicates would make wedgeCorrections apply the same correction twice.
void oxEdgeCollapseEngine::collectRingWedges(uint32_t a, int64_t b, std::vector<uint32_t>& out)
{
    out.clear();
    if (mSeen.size() < remap.size())
        mSeen.assign(remap.size(), 0);
    for (int64_t vertex : {int64_t(a), b}) {
        if (vertex < 0)
            continue;
        for (int64_t r = head[size_t(vertex)]; r != -1; r = ring[size_t(r)].next) {
            const tFaceRecord& F = faces[faceOf(ring[size_t(r)].code)];
            for (uint32_t c = 0; c < 3; ++c)
                if (!mSeen[F.wedge[c]]) {
                    mSeen[F.wedge[c]] = 1;
                    out.push_back(F.wedge[c]);
                }
        }
    }
    // Only the flags that were set are cleared, so the cost follows the size of the ring and not
    // that of the mesh.
    for (uint32_t w : out)
        mSeen[w] = 0;
}

// Joins the ring of the removed vertex to that of the kept one and drops the faces that contain
// both. For each dropped face it takes back the plane and line matrices, records the pair of
// wedges to be merged and unlinks the face from its third corner. It must run while positions and
// corner vertices are still those from before the collapse. Returns the number of dropped faces.
uint32_t oxEdgeCollapseEngine::mergeRings(uint32_t kept, uint32_t removed)
{
    mScratchA.clear();
    mScratchB.clear();
    mSlots.clear();
    mRemovedFaces.clear();
    mPairs.clear();
    // Codes and slots are copied out first, because the merge writes into the same slots that the
    // two chains occupy.
    for (int64_t r = head[kept]; r != -1; r = ring[size_t(r)].next) {
        mScratchA.push_back(ring[size_t(r)].code);
        mSlots.push_back(r);
    }
    for (int64_t r = head[removed]; r != -1; r = ring[size_t(r)].next) {
        mScratchB.push_back(ring[size_t(r)].code);
        mSlots.push_back(r);
    }
    head[removed] = -1;
    size_t i = 0, j = 0, written = 0;
    // Fills the collected slots from the front and links each to the one before. A dropped face
    // uses up two codes and writes none, so the writes never overtake the slots available.
    auto write = [&](uint32_t code) {
        ring[size_t(mSlots[written])].code = code;
        if (written > 0)
            ring[size_t(mSlots[written - 1])].next = mSlots[written];
        ++written;
    };
    while (i < mScratchA.size() || j < mScratchB.size()) {
        // Rings with faces 2, 5, 8 and 5, 8, 11 merge to 2, 11: the shared faces 5 and 8 go, and
        // two of the six slots stay in use.
        if (j == mScratchB.size() || (i < mScratchA.size() && faceOf(mScratchA[i]) < faceOf(mScratchB[j]))) {
            write(mScratchA[i++]);
        } else if (i == mScratchA.size() || faceOf(mScratchB[j]) < faceOf(mScratchA[i])) {
            write(mScratchB[j++]);
        } else {
            // A face of the collapsed edge.
            const uint32_t f = faceOf(mScratchA[i]);
            const uint32_t ck = cornerOf(mScratchA[i]), cr = cornerOf(mScratchB[j]);
            tFaceRecord& F = faces[f];
            const uint32_t third = cornerVertex(f, 3 - ck - cr);
            const tQuadricMatrix plane = facePlaneMatrix(f);
            vertexQ[kept] -= plane;
            vertexQ[removed] -= plane;
            vertexQ[third] -= plane;
            const uint32_t wk = F.wedge[ck], wr = F.wedge[cr];
            // The larger wedge goes in the upper half, the layout that mergeWedgeGroups expects.
            mPairs.push_back(uint64_t(std::max(wk, wr)) << 32 | std::min(wk, wr));
            for (uint32_t s = 0; s < 3; ++s) {
                // Edge slot s joins corners s and s + 1. The matrices of both ends are still
                // separate at this point, so each line is taken from the vertices it was added to.
                dropLine(F.edge[s] & kEdgeMask, cornerVertex(f, s), cornerVertex(f, (s + 1) % 3));
            }
            unlinkFace(third, f);
            mRemovedFaces.push_back(f);
            ++i;
            ++j;
        }
    }
    if (written > 0) {
        // The last slot written may still link to an entry of the old chain, so the new chain has
        // to be ended explicitly.
        ring[size_t(mSlots[written - 1])].next = -1;
        head[kept] = mSlots[0];
    } else {
        head[kept] = -1;
    }
    return uint32_t(mRemovedFaces.size());
}

namespace {

// Whether moving corner M of the face (M, Y, Z) to x turns the face over:
// M and x on opposite sides of the line Y Z within the face's plane.
bool turnsOver(const float M[3], const float Y[3], const float Z[3], const float x[3])
{
    double e[3], xy[3], my[3];
    for (int k = 0; k < 3; ++k) {
        e[k] = double(Z[k]) - Y[k];
        xy[k] = double(x[k]) - Y[k];
        my[k] = double(M[k]) - Y[k];
    }
    // Without a length the edge from Y to Z defines no line to cross, and the face is reported as
    // not turned.
    const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    if (!(ee > 0))
        return false;
    // Removes the part along the edge from both vectors and compares what is left. With Y =
    // (0,0,0), Z = (1,0,0) and M = (0,1,0), moving to (0.5,-0.2,0) gives -0.2 and turns the face
    // over. A right angle gives 0 and does not count.
    const double t = (xy[0] * e[0] + xy[1] * e[1] + xy[2] * e[2]) / ee;
    const double o = (my[0] * e[0] + my[1] * e[1] + my[2] * e[2]) / ee;
    double dot = 0;
    for (int k = 0; k < 3; ++k)
        dot += (xy[k] - t * e[k]) * (my[k] - o * e[k]);
    return dot < 0;
}

} // namespace

// Copies the codes of a's ring to mRingA and of b's ring to mRingB, in ring order. A negative b
// leaves mRingB empty.
void oxEdgeCollapseEngine::gatherRings(uint32_t a, int64_t b)
{
    // Both chains are followed in one loop so that their misses overlap, and
    // every face is asked for as soon as its code is read.
    mRingA.clear();
    mRingB.clear();
    int64_t ra = head[a], rb = b < 0 ? -1 : head[size_t(b)];
    auto take = [&](int64_t& r, std::vector<uint32_t>& codes) {
        const tRingEntry entry = ring[size_t(r)];
        codes.push_back(entry.code);
        const char* face = reinterpret_cast<const char*>(&faces[faceOf(entry.code)]);
        __builtin_prefetch(face);
        // The last byte is requested too, since a record may straddle two cache lines.
        __builtin_prefetch(face + sizeof(tFaceRecord) - 1);
        r = entry.next;
    };
    while (ra != -1 && rb != -1) {
        take(ra, mRingA);
        take(rb, mRingB);
    }
    while (ra != -1)
        take(ra, mRingA);
    while (rb != -1)
        take(rb, mRingB);
}

void oxEdgeCollapseEngine::prefetchRingCorners(const std::vector<uint32_t>& codes)
{
    // What the fold test reads next, and what the collapse reads and writes
    // after it: the corners' positions and matrices, the edges at the corner.
    for (uint32_t code : codes) {
        const uint32_t f = faceOf(code), c = cornerOf(code);
        const tFaceRecord& F = faces[f];
        const uint32_t vy = F.vertex[(c + 1) % 3], vz = F.vertex[(c + 2) % 3];
        __builtin_prefetch(position(vy));
        __builtin_prefetch(position(vz));
        prefetchQuadric(vy);
        prefetchAroundEdge(F.edge[c] & kEdgeMask);
        prefetchAroundEdge(F.edge[(c + 2) % 3] & kEdgeMask);
    }
}

// Tests the faces around one end of the edge against the new position. Faces that also contain the
// other end are passed over, because the collapse removes them.
bool oxEdgeCollapseEngine::ringTurnsOver(uint32_t moving, uint32_t other, const float x[3],
                                         const std::vector<uint32_t>& codes)
{
    const float* M = position(moving);
    for (uint32_t code : codes) {
        const uint32_t f = faceOf(code), c = cornerOf(code);
        const uint32_t vy = cornerVertex(f, (c + 1) % 3), vz = cornerVertex(f, (c + 2) % 3);
        if (vy == other || vz == other)
            continue;
        if (turnsOver(M, position(vy), position(vz), x))
            return true;
    }
    return false;
}

// Runs the fold test for both ends without asking whether the edge still has a face. It overwrites
// the two ring buffers that checkCollapse also uses.
bool oxEdgeCollapseEngine::isFoldOver(uint32_t a, uint32_t b, const float x[3])
{
    gatherRings(a, b);
    return ringTurnsOver(a, b, x, mRingA) || ringTurnsOver(b, a, x, mRingB);
}

// Stale takes precedence over FoldsOver, so that a dead edge leaves the heap instead of being kept
// at an infinite key. With testFolds off, b's ring is not read and the walk stops at the first
// shared face.
oxEdgeCollapseEngine::Check oxEdgeCollapseEngine::checkCollapse(uint32_t a, uint32_t b, const float x[3], bool testFolds)
{
    if (a == b || a >= head.size() || b >= head.size())
        return Check::Stale;
    // The rings are gathered first and the corners asked for next, so that
    // the walk below finds its reads at hand instead of waiting for each in
    // turn.
    gatherRings(a, testFolds ? int64_t(b) : -1);
    prefetchRingCorners(mRingA);
    prefetchRingCorners(mRingB);
    // One walk of a's ring finds a live face and tests a's side for folds.
    const float* M = position(a);
    bool live = false, folds = false;
    for (uint32_t code : mRingA) {
        const uint32_t f = faceOf(code), c = cornerOf(code);
        const uint32_t vy = cornerVertex(f, (c + 1) % 3), vz = cornerVertex(f, (c + 2) % 3);
        if (vy == b || vz == b) {
            // A face of the edge: the collapse drops its edges' lines and
            // takes it out of its third corner's ring.
            lineQ.prefetch(faces[f].edge[(c + 1) % 3] & kEdgeMask);
            __builtin_prefetch(&head[vy == b ? vz : vy]);
            live = true;
            if (folds || !testFolds)
                break;
        } else if (testFolds && !folds && turnsOver(M, position(vy), position(vz), x)) {
            // A fold alone does not end the walk: whether the edge still has a face must also be
            // known. The walk stops once both are settled.
            folds = true;
            if (live)
                break;
        }
    }
    if (!live)
        return Check::Stale;
    if (folds || (testFolds && ringTurnsOver(b, a, x, mRingB)))
        return Check::FoldsOver;
    return Check::Collapsible;
}

std::vector<uint64_t> oxEdgeCollapseEngine::mergeWedgeGroups(std::vector<uint64_t> pairs)
{
    tMergeScratch scratch;
    std::vector<uint64_t> merge;
    mergeWedgeGroups(pairs, scratch, merge);
    return merge;
}

// Joins wedges connected through pairs into groups and writes one entry per wedge, wedge << 32 |
// representative, in ascending wedge order. The pairs (5,2) and (7,5) make one group of 2, 5 and
// 7. The larger members are 5 and 7, so all three map to 5. The pair list is sorted and stripped
// of duplicates in place.
void oxEdgeCollapseEngine::mergeWedgeGroups(std::vector<uint64_t>& pairs, tMergeScratch& scratch,
                                            std::vector<uint64_t>& merge)
{
    // pairs: larger wedge << 32 | smaller wedge.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<uint32_t>& nodes = scratch.nodes;
    nodes.clear();
    for (uint64_t p : pairs) {
        nodes.push_back(uint32_t(p >> 32));
        nodes.push_back(uint32_t(p));
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    // Maps a wedge number to its position in the sorted node list, so that the union-find works on
    // a small dense array.
    auto index = [&](uint32_t w) { return size_t(std::lower_bound(nodes.begin(), nodes.end(), w) - nodes.begin()); };
    std::vector<size_t>& parent = scratch.parent;
    parent.resize(nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](size_t i) {
        // Each step of the search also points the node at its grandparent, which keeps later
        // searches short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (uint64_t p : pairs) {
        const size_t a = find(index(uint32_t(p >> 32))), b = find(index(uint32_t(p)));
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
    // Every group merges into the smallest of its wedges that occurs as the
    // larger member of a pair.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<uint32_t>& representative = scratch.representative;
    representative.assign(nodes.size(), kNone);
    for (uint64_t p : pairs) {
        const uint32_t larger = uint32_t(p >> 32);
        // Every group stems from at least one pair and so has a larger member, which means no
        // group keeps the placeholder value.
        uint32_t& rep = representative[find(index(larger))];
        rep = std::min(rep, larger);
    }
    merge.clear();
    for (size_t i = 0; i < nodes.size(); ++i)
        merge.push_back(uint64_t(nodes[i]) << 32 | representative[find(i)]);
}

// Binary search in the list written by mergeWedgeGroups, which must be in ascending wedge order. A
// wedge that takes part in no merge is returned unchanged.
uint32_t oxEdgeCollapseEngine::findWedgeReplacement(uint32_t wedge, const std::vector<uint64_t>& merge)
{
    const auto it = std::lower_bound(merge.begin(), merge.end(), uint64_t(wedge) << 32);
    if (it != merge.end() && uint32_t(*it >> 32) == wedge)
        return uint32_t(*it);
    return wedge;
}

// Gives each merged group its attribute values at x, then moves the wedge sums over to the
// representatives. It reads the vertex positions and wedge sums from before the collapse, so it
// has to run before the kept vertex moves and before the faces get their new wedges.
void oxEdgeCollapseEngine::updateMergedWedges(const std::vector<uint64_t>& merge, const float x[3])
{
    const size_t C = channels.size();
    // (representative, wedge), so that each group is a run in ascending wedge order.
    std::vector<uint64_t> groups;
    groups.reserve(merge.size());
    for (uint64_t entry : merge)
        groups.push_back(uint64_t(uint32_t(entry)) << 32 | (entry >> 32));
    std::sort(groups.begin(), groups.end());
    std::vector<double> S(3 * C), W(C), s(C), interpolated(C);
    std::vector<float> values(C);
    std::vector<std::pair<uint32_t, std::vector<float>>> newValues;
    for (size_t i = 0; i < groups.size();) {
        const uint32_t rep = uint32_t(groups[i] >> 32);
        size_t end = i;
        while (end < groups.size() && uint32_t(groups[end] >> 32) == rep)
            ++end;
        // The smallest wedge of the group is the reference for the interpolation. It need not be
        // the representative: in the group 2, 5, 7 with representative 5 it is 2.
        const uint32_t m = uint32_t(groups[i]);
        const float* Pm = position(positionVertex(m));
        for (size_t ch = 0; ch < C; ++ch) {
            const tAttributeGradient& sum = wedgeSum[m * C + ch];
            for (int k = 0; k < 3; ++k)
                S[3 * ch + k] = sum.g[k];
            W[ch] = sum.w;
            // Collects the constant part of each wedge's linear extrapolation, so that gradient
            // sum times x plus this value, divided by the weight, is the weighted mean of the
            // predictions at x. Two wedges at 0 and 2 with values 2 and 4, slope 1 and weight 1
            // give (2 * 1 + 4) / 2 = 3 at x = 1.
            s[ch] = double(value(m, ch)) * sum.w - (sum.g[0] * Pm[0] + sum.g[1] * Pm[1] + sum.g[2] * Pm[2]);
            interpolated[ch] = 0;
        }
        size_t j = 0;
        for (size_t k = i + 1; k < end; ++k, ++j) {
            const uint32_t v = uint32_t(groups[k]);
            const float* Pv = position(positionVertex(v));
            double d[3], mid[3];
            for (int q = 0; q < 3; ++q) {
                d[q] = double(Pv[q]) - Pm[q];
                mid[q] = double(x[q]) - 0.5 * (double(Pv[q]) + Pm[q]);
            }
            const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // The offset of x from the midpoint of the two wedges, as a fraction of their
            // distance. Positions 0 and 4 with x at 3 give 0.25, so values 10 and 20 interpolate
            // to 10 * 0.25 + 15 = 17.5. Coinciding positions give 0 and therefore the plain mean.
            const double F = dd > 0 ? (mid[0] * d[0] + mid[1] * d[1] + mid[2] * d[2]) / dd : 0.0;
            for (size_t ch = 0; ch < C; ++ch) {
                const tAttributeGradient& sum = wedgeSum[v * C + ch];
                for (int q = 0; q < 3; ++q)
                    S[3 * ch + q] += sum.g[q];
                W[ch] += sum.w;
                s[ch] += double(value(v, ch)) * sum.w - (sum.g[0] * Pv[0] + sum.g[1] * Pv[1] + sum.g[2] * Pv[2]);
                interpolated[ch] += (double(value(v, ch)) - value(m, ch)) * F + 0.5 * (double(value(m, ch)) + value(v, ch));
            }
        }
        for (size_t ch = 0; ch < C; ++ch) {
            // The gradient prediction is used where there is weight, the average of the
            // interpolations where there is none, and the old value if the result is not finite as
            // a float.
            double next = value(rep, ch);
            if (W[ch] > 0)
                next = (S[3 * ch] * x[0] + S[3 * ch + 1] * x[1] + S[3 * ch + 2] * x[2] + s[ch]) / W[ch];
            else if (j > 0)
                next = interpolated[ch] / double(j);
            values[ch] = std::isfinite(float(next)) ? float(next) : value(rep, ch);
        }
        newValues.emplace_back(rep, values);
        i = end;
    }
    for (const auto& [rep, vals] : newValues)
        for (size_t ch = 0; ch < C; ++ch)
            value(rep, ch) = vals[ch];
    // The dropped faces still count in the new values above and leave the wedge sums only now.
    // Their records keep the old wedges, so this has to come before the sums are moved to the
    // representatives.
    for (uint32_t f : mRemovedFaces)
        for (size_t ch = 0; ch < C; ++ch) {
            const tAttributeGradient& g = faceGradient[f * C + ch];
            for (uint32_t c = 0; c < 3; ++c) {
                tAttributeGradient& sum = wedgeSum[faces[f].wedge[c] * C + ch];
                for (int q = 0; q < 3; ++q)
                    sum.g[q] -= g.w * g.g[q];
                sum.w -= g.w;
            }
        }
    for (uint64_t entry : merge) {
        const uint32_t wedge = uint32_t(entry >> 32), rep = uint32_t(entry);
        if (wedge == rep)
            continue;
        for (size_t ch = 0; ch < C; ++ch) {
            tAttributeGradient& to = wedgeSum[rep * C + ch];
            const tAttributeGradient& from = wedgeSum[wedge * C + ch];
            for (int q = 0; q < 3; ++q)
                to.g[q] += from.g[q];
            to.w += from.w;
        }
    }
}

// Handles the top edge of the heap and reports the outcome. Only a completed or cancelled collapse
// changes the mesh: a stale edge just leaves the heap and a folding one gets an infinite key, both
// returning without a collapse, so the caller has to call again.
oxEdgeCollapseEngine::Step oxEdgeCollapseEngine::collapseNextEdge()
{
    Step step;
    if (heap.size() == 0) {
        step.exhausted = true;
        return step;
    }
    const uint32_t e = heap.top();
    const uint32_t a = edges[e][0], b = edges[e][1];
    const float k = heap.topKey();
    const float x[3] = {placement[e][0], placement[e][1], placement[e][2]};
    // An edge whose faces all went with earlier collapses joins nothing any
    // more: collapsing it would move a vertex for no face.
    const Check check = checkCollapse(a, b, x, k != kInfinity);
    if (check == Check::Stale) {
        heap.remove(e);
        prefetchEdge(heap.top());
        prefetchEnds(heap.top());
        return step;
    }
    if (check == Check::FoldsOver) {
        heap.update(e, kInfinity);
        prefetchEdge(heap.top());
        prefetchEnds(heap.top());
        return step;
    }
    heap.remove(e);
    prefetchEdge(heap.top());
    // The lower index survives, whichever way round the edge is stored.
    const uint32_t kept = std::min(a, b), removed = std::max(a, b);
    const size_t C = channels.size();
    if (attributeMode) {
        // Takes the corrections off all wedges around both ends while the rings and wedge sums
        // still match what was subtracted. The counterpart near the end applies them again from
        // the new sums.
        collectRingWedges(kept, removed, mRingWedges);
        wedgeCorrections(mRingWedges, 1.0);
    }
    step.removed = mergeRings(kept, removed);
    // The edges' positions in the queue, asked for during the fold test,
    // are at hand by now: their entries are asked for in turn.
    for (int64_t r = head[kept]; r != -1; r = ring[size_t(r)].next) {
        const uint32_t f = faceOf(ring[size_t(r)].code), c = cornerOf(ring[size_t(r)].code);
        heap.prefetchEntry(faces[f].edge[c] & kEdgeMask);
        heap.prefetchEntry(faces[f].edge[(c + 2) % 3] & kEdgeMask);
    }
    prefetchEnds(heap.top());
    step.cost = k;
    step.kept = kept;
    std::vector<uint64_t>& merge = mMerge;
    mergeWedgeGroups(mPairs, mMergeScratch, merge);
    // On a cancel here or further down the work done so far is not rolled back: the edge has left
    // the heap and the rings are already merged.
    if (shouldCancel()) {
        step.canceled = true;
        return step;
    }
    if (C > 0)
        updateMergedWedges(merge, x);
    if (shouldCancel()) {
        step.canceled = true;
        return step;
    }
    if (C > 0)
        for (uint32_t f : mRemovedFaces)
            addGradientTerms(f, -1.0);
    vertexQ[kept] += vertexQ[removed];
    float* p = position(kept);
    // The old position is saved because the plane matrices to be taken back depend on it. The
    // removed vertex keeps its position, so it can be read directly below.
    const float keptBefore[3] = {p[0], p[1], p[2]};
    p[0] = x[0];
    p[1] = x[1];
    p[2] = x[2];

    std::vector<tAround>& around = mAround;
    around.clear();
    // Brings each surviving face up to date: wedge, corner vertex, plane, lines and gradients. The
    // face's wedge already carries its merged value, since updateMergedWedges has run.
    for (int64_t r = head[kept]; r != -1; r = ring[size_t(r)].next) {
        const uint32_t f = faceOf(ring[size_t(r)].code), c = cornerOf(ring[size_t(r)].code);
        tFaceRecord& F = faces[f];
        F.wedge[c] = findWedgeReplacement(F.wedge[c], merge);
        remap[F.wedge[c]] = kept;
        const uint32_t c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        // The plane the face had is that of its corners before the move,
        // computed again: a stored copy per face is a cache miss per face
        // of every collapse, and costs more than the arithmetic.
        const float* before[3];
        // Tells by the face's old corner which end it belonged to, so this must be read before the
        // corner is overwritten with the kept vertex.
        before[c] = F.vertex[c] == kept ? keptBefore : position(removed);
        before[c1] = position(cornerVertex(f, c1));
        before[c2] = position(cornerVertex(f, c2));
        F.vertex[c] = kept;
        // Each face adds two entries, one per neighbour. The top bits hold the edge slot that
        // joins the neighbour to the kept vertex: slot c for the next corner, and slot c2 for the
        // one after it.
        around.push_back({cornerVertex(f, c1), f | c << 30});
        around.push_back({cornerVertex(f, c2), f | c2 << 30});
        tQuadricMatrix delta = facePlaneMatrix(f);
        // Adding the difference between new and old plane replaces the face's share in all three
        // corner matrices at once.
        delta -= planeMatrix(before[0], before[1], before[2]);
        for (uint32_t q = 0; q < 3; ++q)
            vertexQ[cornerVertex(f, q)] += delta;
        // The two edges at the moving corner lose their lines, which the regrouping below adds
        // anew where they are due. Both ends' lines are in the kept matrix by now, so the kept
        // vertex is the right one to subtract from.
        for (uint32_t slot : {c, c2}) {
            dropLine(F.edge[slot] & kEdgeMask, kept, slot == c ? cornerVertex(f, c1) : cornerVertex(f, c2));
        }
        if (C > 0) {
            addGradientTerms(f, -1.0);
            for (size_t ch = 0; ch < C; ++ch) {
                const float s[3] = {value(F.wedge[0], ch), value(F.wedge[1], ch), value(F.wedge[2], ch)};
                const tAttributeGradient g =
                    attributeGradient(position(cornerVertex(f, 0)), position(cornerVertex(f, 1)),
                                      position(cornerVertex(f, 2)), s, channels[ch].weight);
                const tAttributeGradient& old = faceGradient[f * C + ch];
                for (uint32_t q = 0; q < 3; ++q) {
                    tAttributeGradient& sum = wedgeSum[F.wedge[q] * C + ch];
                    // Replaces the old contribution of this face in the wedge sum by the new one.
                    // The stored gradient is overwritten only after all three corners have used
                    // it.
                    for (int i = 0; i < 3; ++i)
                        sum.g[i] += g.w * g.g[i] - old.w * old.g[i];
                    sum.w += g.w - old.w;
                }
                faceGradient[f * C + ch] = g;
            }
            addGradientTerms(f, 1.0);
        }
        if (shouldCancel()) {
            step.canceled = true;
            return step;
        }
    }
    prefetchRings(heap.top());
    if (attributeMode) {
        // Only the kept vertex has a ring now, so one vertex is enough here.
        collectRingWedges(kept, -1, mRingWedges);
        wedgeCorrections(mRingWedges, -1.0);
    }

    // A stable insertion sort: the ring is short, and std::stable_sort would
    // allocate a buffer on every collapse.
    for (size_t i = 1; i < around.size(); ++i) {
        const tAround entry = around[i];
        size_t j = i;
        for (; j > 0 && entry.neighbour < around[j - 1].neighbour; --j)
            around[j] = around[j - 1];
        around[j] = entry;
    }
    std::vector<std::pair<uint32_t, uint32_t>>& kept_edges = mKeptEdges; // (edge, neighbour)
    kept_edges.clear();
    std::vector<uint32_t>& thirds = mThirds;
    std::vector<uint64_t>& seams = mSeams;
    for (size_t i = 0; i < around.size();) {
        size_t end = i;
        while (end < around.size() && around[end].neighbour == around[i].neighbour)
            ++end;
        const uint32_t N = around[i].neighbour;
        // The edge id of the first face in the group stands for the whole group. When an edge of
        // the removed vertex and one of the kept vertex now lead to the same neighbour, the other
        // id leaves the heap.
        const uint32_t W = faces[faceOf(around[i].code)].edge[cornerOf(around[i].code)] & kEdgeMask;
        thirds.clear();
        seams.clear();
        for (size_t q = i; q < end; ++q) {
            const uint32_t f = faceOf(around[q].code), slot = cornerOf(around[q].code);
            uint32_t& edgeSlot = faces[f].edge[slot];
            if ((edgeSlot & kEdgeMask) != W)
                heap.remove(edgeSlot & kEdgeMask);
            // Writing the bare id also clears a boundary bit. It is set again below when the group
            // turns out to have a single face.
            edgeSlot = W;
            seams.push_back(seamKey(faces[f].wedge[slot], faces[f].wedge[(slot + 1) % 3]));
            thirds.push_back(cornerVertex(f, (slot + 2) % 3));
        }
        // An edge with one face is a border and gets a line without any test, while the others
        // must pass the feature test first.
        if (end - i == 1) {
            faces[faceOf(around[i].code)].edge[cornerOf(around[i].code)] = W | kBoundaryBit;
            addLine(W, kept, N);
        } else if (isFeatureAround(kept, N, thirds, seams, mAngles)) {
            addLine(W, kept, N);
        }
        kept_edges.emplace_back(W, N);
        i = end;
    }
    // All costs first, two at a time, then all queue updates in the same
    // order: the costs are independent chains of divisions, which the
    // processor overlaps when no sift stands between them.
    std::vector<float>& costs = mKeptCosts;
    // Costs have to wait until the loop above is done: each line added there changes the matrix of
    // the kept vertex, and every cost here depends on it.
    costs.resize(kept_edges.size());
    const float* keptPosition = position(kept);
    const tQuadricMatrix& keptQ = vertexQ[kept];
    for (const auto& [W, N] : kept_edges)
        edges[W] = {kept, N};
    size_t q = 0;
    // With five edges this handles 0 and 1, then 2 and 3, and leaves edge 4 to the single
    // computation after the loop.
    for (; q + 1 < kept_edges.size(); q += 2) {
        const auto [W0, N0] = kept_edges[q];
        const auto [W1, N1] = kept_edges[q + 1];
        const float* const ends[2] = {position(N0), position(N1)};
        const tQuadricMatrix* const matrices[2] = {&vertexQ[N0], &vertexQ[N1]};
        float* const placements[2] = {placement[W0].data(), placement[W1].data()};
        edgeCollapseCostPair(keptPosition, keptQ, ends, matrices, placements, &costs[q]);
    }
    if (q < kept_edges.size()) {
        const auto [W, N] = kept_edges[q];
        costs[q] = edgeCollapseCost(keptPosition, keptQ, position(N), vertexQ[N], placement[W].data());
    }
    // Only edges at the kept vertex get a new key, and one that had been set to infinity for
    // folding competes with its computed cost again. Edges elsewhere on the neighbours keep their
    // keys, although the neighbours' matrices have changed.
    for (size_t q = 0; q < kept_edges.size(); ++q)
        heap.update(kept_edges[q].first, costs[q]);
    // The updates may have brought another edge to the top.
    prefetchEdge(heap.top());
    prefetchEnds(heap.top());
    return step;
}

} // namespace ox::impl
