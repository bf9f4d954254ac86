/*
 * Walks an octree top down and hands a functor its cells, faces, edges and vertices as groups of
 * one, two, four or eight nodes. A cell leads to elements of all four kinds, a face to faces,
 * edges and a vertex, an edge to edges and a vertex. The functor's answers steer the descent, and
 * the traits open the nodes for each descriptor type. Progress moves through the range each
 * procedure is given.
 */
#pragma once

#include "meshlib/dualoctree/oxDualOctreeNode.h"

#include "system/oxProgressNotifier.h"

namespace ox {

// Receives the elements of the octree's dual structure. Each operation
// answers true to descend further, false when the element is done.
template <class T>
class tDefaultProcessingFunctor {
public:
    virtual ~tDefaultProcessingFunctor() = default;
    // Once no node passed in is open, the answer has to be false: splitting closed nodes yields
    // the same nodes again, so true would repeat the call without end.
    virtual bool processVoxel(const T& q) = 0;
    virtual bool processFaceX(const T& lo, const T& hi) = 0;
    virtual bool processFaceY(const T& lo, const T& hi) = 0;
    virtual bool processFaceZ(const T& lo, const T& hi) = 0;
    // Around an edge along axis a, with u, v the other two axes in x, y, z
    // order: (-u -v), (+u -v), (-u +v), (+u +v).
    virtual bool processEdgeX(const T& q0, const T& q1, const T& q2, const T& q3) = 0;
    virtual bool processEdgeY(const T& q0, const T& q1, const T& q2, const T& q3) = 0;
    virtual bool processEdgeZ(const T& q0, const T& q1, const T& q2, const T& q3) = 0;
    // Node i lies on the side of the vertex given by its bits (bit 0 x).
    virtual bool processVertex(const T (&q)[8]) = 0;
};

// How the traversal opens each kind of descriptor.
template <class T>
struct tTraversalTraits;

template <>
struct tTraversalTraits<const oxDualOctreeNode*> {
    // Null counts as closed. child makes no such test itself, so isOpen has to be asked first, as
    // split does.
    static bool isOpen(const oxDualOctreeNode* n) { return n && n->hasChildren(); }
    static const oxDualOctreeNode* child(const oxDualOctreeNode* n, unsigned c) { return &n->getChildNode(c); }
};

template <>
struct tTraversalTraits<tMetaNodeWithNgbs> {
    static bool isOpen(const tMetaNodeWithNgbs& n) { return n.node && n.node->hasChildren(); }
    static tMetaNodeWithNgbs child(const tMetaNodeWithNgbs& n, unsigned c)
    {
        return tMetaNodeWithNgbs::childMetaNodeWithNgbs(n, c);
    }
};

template <>
struct tTraversalTraits<tMetaNodeWithNgbs::tCompactMetaNode> {
    using T = tMetaNodeWithNgbs::tCompactMetaNode;
    static bool isOpen(const T& n) { return n.node && n.node->hasChildren(); }
    static T child(const T& n, unsigned c) { return T::compactChild(n, c); }
};

// The recursive cell, face, edge and vertex procedures of dual marching
// cubes: every leaf, every pair of leaves sharing a face, every four around an
// octree edge and every eight around an octree vertex, each once, at the
// level of its finest leaf. F is the concrete functor, so its operations are
// called without a virtual dispatch per element.
template <class T, class F>
class tOctreeTraversal {
    using Tr = tTraversalTraits<T>;

    // A closed node comes back unchanged for every child number, so a large leaf can fill several
    // places of a group while the smaller nodes beside it go on splitting.
    static T split(const T& q, unsigned c) { return Tr::isOpen(q) ? Tr::child(q, c) : q; }

