/*
 * Places a shared vertex for each surface piece found in a face between leaves or inside a leaf,
 * and points the piece's crossing edges at it. Both passes collect the boundary points by walking
 * the neighbouring cells, compare their signs with the centre record, and take each connected
 * group of the opposite sign as one piece. The planes at the piece's crossings are summed in a
 * quadric, and the vertex solved from it is sampled and, if off the surface, moved onto it along a
 * segment whose ends differ in sign. The edge pass has to fill the context's tables first, because
 * records and crossings are only looked up here and absent ones are skipped.
 */
#include "meshlib/dualoctree/oxDualContouring.h"
#include "meshlib/dualoctree/oxOctreeMesher.h"
#include "meshlib/dualoctree/oxOctreeSegmenters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace ox {

namespace {

// The tables below use 0 to 17 as indices into ngbs, which leaves 18 free to mean the node itself.
constexpr unsigned kSelf = 18;

struct tEdgeRun {
    unsigned axis;
    // Bit 0 of a position is the cell's side along the lower of the two other axes, bit 1 its side
    // along the higher. In {0, {6, 4, 2, kSelf}} the node sits at position 3, on the high side in
    // y and z, so the run is its x edge at low y and low z.
    unsigned cells[4];
};

// The four edges of each face type, as the cells around them, so that the
// chains join into one ring around the face.
constexpr tEdgeRun kFaceRuns[6][4] = {
    {{1, {10, 4, 0, kSelf}}, {2, {0, kSelf, 16, 3}}, {2, {14, 2, 0, kSelf}}, {1, {0, kSelf, 12, 5}}},
    {{1, {4, 11, kSelf, 1}}, {2, {kSelf, 1, 3, 17}}, {2, {2, 15, kSelf, 1}}, {1, {kSelf, 1, 5, 13}}},
    {{0, {6, 4, 2, kSelf}}, {2, {2, 15, kSelf, 1}}, {2, {14, 2, 0, kSelf}}, {0, {2, kSelf, 8, 5}}},
    {{0, {4, 7, kSelf, 3}}, {2, {kSelf, 1, 3, 17}}, {2, {0, kSelf, 16, 3}}, {0, {kSelf, 3, 5, 9}}},
    {{0, {6, 4, 2, kSelf}}, {1, {4, 11, kSelf, 1}}, {1, {10, 4, 0, kSelf}}, {0, {4, 7, kSelf, 3}}},
    {{0, {2, kSelf, 8, 5}}, {1, {kSelf, 1, 5, 13}}, {1, {0, kSelf, 12, 5}}, {0, {kSelf, 3, 5, 9}}},
};

// The twelve edges of a leaf, as the cells around them.
constexpr tEdgeRun kLeafEdges[12] = {
    {0, {6, 4, 2, kSelf}},  {0, {4, 7, kSelf, 3}},  {0, {2, kSelf, 8, 5}},  {0, {kSelf, 3, 5, 9}},
    {1, {10, 4, 0, kSelf}}, {1, {4, 11, kSelf, 1}}, {1, {0, kSelf, 12, 5}}, {1, {kSelf, 1, 5, 13}},
    {2, {14, 2, 0, kSelf}}, {2, {2, 15, kSelf, 1}}, {2, {0, kSelf, 16, 3}}, {2, {kSelf, 1, 3, 17}},
};

tCompactMetaNode cellOf(const tMetaNodeWithNgbs& node, unsigned i)
{
    return i == kSelf ? node.self() : node.ngbs[i];
}

template <class F>
void runEdge(F& functor, const tMetaNodeWithNgbs& node, const tEdgeRun& run)
{
    oxProgressMonitorable progress;
    using Tr = tOctreeTraversal<tCompactMetaNode, F>;
    const tCompactMetaNode a = cellOf(node, run.cells[0]), b = cellOf(node, run.cells[1]),
                           c = cellOf(node, run.cells[2]), d = cellOf(node, run.cells[3]);
    if (run.axis == 0)
        Tr::edgeProcX(a, b, c, d, functor, progress, 0.0f, 1.0f);
    else if (run.axis == 1)
        Tr::edgeProcY(a, b, c, d, functor, progress, 0.0f, 1.0f);
    else
        Tr::edgeProcZ(a, b, c, d, functor, progress, 0.0f, 1.0f);
}

bool inside(float t)
{
    // Zero counts as outside, the same split queueEdgeSurfacePoints makes. With another rule here,
    // edges would be taken for crossings that never got a surface point.
    return t < 0.0f;
}

// A vertex the quadric already put on the surface stays: pulling it along a
// segment that lies in a flat part of the surface would slide it off a crease.
bool onSurface(float f, const oxBBox& box)
{
    // A face box is flat along one axis, so the longest side sets the scale. The value and the box
    // are both normalised: a longest side of 0.25 accepts values up to 0.000125.
    const float size = std::max({box.extentX(), box.extentY(), box.extentZ()});
    return std::abs(f) <= 1e-3f * 0.5f * size;
}

unsigned rootOf(std::vector<unsigned>& parent, unsigned i)
{
    unsigned r = i;
    while (parent[r] != r)
        r = parent[r];
    // Only i is re-pointed, not the entries passed on the way. The walk ends because unions hang
    // the larger root under the smaller, so a parent's index never exceeds its child's.
    parent[i] = r;
    return r;
}

} // namespace

