/*
 * Turns tetrahedra of vertex records into an indexed triangle list. Records come from the octree's
 * vertex table or are sampled on demand, and an edge between two records of differing sign gets a
 * number in the edge table, keyed by their addresses. Until finishVertices runs, the indices hold
 * these edge numbers; it then places a point for each edge, merges edges that share a vertex and
 * renumbers the indices. All tetrahedra must therefore be processed before it.
 */
#include "meshlib/dualoctree/oxOctreeMesher.h"

#include "meshlib/polygonize/oxSurfacePolygonizer.h"

#include <cmath>
#include <unordered_map>

namespace ox {

// Root search by Ridders' method on a segment whose ends differ in sign; negative is inside, and
// zero counts as outside. Positions and values are normalised, so samples are taken at offset + p
// * h and divided by h. It takes at most six rounds of two samples each.
tSurfacePoint refineAlongSegment(const tVertexRecord& a, const tVertexRecord& b,
                                 const oxDualOctree::oxPotentialFieldInterface& field,
                                 const Wm4::Vector3<float>& offset, float h)
{
    const bool aInside = a.value < 0.0f;
    Wm4::Vector3<float> inside = aInside ? a.position : b.position;
    Wm4::Vector3<float> outside = aInside ? b.position : a.position;
    float fIn = aInside ? a.value : b.value;
    float fOut = aInside ? b.value : a.value;
    tSurfacePoint result;
    for (int step = 0; step < 6; ++step) {
        const Wm4::Vector3<float> m = (inside + outside) * 0.5f;
        Wm4::Vector3<float> gm;
        const float f = field.samplePotentialAndGradient(offset + m * h, gm) / h;
        const float s = f * f - fOut * fIn;
        // With ends of opposite sign, s is at least f squared, so a tiny s means that the midpoint
        // is practically on the surface. The test also catches a negative s from ends of equal
        // sign, and so keeps the square root and the division below valid.
        if (s < 1e-10f) {
            result.position = m;
            result.gradient = gm;
            result.potential = f;
            return result;
        }
        // The factor has the sign of f and a size of at most 1 for a proper bracket, so p stays
        // inside the segment. With fIn = -1, fOut = 1 and f = 0.75, s is 1.5625 and p lies 0.6 of
        // the way from the midpoint to the inside end.
        const Wm4::Vector3<float> p = m + (inside - m) * (f / std::sqrt(s));
        Wm4::Vector3<float> gp;
        const float fp = field.samplePotentialAndGradient(offset + p * h, gp) / h;
        // The bracket keeps a sign change: when the midpoint and p lie on
        // opposite sides they become its ends. Moving one end only can leave
        // the root outside the bracket when the field bends along the
        // segment, and the search then stalls on an end.
        if ((f < 0.0f) != (fp < 0.0f)) {
            inside = fp < 0.0f ? p : m;
            fIn = fp < 0.0f ? fp : f;
            outside = fp < 0.0f ? m : p;
            fOut = fp < 0.0f ? f : fp;
        } else if (fp < 0.0f) {
            // Midpoint and p are on the same side here, and p is the one nearer to the opposite
            // end, so it alone replaces the end of its sign.
            inside = p;
            fIn = fp;
        } else {
            outside = p;
            fOut = fp;
        }
        result.position = p;
        result.gradient = gp;
        result.potential = fp;
    }
    return result;
}

// The octree and the field are kept by address and must outlive the context. The vertex table is
// the octree's own, so records sampled here are stored there.
tMesherContext::tMesherContext(const oxDualOctree& octree, const oxDualOctree::oxPotentialFieldInterface& field,
                               std::size_t edgeCount)
    : mOctree(&octree), mVertexTable(octree.getVertexTable()), mEdgeTable(edgeCount), mField(&field)
{}

// The metadata belongs to the edge table. finishVertices deletes and nulls it, so this loop frees
// only what is left when that did not run.
tMesherContext::~tMesherContext()
{
    for (auto it = mEdgeTable.begin(); it != mEdgeTable.end(); ++it) {
        delete it->value.second;
        it->value.second = nullptr;
    }
}

// Maps the key's dyadic indices from [0, 1] to [-1, 1], so index 2, the middle, becomes 0. A value
// the octree can supply is preferred to a new field sample. An existing record is overwritten in
// place: its address, and thus the edge keys made from it, stay valid while its value may change.
tVertexRecord* tMesherContext::exactSample(const tVertexKey& key)
{
    const unsigned idx[3] = {key.x, key.y, key.z};
    Wm4::Vector3<float> p;
    for (int a = 0; a < 3; ++a)
        p[a] = 2.0f * dyadicPosition(idx[a]) - 1.0f;
    const float h = mOctree->getHalfExtent();
    float value = 0.0f;
    if (!mOctree->sampledCornerValue(*mField, key, value)) {
        Wm4::Vector3<float> g;
        value = mField->samplePotentialAndGradient(mOctree->getOffset() + p * h, g) / h;
    }
    // The clear flag marks the record as sampled here, so that cornerRecord accepts it next time.
    p.Z() = withFloatFlag(p.Z(), false);
    return mVertexTable->set(key, tVertexRecord(p, value));
}

tVertexRecord* tMesherContext::findRecord(const tVertexKey& key) const
{
    if (!mVertexTable)
        return nullptr;
    auto it = mVertexTable->find(key);
    return it == mVertexTable->end() ? nullptr : &it.value();
}

// Accepts only a record without the flag; a missing or flagged one is sampled anew. vertexRecord,
// by contrast, takes whatever record is present.
tVertexRecord* tMesherContext::cornerRecord(const tVertexKey& key)
{
    tVertexRecord* r = findRecord(key);
    if (r && !floatFlag(r->position.Z()))
        return r;
    return exactSample(key);
}

tVertexRecord* tMesherContext::vertexRecord(const tVertexKey& key)
{
    tVertexRecord* r = findRecord(key);
    return r ? r : exactSample(key);
}

// Null means either that the edge is not in the table or that it has no metadata yet.
tEdgeMetaData* tMesherContext::edgeMetaData(const tVertexRecord* a, const tVertexRecord* b) const
{
    auto it = mEdgeTable.find(tEdgeKey(a, b));
    return it == mEdgeTable.end() ? nullptr : it.value().second;
}

void tMesherContext::polygoniseTetrahedron(const tVertexRecord* t0, const tVertexRecord* t1, const tVertexRecord* t2,
                                           const tVertexRecord* t3, bool swap)
{
    // Exchanging two corners mirrors the tetrahedron, which reverses the winding of its triangles.
    if (swap)
        std::swap(t2, t3);
    const tVertexRecord* t[4] = {t0, t1, t2, t3};
    static constexpr unsigned kEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
    int crossing[6];
    for (unsigned e = 0; e < 6; ++e) {
        const tVertexRecord* a = t[kEdges[e][0]];
        const tVertexRecord* b = t[kEdges[e][1]];
        // The configuration below names only edges whose ends differ in sign
        // now, so an edge without a sign change needs no lookup, even if an
        // earlier value of a resampled end once put it in the table.
        if ((a->value < 0.0f) == (b->value < 0.0f)) {
            crossing[e] = -1;
            continue;
        }
        const tEdgeKey key(a, b);
        auto it = mEdgeTable.find(key);
        if (it != mEdgeTable.end()) {
            crossing[e] = int(it.value().first);
        } else {
            // The element count before insertion is the new number, so edges are numbered from 0
            // without gaps. finishVertices relies on this when it sizes its arrays by the count.
            const unsigned number = mEdgeTable.getNoElements();
            mEdgeTable.set(key, {number, nullptr});
            crossing[e] = int(number);
        }
    }
    // Bit i is set when corner i is inside. With only t0 inside the configuration is 1, and the
    // crossed edges are 0, 2 and 3, so kEdges must keep the edge order that the polygon table
    // uses.
    unsigned config = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (t[i]->value < 0.0f)
            config |= 1u << i;
    unsigned count = 0;
    const unsigned* triangles = oxSurfacePolygonizer::GetTetrahedronPolygonConfiguration(config, count);
    for (unsigned k = 0; k < 3 * count; ++k)
        indices.push_back(crossing[triangles[k]]);
}

// Each edge gets its point in one of three ways: a root search when it has no metadata, a vertex
// shared with other edges, or the metadata's own position. Shared vertices are numbered from N
// upwards in the order the table walk meets them, so the table's bucket order affects the output
// numbering.
void tMesherContext::finishVertices(const oxDualOctree::oxPotentialFieldInterface& field,
                                    oxProgressNotifierInterface* notifier)
{
    const unsigned N = mEdgeTable.getNoElements();
    std::vector<Wm4::Vector3<float>> P(N);
    std::vector<int> mapped(N, -1);
    std::unordered_map<const Wm4::Vector3<float>*, unsigned> placed;
    std::vector<const Wm4::Vector3<float>*> placedOrder;
    const Wm4::Vector3<float> offset = mOctree->getOffset();
    const float h = mOctree->getHalfExtent();
    unsigned searches = 0;
    for (auto it = mEdgeTable.begin(); it != mEdgeTable.end(); ++it) {
        const unsigned i = it.value().first;
        tEdgeMetaData* meta = it.value().second;
        if (!meta) {
            // The key holds the addresses of the two records, so these must still be alive and in
            // place.
            const auto* a = reinterpret_cast<const tVertexRecord*>(std::uintptr_t(it.key().first));
            const auto* b = reinterpret_cast<const tVertexRecord*>(std::uintptr_t(it.key().second));
            P[i] = refineAlongSegment(*a, *b, field, offset, h).position;
            ++searches;
            if (notifier && N > 1)
                notifier->setCurrentStepProgress(double(float(searches) / float(N - 1)));
        } else if (meta->vertex) {
            auto [slot, inserted] = placed.emplace(meta->vertex, N + unsigned(placedOrder.size()));
            if (inserted)
                placedOrder.push_back(meta->vertex);
            mapped[i] = int(slot->second);
            P[i] = *meta->vertex;
        } else {
            P[i] = meta->position;
        }
        // The shared vertices are read again after this loop, so meta->vertex has to point to
        // storage that outlives the metadata.
        delete meta;
        it.value().second = nullptr;
    }
    for (const Wm4::Vector3<float>* v : placedOrder)
        P.push_back(*v);
    std::vector<unsigned> keep(P.size(), 1u);
    // An index of an edge with a shared vertex moves to that vertex's number, and the edge's own
    // point is marked for removal.
    for (int& e : indices) {
        if (e >= 0 && unsigned(e) < N && mapped[unsigned(e)] >= 0) {
            keep[unsigned(e)] = 0;
            e = mapped[unsigned(e)];
        }
    }
    output.clear();
    for (std::size_t i = 0; i < P.size(); ++i)
        if (keep[i])
            output.push_back(P[i]);
    // A running sum turns the flags into new numbers, so the output has to be collected first.
    // Flags 1, 0, 1, 1 become 1, 1, 2, 3, and old index 3 maps to 3 - 1 = 2.
    for (std::size_t i = 1; i < keep.size(); ++i)
        keep[i] += keep[i - 1];
    for (int& e : indices)
        e = int(keep[unsigned(e)]) - 1;
    // Edges merged into one shared vertex can leave a triangle with two equal corners; such
    // triangles have no area and are dropped.
    std::vector<int> kept;
    kept.reserve(indices.size());
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const int a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a == b || b == c || a == c)
            continue;
        kept.insert(kept.end(), {a, b, c});
    }
    indices.swap(kept);
}

} // namespace ox