    // Consecutive sub-ranges of [a, b], accumulated in float.
    struct tRange {
        float cur;
        float step;
        // Returns the start of the next slice; the caller adds step to get its end. Rounding may
        // leave the last end slightly off b.
        float next()
        {
            const float from = cur;
            cur += step;
            return from;
        }
    };

public:
    // Reports what lies between the eight children first, then enters the children. Bit 0 of a
    // child number is its x side, bit 1 its y side and bit 2 its z side.
    static void cellProc(const T& q, F& f, oxProgressMonitorable& p, float a, float b)
    {
        if (!f.processVoxel(q)) {
            // A finished branch jumps to the end of its range, so its whole share counts as done
            // however shallow it is.
            p.setProgressValue(b);
            return;
        }
        T c[8];
        for (unsigned i = 0; i < 8; ++i)
            c[i] = split(q, i);
        // The 27 slices are 1 vertex, 6 edges, 12 faces and 8 children; the divisor has to match
        // the number of calls below.
        tRange r{a, (b - a) / 27.0f};
        float s;
        s = r.next();
        vertexProc(c, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(c[0], c[2], c[4], c[6], f, p, s, s + r.step);
        s = r.next();
        edgeProcX(c[1], c[3], c[5], c[7], f, p, s, s + r.step);
        s = r.next();
        edgeProcY(c[0], c[1], c[4], c[5], f, p, s, s + r.step);
        s = r.next();
        edgeProcY(c[2], c[3], c[6], c[7], f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(c[0], c[1], c[2], c[3], f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(c[4], c[5], c[6], c[7], f, p, s, s + r.step);
        // The numbers in a pair differ only in the bit of the face's axis, lower side first: by 1
        // for x, 2 for y and 4 for z.
        static constexpr unsigned kFx[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
        static constexpr unsigned kFy[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
        static constexpr unsigned kFz[4][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& pr : kFx) {
            s = r.next();
            faceProcX(c[pr[0]], c[pr[1]], f, p, s, s + r.step);
        }
        for (const auto& pr : kFy) {
            s = r.next();
            faceProcY(c[pr[0]], c[pr[1]], f, p, s, s + r.step);
        }
        for (const auto& pr : kFz) {
            s = r.next();
            faceProcZ(c[pr[0]], c[pr[1]], f, p, s, s + r.step);
        }
        for (unsigned i = 0; i < 8; ++i) {
            s = r.next();
            cellProc(c[i], f, p, s, s + r.step);
        }
    }

    static void faceProcX(const T& l, const T& h, F& f, oxProgressMonitorable& p, float a, float b)
    {
        if (!f.processFaceX(l, h)) {
            p.setProgressValue(b);
            return;
        }
        // Only children touching the face take part: those of l with bit 0 set and those of h with
        // it clear. If l is a leaf, all four L are l itself, set against the smaller R.
        const T L1 = split(l, 1), L3 = split(l, 3), L5 = split(l, 5), L7 = split(l, 7);
        const T R0 = split(h, 0), R2 = split(h, 2), R4 = split(h, 4), R6 = split(h, 6);
        // One vertex at the face's centre, four edges meeting there and four quarter faces make 9
        // slices. No edge along x lies in this face.
        tRange r{a, (b - a) / 9.0f};
        float s = r.next();
        const T v[8] = {L1, R0, L3, R2, L5, R4, L7, R6};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(L1, R0, L5, R4, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(L3, R2, L7, R6, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(L1, R0, L3, R2, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(L5, R4, L7, R6, f, p, s, s + r.step);
        s = r.next();
        faceProcX(L1, R0, f, p, s, s + r.step);
        s = r.next();
        faceProcX(L3, R2, f, p, s, s + r.step);
        s = r.next();
        faceProcX(L5, R4, f, p, s, s + r.step);
        s = r.next();
        faceProcX(L7, R6, f, p, s, s + r.step);
    }

    static void faceProcY(const T& d, const T& u, F& f, oxProgressMonitorable& p, float a, float b)
    {
        if (!f.processFaceY(d, u)) {
            p.setProgressValue(b);
            return;
        }
        // Bit 1 separates the sides here, so d gives its upper children 2, 3, 6, 7 and u its lower
        // ones 0, 1, 4, 5.
        const T D2 = split(d, 2), D3 = split(d, 3), D6 = split(d, 6), D7 = split(d, 7);
        const T U0 = split(u, 0), U1 = split(u, 1), U4 = split(u, 4), U5 = split(u, 5);
        tRange r{a, (b - a) / 9.0f};
        float s = r.next();
        const T v[8] = {D2, D3, U0, U1, D6, D7, U4, U5};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        // Around an x edge y varies first, so D and U alternate; around the z edges below x varies
        // first, so both D come before both U.
        edgeProcX(D2, U0, D6, U4, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(D3, U1, D7, U5, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(D2, D3, U0, U1, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(D6, D7, U4, U5, f, p, s, s + r.step);
        s = r.next();
        faceProcY(D2, U0, f, p, s, s + r.step);
        s = r.next();
        faceProcY(D3, U1, f, p, s, s + r.step);
        s = r.next();
        faceProcY(D6, U4, f, p, s, s + r.step);
        s = r.next();
        faceProcY(D7, U5, f, p, s, s + r.step);
    }

    static void faceProcZ(const T& d, const T& u, F& f, oxProgressMonitorable& p, float a, float b)
    {
        if (!f.processFaceZ(d, u)) {
            p.setProgressValue(b);
            return;
        }
        // Bit 2 separates the sides, so d gives children 4 to 7 and u gives 0 to 3.
        const T D4 = split(d, 4), D5 = split(d, 5), D6 = split(d, 6), D7 = split(d, 7);
        const T U0 = split(u, 0), U1 = split(u, 1), U2 = split(u, 2), U3 = split(u, 3);
        tRange r{a, (b - a) / 9.0f};
        float s = r.next();
        const T v[8] = {D4, D5, D6, D7, U0, U1, U2, U3};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(D4, D6, U0, U2, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(D5, D7, U1, U3, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(D4, D5, U0, U1, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(D6, D7, U2, U3, f, p, s, s + r.step);
        s = r.next();
        faceProcZ(D4, U0, f, p, s, s + r.step);
        s = r.next();
        faceProcZ(D5, U1, f, p, s, s + r.step);
        s = r.next();
        faceProcZ(D6, U2, f, p, s, s + r.step);
        s = r.next();
        faceProcZ(D7, U3, f, p, s, s + r.step);
    }

    // Visits the edge's midpoint, then its lower half, then its upper half. tEdgeSegmenter needs
    // this order, in all three edge procedures, to build an unbroken chain.
    static void edgeProcX(const T& q0, const T& q1, const T& q2, const T& q3, F& f, oxProgressMonitorable& p, float a,
                          float b)
    {
        if (!f.processEdgeX(q0, q1, q2, q3)) {
            p.setProgressValue(b);
            return;
        }
        // Each node gives the two children diagonally opposite its own place: q0 at -y -z gives 6
        // and 7, which lie at +y +z, and q3 gives 0 and 1.
        const T a6 = split(q0, 6), a7 = split(q0, 7), b4 = split(q1, 4), b5 = split(q1, 5);
        const T c2 = split(q2, 2), c3 = split(q2, 3), d0 = split(q3, 0), d1 = split(q3, 1);
        tRange r{a, (b - a) / 3.0f};
        float s = r.next();
        const T v[8] = {a6, a7, b4, b5, c2, c3, d0, d1};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(a6, b4, c2, d0, f, p, s, s + r.step);
        s = r.next();
        edgeProcX(a7, b5, c3, d1, f, p, s, s + r.step);
    }

    static void edgeProcY(const T& q0, const T& q1, const T& q2, const T& q3, F& f, oxProgressMonitorable& p, float a,
                          float b)
    {
        if (!f.processEdgeY(q0, q1, q2, q3)) {
            p.setProgressValue(b);
            return;
        }
        // q0 lies at -x -z, so its children on the line have bits 0 and 2 set: 5 for the lower y
        // half and 7 for the upper.
        const T a5 = split(q0, 5), a7 = split(q0, 7), b4 = split(q1, 4), b6 = split(q1, 6);
        const T c1 = split(q2, 1), c3 = split(q2, 3), d0 = split(q3, 0), d2 = split(q3, 2);
        tRange r{a, (b - a) / 3.0f};
        float s = r.next();
        const T v[8] = {a5, b4, a7, b6, c1, d0, c3, d2};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(a5, b4, c1, d0, f, p, s, s + r.step);
        s = r.next();
        edgeProcY(a7, b6, c3, d2, f, p, s, s + r.step);
    }

    static void edgeProcZ(const T& q0, const T& q1, const T& q2, const T& q3, F& f, oxProgressMonitorable& p, float a,
                          float b)
    {
        if (!f.processEdgeZ(q0, q1, q2, q3)) {
            p.setProgressValue(b);
            return;
        }
        // q0 lies at -x -y and touches the line with children 3 and 7. As z is bit 2 of the vertex
        // slot, the lower half fills slots 0 to 3 and the upper half slots 4 to 7.
        const T a3 = split(q0, 3), a7 = split(q0, 7), b2 = split(q1, 2), b6 = split(q1, 6);
        const T c1 = split(q2, 1), c5 = split(q2, 5), d0 = split(q3, 0), d4 = split(q3, 4);
        tRange r{a, (b - a) / 3.0f};
        float s = r.next();
        const T v[8] = {a3, b2, c1, d0, a7, b6, c5, d4};
        vertexProc(v, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(a3, b2, c1, d0, f, p, s, s + r.step);
        s = r.next();
        edgeProcZ(a7, b6, c5, d4, f, p, s, s + r.step);
    }

    // A vertex stays a single point at every depth, so a loop follows it down instead of
    // recursion. The start of the range is unused, since progress moves once, at the end.
    static void vertexProc(const T (&q)[8], F& f, oxProgressMonitorable& p, float, float b)
    {
        T cur[8];
        for (unsigned i = 0; i < 8; ++i)
            cur[i] = q[i];
        while (f.processVertex(cur)) {
            // The child touching the vertex is opposite the node's slot: slot 0 needs child 7,
            // slot 5 needs child 2. Closed nodes stay as they are while the others descend.
            for (unsigned i = 0; i < 8; ++i)
                cur[i] = split(cur[i], 7u - i);
        }
        p.setProgressValue(b);
    }
};

// Counts the interior octree vertices, interior edges, interior faces and
// the leaves; nothing on the cube's boundary.
class OX_MESHLIB_API tComputeNoOctreeVertices final : public tDefaultProcessingFunctor<const oxDualOctreeNode*> {
public:
    using T = const oxDualOctreeNode*;
    // The counters are not reset between traversals, so reusing the object adds to them. A root
    // with eight leaf children gives 1 vertex, 6 edges, 12 faces and 8 voxels; a root that is a
    // leaf gives just 1 voxel.
    unsigned vertices = 0;
    unsigned edges = 0;
    unsigned faces = 0;
    unsigned voxels = 0;

    bool processVoxel(const T& q) override { return leafCounted(voxels, q); }
    bool processFaceX(const T& a, const T& b) override { return leafCounted(faces, a, b); }
    bool processFaceY(const T& a, const T& b) override { return leafCounted(faces, a, b); }
    bool processFaceZ(const T& a, const T& b) override { return leafCounted(faces, a, b); }
    bool processEdgeX(const T& a, const T& b, const T& c, const T& d) override
    {
        return leafCounted(edges, a, b, c, d);
    }
    bool processEdgeY(const T& a, const T& b, const T& c, const T& d) override
    {
        return leafCounted(edges, a, b, c, d);
    }
    bool processEdgeZ(const T& a, const T& b, const T& c, const T& d) override
    {
        return leafCounted(edges, a, b, c, d);
    }
    bool processVertex(const T (&q)[8]) override
    {
        for (const T& n : q)
            if (tTraversalTraits<T>::isOpen(n))
                return true;
        ++vertices;
        return false;
    }

private:
    // Takes one, two or four nodes, and one open node is enough to descend. A face between a leaf
    // and a node with eight leaf children is therefore counted as four small faces, not as one.
    template <class... N>
    static bool leafCounted(unsigned& counter, const N&... n)
    {
        if ((tTraversalTraits<T>::isOpen(n) || ...))
            return true;
        ++counter;
        return false;
    }
};

} // namespace ox