void tOctreeMesherProcessingFunctor::processFace(const T& node, unsigned type)
{
    // Queued points exist but are still empty, and their planes would spoil the quadrics. The
    // flush comes before the timer starts because it books its own time as edge processing.
    flushEdgeSurfacePoints();
    mTimers[1].snapTime();
    tEdgeSegmenter segmenter;
    for (unsigned r = 0; r < 4; ++r) {
        segmenter.direction = r < 2;
        runEdge(segmenter, node, kFaceRuns[type][r]);
    }
    std::vector<const tVertexRecord*> ring;
    ring.reserve(segmenter.segments().size());
    // A segment's second point is the next one's first, so the first points alone list the ring.
    for (const tOctreeSegment& s : segmenter.segments())
        if (const tVertexRecord* r = mContext.findRecord(s.first))
            ring.push_back(r);
    const unsigned axis = type / 2;
    oxBBox box = oxBBox::Make(node.boxMin, node.boxMax);
    // The box is flattened onto the face: for type 3 (axis 1, high side) both y bounds become
    // boxMax[1].
    const float plane = (type & 1u) ? node.boxMax[int(axis)] : node.boxMin[int(axis)];
    box.getMinPoint()[int(axis)] = plane;
    box.getMaxPoint()[int(axis)] = plane;
    const tVertexRecord* face = mContext.findRecord(node.faceCentreKey(type));
    if (face && !ring.empty())
        placeFaceVertices(ring, *face, box);
    mDurations[1] += double(mTimers[1].getElapsedMs());
}

