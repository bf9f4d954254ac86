/*
 * Turns groups of four closed nodes around octree edges into lists of segments between vertex
 * keys. Both segmenters answer true while one of the four nodes is open, which keeps the traversal
 * descending, and then split the same minimal edge at its midpoint. The face segmenter adds lines
 * from face centres, kept only if they pass the planes stored by its constructor. The edge
 * segmenter relies on edge pieces arriving from lower to upper end.
 */
#include "meshlib/dualoctree/oxOctreeSegmenters.h"

namespace ox {

namespace {

bool isOpen(const tCompactMetaNode& n)
{
    return n.node && n.node->hasChildren();
}

// The two axes other than a, in x, y, z order.
void otherAxes(unsigned a, unsigned& u, unsigned& v)
{
    u = a == 0 ? 1u : 0u;
    v = a == 2 ? 1u : 2u;
}

} // namespace

tMinimalEdge minimalEdge(unsigned axis, const tCompactMetaNode (&q)[4])
{
    unsigned f = 0;
    for (unsigned i = 1; i < 4; ++i)
        if (q[i].key.level > q[f].key.level)
            f = i;
    unsigned u, v;
    otherAxes(axis, u, v);
    // A node on the minus side touches the line with its upper side, hence the inversion. With
    // axis 0 and f = 1, su = 0 and sv = 1, so low = 4, the ends are corners 4 and 5, and the edge
    // number is 2.
    const unsigned su = 1u - (f & 1u), sv = 1u - ((f >> 1) & 1u);
    const unsigned low = (su << u) | (sv << v);
    tMinimalEdge e;
    e.A = tMetaNodeCommon::cornerKey(q[f].key, low);
    e.B = tMetaNodeCommon::cornerKey(q[f].key, low | (1u << axis));
    e.M = tMetaNodeCommon::edgeMidpointKey(q[f].key, axis * 4u + (su | (sv << 1)));
    return e;
}

tFaceSegmenter::tFaceSegmenter(const tCompactMetaNode& leaf)
{
    const unsigned coords[3] = {leaf.key.x, leaf.key.y, leaf.key.z};
    for (unsigned a = 0; a < 3; ++a) {
        mPlaneIndices[2 * a] = tMetaNodeCommon::lowerIndex(coords[a], leaf.key.level);
        mPlaneIndices[2 * a + 1] = tMetaNodeCommon::upperIndex(coords[a], leaf.key.level);
        mPlanes[2 * a] = dyadicPosition(mPlaneIndices[2 * a]);
        mPlanes[2 * a + 1] = dyadicPosition(mPlaneIndices[2 * a + 1]);
    }
}

bool tFaceSegmenter::anyOpen(const tCompactMetaNode& a, const tCompactMetaNode& b)
{
    return isOpen(a) || isOpen(b);
}

bool tFaceSegmenter::onBoundary(const tVertexKey& key) const
{
    const unsigned idx[3] = {key.x, key.y, key.z};
    float p[3];
    for (unsigned a = 0; a < 3; ++a)
        p[a] = dyadicPosition(idx[a]);
    // A point on an edge of the leaf matches a plane on two axes but fails the strict test both
    // times, so it is rejected.
    for (unsigned a = 0; a < 3; ++a) {
        if (idx[a] != mPlaneIndices[2 * a] && idx[a] != mPlaneIndices[2 * a + 1])
            continue;
        unsigned u, v;
        otherAxes(a, u, v);
        if (mPlanes[2 * u] < p[u] && p[u] < mPlanes[2 * u + 1] && mPlanes[2 * v] < p[v] && p[v] < mPlanes[2 * v + 1])
            return true;
    }
    return false;
}

bool tFaceSegmenter::processEdge(unsigned axis, const tCompactMetaNode& q0, const tCompactMetaNode& q1,
                                 const tCompactMetaNode& q2, const tCompactMetaNode& q3)
{
    const tCompactMetaNode q[4] = {q0, q1, q2, q3};
    for (const tCompactMetaNode& n : q)
        if (isOpen(n))
            return true;
    const tMinimalEdge e = minimalEdge(axis, q);
    mSegments.emplace_back(e.A, e.M);
    mSegments.emplace_back(e.M, e.B);
    unsigned u, v;
    otherAxes(axis, u, v);
    static constexpr unsigned kPairs[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
    // Which end of the minimal edge each pair's face centre joins, per axis.
    static constexpr bool kEndIsB[3][4] = {
        {true, false, true, false}, {true, false, false, true}, {false, true, false, true}};
    for (unsigned p = 0; p < 4; ++p) {
        const tCompactMetaNode& first = q[kPairs[p][0]];
        const tCompactMetaNode& second = q[kPairs[p][1]];
        // The same node on both sides means that no face separates the pair here.
        if (first.node == second.node)
            continue;
        const unsigned across = p < 2 ? u : v;
        // The finer node's face is the shared one; it is the upper face of first or the lower face
        // of second.
        const tVertexKey F = first.key.level > second.key.level
                                 ? tMetaNodeCommon::faceCentreKey(first.key, 2 * across + 1)
                                 : tMetaNodeCommon::faceCentreKey(second.key, 2 * across);
        if (!onBoundary(F))
            continue;
        // The choice of ends differs between the four edges around a face, so together they join
        // its centre to each corner once.
        mSegments.emplace_back(F, kEndIsB[axis][p] ? e.B : e.A);
        mSegments.emplace_back(F, e.M);
    }
    return false;
}

bool tEdgeSegmenter::processEdge(unsigned axis, const tCompactMetaNode& q0, const tCompactMetaNode& q1,
                                 const tCompactMetaNode& q2, const tCompactMetaNode& q3)
{
    const tCompactMetaNode q[4] = {q0, q1, q2, q3};
    for (const tCompactMetaNode& n : q)
        if (isOpen(n))
            return true;
    const tMinimalEdge e = minimalEdge(axis, q);
    if (direction) {
        mSegments.emplace_back(e.A, e.M);
        mSegments.emplace_back(e.M, e.B);
    } else {
        // Pieces arrive lower first, so pushing to the front reverses the chain: pieces 0-1 and
        // 1-2 end as 2-1.5, 1.5-1, 1-0.5, 0.5-0.
        mSegments.emplace_front(e.M, e.A);
        mSegments.emplace_front(e.B, e.M);
    }
    return false;
}

} // namespace ox
