/*
 * Checks which node tuples the octree traversal hands to its functor, how point keys are derived
 * from cells, and how a child cell finds its neighbours. For the traversal, random trees are
 * painted onto a 16^3 grid of leaf indices, and the interior faces, edges and vertices found by
 * scanning that grid are compared with what a recording functor and the counting functor report.
 * Elements are compared by node address, so a tree must stay alive and unchanged until the last
 * comparison. Tuples list their nodes from the low to the high side, with the lower axis varying
 * fastest.
 */
#include "meshlib/dualoctree/oxDualOctree.h"
#include "meshlib/dualoctree/oxOctreeTraversal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace ox {
namespace {

using NodePtrTR = const oxDualOctreeNode*;
using TraitsTR = tTraversalTraits<NodePtrTR>;

// Owns a tree of bare nodes for the traversal to walk.
struct TreeTR {
    // Held by value, with the arrays below it on the heap, so node addresses taken from a tree
    // hold only as long as the TreeTR does.
    oxDualOctreeNode root;
    ~TreeTR() { releaseOctreeChildren(root); }
    static void split(oxDualOctreeNode& n)
    {
        // The tree owns this array once it is set on the node; the destructor releases it starting
        // from the root.
        auto* children = new oxDualOctreeNode[8];
        for (int c = 0; c < 8; ++c)
            children[c].setLeaf();
        n.setChildNodes(children);
    }
};

// Records every element where all nodes are leaves, as the counting functor
// would count it.
struct CollectorTR final : tDefaultProcessingFunctor<NodePtrTR> {
    // Nodes are kept in argument order, and that order counts in the comparison. A leaf larger
    // than its neighbours can fill several places of one edge or vertex record.
    std::vector<std::vector<NodePtrTR>> faces, edges, vertices;
    template <class... N>
    static bool open(const N&... n)
    {
        // True asks the traversal to go further down, and one open node is enough for that. An
        // element between a leaf and a split node is thus recorded only once the split side has
        // reached its leaves too.
        return (TraitsTR::isOpen(n) || ...);
    }
    bool processVoxel(const NodePtrTR& q) override { return open(q); }
    bool processFaceX(const NodePtrTR& a, const NodePtrTR& b) override { return face(a, b); }
    bool processFaceY(const NodePtrTR& a, const NodePtrTR& b) override { return face(a, b); }
    bool processFaceZ(const NodePtrTR& a, const NodePtrTR& b) override { return face(a, b); }
    bool processEdgeX(const NodePtrTR& a, const NodePtrTR& b, const NodePtrTR& c, const NodePtrTR& d) override
    {
        return edge(a, b, c, d);
    }
    bool processEdgeY(const NodePtrTR& a, const NodePtrTR& b, const NodePtrTR& c, const NodePtrTR& d) override
    {
        return edge(a, b, c, d);
    }
    bool processEdgeZ(const NodePtrTR& a, const NodePtrTR& b, const NodePtrTR& c, const NodePtrTR& d) override
    {
        return edge(a, b, c, d);
    }
    bool processVertex(const NodePtrTR (&q)[8]) override
    {
        for (const auto& n : q)
            if (TraitsTR::isOpen(n))
                return true;
        vertices.push_back(std::vector<NodePtrTR>(q, q + 8));
        return false;
    }
    // The three axes share one list, since the pair of leaves already identifies the face.
    bool face(NodePtrTR a, NodePtrTR b)
    {
        if (open(a, b))
            return true;
        faces.push_back({a, b});
        return false;
    }
    bool edge(NodePtrTR a, NodePtrTR b, NodePtrTR c, NodePtrTR d)
    {
        if (open(a, b, c, d))
            return true;
        edges.push_back({a, b, c, d});
        return false;
    }
};

// The functor gathers its totals while the traversal runs, so they are read only after cellProc
// returns.
tComputeNoOctreeVertices countTR(const oxDualOctreeNode& root)
{
    tComputeNoOctreeVertices counter;
    oxProgressMonitorable progress;
    tOctreeTraversal<NodePtrTR, tComputeNoOctreeVertices>::cellProc(&root, counter, progress, 0.0f, 1.0f);
    return counter;
}

TEST(DualOctreeTraversal, ARootLeafAndARootSplitOnce)
{
    TreeTR leaf;
    leaf.root.setLeaf();
    const auto one = countTR(leaf.root);
    EXPECT_EQ(one.voxels, 1u);
    EXPECT_EQ(one.faces + one.edges + one.vertices, 0u);

    TreeTR split;
    TreeTR::split(split.root);
    const auto eight = countTR(split.root);
    // The eight children meet in one centre point. Two interior edges per axis end there, 3 * 2 =
    // 6, and along each axis four pairs of children touch, 3 * 4 = 12. Elements on the outside of
    // the cube do not count.
    EXPECT_EQ(eight.vertices, 1u);
    EXPECT_EQ(eight.edges, 6u);
    EXPECT_EQ(eight.faces, 12u);
    EXPECT_EQ(eight.voxels, 8u);
}

// A leaf in integer units of the finest grid.
struct LeafBoxTR {
    NodePtrTR node;
    // The leaf covers cells lo to lo + size - 1 on each axis, so its upper bound lies at grid
    // coordinate lo + size.
    int lo[3];
    int size;
};

void leavesOfTR(NodePtrTR n, int x, int y, int z, int size, std::vector<LeafBoxTR>& out)
{
    if (!TraitsTR::isOpen(n)) {
        out.push_back({n, {x, y, z}, size});
        return;
    }
    // The size must be a power of two no smaller than 2 to the tree's depth, or the halves would
    // stop tiling the cell. Bits 0, 1 and 2 of the child index choose the upper half in x, y and
    // z: child 5 of a cell of size 16 at the origin starts at (8, 0, 8).
    const int h = size / 2;
    for (unsigned c = 0; c < 8; ++c)
        leavesOfTR(&n->getChildNode(c), x + int(c & 1) * h, y + int((c >> 1) & 1) * h, z + int((c >> 2) & 1) * h, h,
                   out);
}

void randomSplitTR(oxDualOctreeNode& n, int depth, int maxDepth, std::mt19937& rng)
{
    // The chance of a split falls with depth, from 0.75 at the root to 0.45 at depth 3, which
    // mixes leaf sizes. At maxDepth the test ends before a number is drawn.
    if (depth >= maxDepth || std::uniform_real_distribution<float>(0, 1)(rng) > 0.75f - 0.1f * float(depth))
        return;
    TreeTR::split(n);
    for (unsigned c = 0; c < 8; ++c)
        randomSplitTR(n.getChildNode(c), depth + 1, maxDepth, rng);
}

template <class C>
std::multiset<std::vector<NodePtrTR>> asMultisetTR(const C& c)
{
    // Keeps repeated tuples, which a set would hide.
    return std::multiset<std::vector<NodePtrTR>>(c.begin(), c.end());
}

TEST(DualOctreeTraversal, EveryInteriorElementIsReportedOnceAtItsFinestLeaves)
{
    // The deepest possible leaf, at depth 4, has size 16 / 2^4 = 1, so every leaf bound falls on a
    // grid coordinate.
    constexpr int D = 4, G = 1 << D;
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        std::mt19937 rng(seed);
        TreeTR tree;
        randomSplitTR(tree.root, 0, D, rng);
        // A root that was not split has no interior elements to compare.
        if (!tree.root.hasChildren())
            continue;
        std::vector<LeafBoxTR> leaves;
        leavesOfTR(&tree.root, 0, 0, 0, G, leaves);
        // Maps each finest cell to the index of the leaf covering it, x varying fastest. The
        // leaves tile the cube, so every entry gets written.
        std::vector<int> cellLeaf(G * G * G);
        for (int l = 0; l < int(leaves.size()); ++l)
            for (int z = 0; z < leaves[l].size; ++z)
                for (int y = 0; y < leaves[l].size; ++y)
                    for (int x = 0; x < leaves[l].size; ++x)
                        cellLeaf[((leaves[l].lo[2] + z) * G + leaves[l].lo[1] + y) * G + leaves[l].lo[0] + x] = l;
        auto at = [&](int x, int y, int z) { return cellLeaf[(z * G + y) * G + x]; };
        // Whether grid coordinate p of axis a is on a bound of leaf l.
        auto onBound = [&](int l, int a, int p) {
            return p == leaves[l].lo[a] || p == leaves[l].lo[a] + leaves[l].size;
        };

        // Sets, because a coarse element is met once per finest cell along it: two neighbouring
        // leaves of size 4 share 16 cell faces but only one octree face.
        std::set<std::vector<NodePtrTR>> faces, edges, vertices;
        for (int a = 0; a < 3; ++a) {
            // The two other axes in ascending order: (y, z) for x, (x, z) for y and (x, y) for z.
            const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
            for (int z = 0; z < G; ++z)
                for (int y = 0; y < G; ++y)
                    for (int x = 0; x < G; ++x) {
                        int p[3] = {x, y, z};
                        // Face between cell p and the next along a.
                        if (p[a] + 1 < G) {
                            int q[3] = {x, y, z};
                            ++q[a];
                            const int la = at(p[0], p[1], p[2]), lb = at(q[0], q[1], q[2]);
                            // Equal indices mean that the cell face lies inside a single leaf.
                            if (la != lb)
                                faces.insert({leaves[la].node, leaves[lb].node});
                        }
                        // Edge along a through grid point p, with cells in the
                        // order (-u -v), (+u -v), (-u +v), (+u +v).
                        if (p[u] > 0 && p[v] > 0) {
                            int ls[4];
                            bool onEdge = false;
                            for (int k = 0; k < 4; ++k) {
                                int c[3] = {x, y, z};
                                c[u] += (k & 1) ? 0 : -1;
                                c[v] += (k & 2) ? 0 : -1;
                                ls[k] = at(c[0], c[1], c[2]);
                                // One leaf having the line as its own edge suffices, which needs a
                                // bound in both u and v. Where two leaves of size 8 share a face
                                // at x = 8, the line at x = 8, z = 4 is on their bound in x but
                                // not in z, so it is no edge of theirs.
                                onEdge = onEdge || (onBound(ls[k], u, p[u]) && onBound(ls[k], v, p[v]));
                            }
                            if (onEdge)
                                edges.insert(
                                    {leaves[ls[0]].node, leaves[ls[1]].node, leaves[ls[2]].node, leaves[ls[3]].node});
                        }
                    }
        }
        // Starting at 1 and ending before G leaves out the points on the cube's surface, which
        // lack some of the eight cells.
        for (int z = 1; z < G; ++z)
            for (int y = 1; y < G; ++y)
                for (int x = 1; x < G; ++x) {
                    std::vector<NodePtrTR> around(8);
                    bool corner = false;
                    for (int k = 0; k < 8; ++k) {
                        // A clear bit takes the cell below the point on that axis and a set bit
                        // the cell above, the same numbering as for children.
                        const int l = at(x - ((k & 1) ? 0 : 1), y - ((k & 2) ? 0 : 1), z - ((k & 4) ? 0 : 1));
                        around[std::size_t(k)] = leaves[l].node;
                        // All three coordinates must be bounds of the same leaf; bounds borrowed
                        // from different leaves do not make a corner.
                        corner = corner || (onBound(l, 0, x) && onBound(l, 1, y) && onBound(l, 2, z));
                    }
                    if (corner)
                        vertices.insert(around);
                }

        CollectorTR collector;
        oxProgressMonitorable progress;
        tOctreeTraversal<NodePtrTR, CollectorTR>::cellProc(&tree.root, collector, progress, 0.0f, 1.0f);
        const auto f = asMultisetTR(collector.faces), e = asMultisetTR(collector.edges),
                   v = asMultisetTR(collector.vertices);
        // Equal sizes rule out an element reported twice, and the set comparison after it rules
        // out missing or foreign ones. Neither check is enough alone.
        EXPECT_EQ(f.size(), faces.size()) << "seed " << seed;
        EXPECT_EQ(std::set<std::vector<NodePtrTR>>(f.begin(), f.end()), faces) << "seed " << seed;
        EXPECT_EQ(e.size(), edges.size()) << "seed " << seed;
        EXPECT_EQ(std::set<std::vector<NodePtrTR>>(e.begin(), e.end()), edges) << "seed " << seed;
        EXPECT_EQ(v.size(), vertices.size()) << "seed " << seed;
        EXPECT_EQ(std::set<std::vector<NodePtrTR>>(v.begin(), v.end()), vertices) << "seed " << seed;
        const auto counts = countTR(tree.root);
        EXPECT_EQ(counts.voxels, leaves.size());
        EXPECT_EQ(counts.faces, faces.size());
        EXPECT_EQ(counts.edges, edges.size());
        EXPECT_EQ(counts.vertices, vertices.size());
    }
}