void tOctreeMesherProcessingFunctor::placeFaceVertices(const std::vector<const tVertexRecord*>& R,
                                                       const tVertexRecord& F, const oxBBox& box)
{
    const std::size_t n = R.size();
    if (n == 0)
        return;
    // The centre's sign is the reference: just the ring records of the other sign have a crossing
    // on their edge to F.
    const bool sigma = inside(F.value);
    auto next = [n](std::size_t i) { return (i + 1) % n; };
    std::size_t start = n;
    for (std::size_t i = 0; i < n; ++i)
        if (inside(R[i]->value) == sigma) {
            start = i;
            break;
        }
    if (start == n)
        return;
    // The last vertex of sign sigma before one of the other sign.
    auto lastBeforeChange = [&](std::size_t from, std::size_t& c) {
        std::size_t i = from;
        for (std::size_t steps = 0; steps < n; ++steps) {
            if (inside(R[next(i)]->value) != sigma) {
                c = i;
                return true;
            }
            i = next(i);
        }
        return false;
    };
    std::size_t c0;
    // Here the whole ring has the centre's sign, so no edge from F to the ring crosses the
    // surface.
    if (!lastBeforeChange(start, c0))
        return;

    const Wm4::Vector3<float> ctr = box.getCenter();
    // The quadric is built and solved relative to the centre, which keeps the coordinates small;
    // ctr is added back to the result.
    const oxBBox local = oxBBox::Make(box.getMinPoint() - ctr, box.getMaxPoint() - ctr);
    tVector4<float> mask{0.0f, 0.0f, 0.0f, 1.0f};
    // Marks the axis along which the box is flat: a face across y gives {0, 1, 0, 1}.
    for (int a = 0; a < 3; ++a)
        mask[std::size_t(a)] = box.getMinPoint()[a] == box.getMaxPoint()[a] ? 1.0f : 0.0f;
    const tVector4<float> x0{0.0f, 0.0f, 0.0f, 0.0f};

    std::size_t c = c0;
    for (std::size_t arcs = 0; arcs < n; ++arcs) {
        // The arc j up to but excluding e holds the records of the other sign. With sigma inside
        // and ring signs - + + -, c is 0, j is 1 and e is 3. The search for e ends at the latest
        // at c, which has sign sigma.
        const std::size_t j = next(c);
        std::size_t e = next(j);
        while (inside(R[e]->value) != sigma)
            e = next(e);
        tPlaneQuadric<float> q;
        auto addPlane = [&](const tEdgeMetaData* meta) {
            if (meta)
                accumulatePlaneQuadric(meta->position - ctr, meta->gradient, meta->potential, q, 1.0f);
        };
        // The two ring edges where the arc begins and ends cross the surface on the face's border;
        // the loop after them adds the crossings on the edges to the centre. An arc of one record
        // has beforeE equal to j.
        addPlane(mContext.edgeMetaData(R[c], R[j]));
        const std::size_t beforeE = (e + n - 1) % n;
        addPlane(mContext.edgeMetaData(R[beforeE], R[e]));
        for (std::size_t k = j; k != e; k = next(k))
            addPlane(mContext.edgeMetaData(R[k], &F));
        tVector4<float> X;
        computeCellVertex(q, mask, x0, local, 0.01f, X);
        const Wm4::Vector3<float> v = Wm4::Vector3<float>(X[0], X[1], X[2]) + ctr;
        const tVertexRecord vr(v, sampleAt(v));
        tSurfacePoint point;
        if (onSurface(vr.value, box)) {
            point.position = v;
        } else if (inside(vr.value) == sigma) {
            // The arc's records all have the sign opposite to vr, so each of them brackets a root;
            // the one with the smallest value is taken as the likely nearest to the surface.
            std::size_t b = j;
            for (std::size_t k = j; k != e; k = next(k))
                if (std::abs(R[k]->value) < std::abs(R[b]->value))
                    b = k;
            point = refineAlongSegment(vr, *R[b], mField, mOffset, mHalfExtent);
        } else {
            // Here vr lies on the arc's side, so the centre record supplies the other sign.
            point = refineAlongSegment(F, vr, mField, mOffset, mHalfExtent);
        }
        const Wm4::Vector3<float>* placed = placeVertex(point);
        for (std::size_t k = j; k != e; k = next(k)) {
            if (tEdgeMetaData* meta = mContext.edgeMetaData(R[k], &F)) {
                meta->vertex = placed;
                // The vertex stands for the F end of the edge. Edge keys put the smaller address
                // first, so comparing addresses tells whether F is that first record.
                meta->vertexOfFirst = &F < R[k];
            }
        }
        // The search resumes at e, which has sign sigma as lastBeforeChange needs, and the round
        // is complete when it comes back to the first arc.
        if (!lastBeforeChange(e, c) || c == c0)
            break;
    }
}