TEST(DualOctreeTraversal, DyadicIndicesAndTheirInverse)
{
    // Level-tagged coordinates: 2^L + m stands for m / 2^L.
    EXPECT_EQ(dyadicIndex(1), 0u);     // 0
    EXPECT_EQ(dyadicIndex(2 + 1), 2u); // 1/2
    EXPECT_EQ(dyadicIndex(4 + 1), 3u); // 1/4
    EXPECT_EQ(dyadicIndex(4 + 3), 4u); // 3/4
    EXPECT_EQ(dyadicIndex(8 + 1), 5u); // 1/8
    EXPECT_EQ(dyadicIndex(8 + 7), 8u); // 7/8
    EXPECT_EQ(dyadicIndex(4 + 2), 2u); // 2/4 is 1/2 whatever the level
    EXPECT_FLOAT_EQ(dyadicPosition(0), 0.0f);
    EXPECT_FLOAT_EQ(dyadicPosition(1), 1.0f);
    // Covers even m as well, where the index belongs to a coarser level but the position must
    // still be m / 2^L.
    for (unsigned L = 1; L <= 12; ++L)
        for (unsigned m = 1; m < (1u << L); ++m)
            ASSERT_FLOAT_EQ(dyadicPosition(dyadicIndex((1u << L) + m)), float(m) / float(1u << L)) << L << " " << m;
    // The upper corner of the last cell of a level is 1; keys of one point
    // agree across levels.
    EXPECT_EQ(tMetaNodeCommon::cornerKey(tVertexKey(1, 0, 0, 1), 1).x, 1u);
    // Both are x = 1/2: the upper corner of cell 0 of 2, and of cell 1 of 4.
    EXPECT_EQ(tMetaNodeCommon::cornerKey(tVertexKey(0, 0, 0, 1), 1),
              tMetaNodeCommon::cornerKey(tVertexKey(1, 0, 0, 2), 1));
    // Face 1 is the upper x face, with its centre at (1, 1/2, 1/2).
    EXPECT_EQ(tMetaNodeCommon::faceCentreKey(tVertexKey(0, 0, 0, 0), 1),
              tMetaNodeCommon::cornerKey(tVertexKey(1, 0, 0, 1), 7));
    // Edge 3 runs along x at the upper y and z, so its midpoint is (1/4, 1/2, 1/2).
    EXPECT_EQ(tMetaNodeCommon::edgeMidpointKey(tVertexKey(0, 0, 0, 1), 3),
              tMetaNodeCommon::cornerKey(tVertexKey(0, 1, 1, 2), 7));
}

TEST(DualOctreeTraversal, ChildNeighboursComeFromSiblingsAndOpenNeighbours)
{
    TreeTR tree;
    TreeTR::split(tree.root);
    TreeTR::split(tree.root.getChildNode(0));
    TreeTR::split(tree.root.getChildNode(2)); // the +y neighbour of child 0
    const tMetaNodeWithNgbs root(tMetaNodeCommon::Root(&tree.root));
    const tMetaNodeWithNgbs c0 = tMetaNodeWithNgbs::childMetaNodeWithNgbs(root, 0);
    EXPECT_EQ(c0.ngbs[0].node, nullptr) << "outside the cube";
    EXPECT_EQ(c0.ngbs[1].node, &tree.root.getChildNode(1));
    EXPECT_EQ(c0.ngbs[1].key, tVertexKey(1, 0, 0, 1));

    // Child 1 of c0 lies on the upper x side; its +x neighbour, child 1 of
    // the root, is a leaf: no same-level cell there.
    const tMetaNodeWithNgbs c01 = tMetaNodeWithNgbs::childMetaNodeWithNgbs(c0, 1);
    EXPECT_EQ(c01.ngbs[1].node, nullptr);
    EXPECT_EQ(c01.ngbs[1].key, tVertexKey());
    EXPECT_EQ(c01.ngbs[0].node, &tree.root.getChildNode(0).getChildNode(0));
    EXPECT_EQ(c01.key, tVertexKey(1, 0, 0, 2));
    // Cell 1 of the 4 along x, in a cube from -1 to 1: -1 + 1 * 0.5 = -0.5.
    EXPECT_FLOAT_EQ(c01.boxMin.X(), -0.5f);
    EXPECT_FLOAT_EQ(c01.boxMax.X(), 0.0f);
    EXPECT_FLOAT_EQ(c01.halfSize.Y(), 0.25f);

    // Child 3 of c0 (upper x and y): +y leaves into the split cell 2, whose
    // child 1 is the neighbour; (+x +y) leaves through the leaf 3: none.
    const tMetaNodeWithNgbs c03 = tMetaNodeWithNgbs::childMetaNodeWithNgbs(c0, 3);
    EXPECT_EQ(c03.ngbs[3].node, &tree.root.getChildNode(2).getChildNode(1));
    // c03 is cell (1, 1, 0) of level 2, and one step in +y gives (1, 2, 0).
    EXPECT_EQ(c03.ngbs[3].key, tVertexKey(1, 2, 0, 2));
    EXPECT_EQ(c03.ngbs[17].node, nullptr);
    // (-x +y) stays inside x and leaves through y: child 0 of cell 2.
    EXPECT_EQ(c03.ngbs[16].node, &tree.root.getChildNode(2).getChildNode(0));
    // (+y +z) leaves through y only as well: child 5 of cell 2.
    EXPECT_EQ(c03.ngbs[9].node, &tree.root.getChildNode(2).getChildNode(5));
}

} // namespace
} // namespace ox