void tOctreeMesherProcessingFunctor::processLeaf(const T& node)
{
    flushEdgeSurfacePoints();
    mTimers[2].snapTime();
    // This is the address tetrahedrizeEdge used for the leaf's centre, and crossings are keyed by
    // address, so a copy of the record would find none.
    const tVertexRecord* L = node.node->getLeafData();
    if (!L) {
        mDurations[2] += double(mTimers[2].getElapsedMs());
        return;
    }
    const tCompactMetaNode self = node.self();
    tFaceSegmenter segmenter(self);
    oxProgressMonitorable progress;
    using Tr = tOctreeTraversal<tCompactMetaNode, tFaceSegmenter>;
    // The lower cell goes first along each axis, so the leaf is second against its low neighbour
    // and first against its high one.
    Tr::faceProcX(node.ngbs[0], self, segmenter, progress, 0.0f, 1.0f);
    Tr::faceProcX(self, node.ngbs[1], segmenter, progress, 0.0f, 1.0f);
    Tr::faceProcY(node.ngbs[2], self, segmenter, progress, 0.0f, 1.0f);
    Tr::faceProcY(self, node.ngbs[3], segmenter, progress, 0.0f, 1.0f);
    Tr::faceProcZ(node.ngbs[4], self, segmenter, progress, 0.0f, 1.0f);
    Tr::faceProcZ(self, node.ngbs[5], segmenter, progress, 0.0f, 1.0f);
    for (const tEdgeRun& run : kLeafEdges)
        runEdge(segmenter, node, run);

    const bool sigma = inside(L->value);
    const Wm4::Vector3<float> ctr = (node.boxMin + node.boxMax) * 0.5f;
    const oxBBox local = oxBBox::Make(node.boxMin - ctr, node.boxMax - ctr);

    std::map<const tVertexRecord*, unsigned> indexOf;
    std::vector<const tVertexRecord*> records;
    // Numbers records in the order they are met; the map, sorted by address, serves for lookup
    // only.
    auto indexFor = [&](const tVertexRecord* r) {
        auto [it, inserted] = indexOf.emplace(r, unsigned(records.size()));
        if (inserted)
            records.push_back(r);
        return it->second;
    };
    std::vector<std::pair<const tVertexRecord*, const tVertexRecord*>> crossings;
    std::vector<std::pair<unsigned, unsigned>> links;
    for (const tOctreeSegment& s : segmenter.segments()) {
        const tVertexRecord* ra = mContext.findRecord(s.first);
        const tVertexRecord* rb = mContext.findRecord(s.second);
        if (!ra || !rb)
            continue;
        // A segment with mixed signs registers its record O opposite to the centre and keeps the
        // crossing; one with both ends opposite joins them into the same piece; one with both ends
        // on the centre's side adds nothing.
        const bool sa = inside(ra->value), sb = inside(rb->value);
        if (sa != sb) {
            const tVertexRecord* O = sa != sigma ? ra : rb;
            const tVertexRecord* S = sa != sigma ? rb : ra;
            indexFor(O);
            crossings.emplace_back(O, S);
        } else if (sa != sigma) {
            const unsigned ia = indexFor(ra);
            const unsigned ib = indexFor(rb);
            links.emplace_back(ia, ib);
        }
    }
    if (records.empty()) {
        mDurations[2] += double(mTimers[2].getElapsedMs());
        return;
    }
    std::vector<unsigned> parent(records.size());
    for (unsigned i = 0; i < parent.size(); ++i)
        parent[i] = i;
    // With five records and links (1,3) and (4,3), 3 hangs under 1 and then 4 under 1, giving the
    // roots 0, 1, 2, 1, 1.
    for (const auto& [a, b] : links) {
        const unsigned ra = rootOf(parent, a), rb = rootOf(parent, b);
        if (ra < rb)
            parent[rb] = ra;
        else if (rb < ra)
            parent[ra] = rb;
    }
    // Maps a root to its piece number, -1 until the root is first met, so pieces are numbered
    // without gaps in order of their lowest record.
    std::vector<int> componentOfRoot(records.size(), -1);
    std::vector<unsigned> component(records.size());
    unsigned components = 0;
    for (unsigned i = 0; i < records.size(); ++i) {
        const unsigned r = rootOf(parent, i);
        if (componentOfRoot[r] < 0)
            componentOfRoot[r] = int(components++);
        component[i] = unsigned(componentOfRoot[r]);
    }
    std::vector<std::vector<std::pair<const tVertexRecord*, const tVertexRecord*>>> pairsOf(components);
    // Each crossing's first record was registered by indexFor, so this lookup never inserts a new
    // entry.
    for (const auto& pr : crossings)
        pairsOf[component[indexOf[pr.first]]].push_back(pr);
    std::vector<std::vector<const tVertexRecord*>> recordsOf(components);
    // In the order the boundary walk met them, not by address, so that the
    // plane sums, and with them the vertices, repeat from run to run.
    for (unsigned i = 0; i < records.size(); ++i)
        recordsOf[component[i]].push_back(records[i]);

    const tVector4<float> mask{0.0f, 0.0f, 0.0f, 1.0f};
    const tVector4<float> x0{0.0f, 0.0f, 0.0f, 0.0f};
    for (unsigned k = 0; k < components; ++k) {
        if (recordsOf[k].empty())
            continue;
        tPlaneQuadric<float> q;
        auto addPlane = [&](const tEdgeMetaData* meta) {
            if (meta)
                accumulatePlaneQuadric(meta->position - ctr, meta->gradient, meta->potential, q, 1.0f);
        };
        // Crossings on the leaf's boundary come first, then those on the edges from the piece's
        // records to the centre.
        for (const auto& [O, S] : pairsOf[k])
            addPlane(mContext.edgeMetaData(O, S));
        for (const tVertexRecord* O : recordsOf[k])
            addPlane(mContext.edgeMetaData(O, L));
        tVector4<float> X;
        computeCellVertex(q, mask, x0, local, 0.01f, X);
        const Wm4::Vector3<float> v = Wm4::Vector3<float>(X[0], X[1], X[2]) + ctr;
        const tVertexRecord vr(v, sampleAt(v));
        tSurfacePoint point;
        if (onSurface(vr.value, local)) {
            point.position = v;
        } else if (inside(vr.value) == sigma) {
            // The vertex has the centre's sign, so the segment must end at a record of the piece.
            // The one whose crossing towards the centre lies nearest to v is chosen; the first
            // record stands in if none has a crossing point.
            const tVertexRecord* N = recordsOf[k].front();
            float best = std::numeric_limits<float>::infinity();
            for (const tVertexRecord* O : recordsOf[k]) {
                if (const tEdgeMetaData* meta = mContext.edgeMetaData(O, L)) {
                    const float d = (meta->position - v).SquaredLength();
                    if (d < best) {
                        best = d;
                        N = O;
                    }
                }
            }
            point = refineAlongSegment(vr, *N, mField, mOffset, mHalfExtent);
        } else {
            // The vertex is on the piece's side, so the segment starts at the leaf's centre, which
            // has the other sign.
            point = refineAlongSegment(*L, vr, mField, mOffset, mHalfExtent);
        }
        const Wm4::Vector3<float>* placed = placeVertex(point);
        for (const tVertexRecord* O : recordsOf[k]) {
            if (tEdgeMetaData* meta = mContext.edgeMetaData(O, L)) {
                // The edges from the centre to this piece now share one vertex, while other pieces
                // in the leaf get their own, so separate sheets are not joined here.
                meta->vertex = placed;
                meta->vertexOfFirst = L < O;
            }
        }
    }
    mDurations[2] += double(mTimers[2].getElapsedMs());
}

} // namespace ox
