/*
 * Implements the octree's tagged nodes and the key arithmetic that the traversal relies on. Cell
 * bounds and middles become dyadic indices that do not depend on the level, so cells of different
 * size name a shared point by the same key. The descent functions derive a child's key, box and
 * node from its parent, and find the child's neighbours from the parent's neighbours alone,
 * without searching from the root.
 */
#include "meshlib/dualoctree/oxDualOctreeNode.h"

namespace ox {

// A leaf owns its record, which may still be null if only the mark was set. The children of an
// inner node are not released here.
oxDualOctreeNode::~oxDualOctreeNode()
{
    if (isLeaf())
        delete record();
}

// A node that is not a leaf is left unchanged, since its word holds the address of its children.
// For a leaf the old record is freed, so pointers obtained from getLeafData before the call become
// invalid.
void oxDualOctreeNode::setLeafCentroid(const Wm4::Vector3<float>& position, float value)
{
    if (!isLeaf())
        return;
    delete record();
    mWord = reinterpret_cast<std::uintptr_t>(new tLeafInternalData(position, value)) | kLeafBit;
}

// Reduces m / 2^L to lowest terms, so equal coordinates get equal indices at every level. For 6/8,
// v = 14 gives m = 6, top = 8 and shift = 2, hence 1 + 2 + 1 = 4; for 3/4, v = 7 gives shift = 1
// and again 1 + 2 + 1 = 4. Coordinate 0 has index 0, and index 1 is left free for coordinate 1.
unsigned dyadicIndex(unsigned v)
{
    if (v == 0)
        return 0;
    const unsigned L = unsigned(std::bit_width(v)) - 1u;
    const std::uint64_t top = std::uint64_t(1) << L;
    const std::uint64_t m = v - top;
    if (m == 0)
        return 0;
    // t = 2 (m & -m) is a power of two: the quotients are shifts.
    const int shift = std::countr_zero(m) + 1;
    return unsigned((m >> shift) + (top >> shift) + 1u);
}

// Inverse of dyadicIndex. Fractions with lowest denominator B occupy the indices B/2 + 1 to B, so
// rounding the index up to a power of two recovers B. Index 4 gives B = 4 and (8 - 4 - 1) / 4 =
// 3/4.
float dyadicPosition(unsigned index)
{
    if (index < 2)
        return float(index);
    const std::uint64_t B = std::bit_ceil(std::uint64_t(index));
    return float(double(2u * std::uint64_t(index) - B - 1u) / double(B));
}

unsigned tMetaNodeCommon::lowerIndex(unsigned x, unsigned level)
{
    return dyadicIndex(unsigned((std::uint64_t(1) << level) + x));
}

unsigned tMetaNodeCommon::upperIndex(unsigned x, unsigned level)
{
    const std::uint64_t size = std::uint64_t(1) << level;
    // The cube's upper bound needs its own case: at level 2 with x = 3 the sum below would be 8,
    // which dyadicIndex reads as m = 0 and would merge with the lower bound.
    if (x + 1u == size)
        return 1;
    return dyadicIndex(unsigned(size + x + 1u));
}

// The middle is the odd coordinate 2x + 1 one level down: level 1, x = 1 gives v = 7, index 4,
// position 3/4.
unsigned tMetaNodeCommon::middleIndex(unsigned x, unsigned level)
{
    return dyadicIndex(unsigned((std::uint64_t(1) << (level + 1u)) + 2u * std::uint64_t(x) + 1u));
}

// Point keys carry level 0 whatever the cell's level, which lets cells of different levels meet in
// one table entry.
tVertexKey tMetaNodeCommon::cornerKey(const tVertexKey& cell, unsigned c)
{
    const unsigned coords[3] = {cell.x, cell.y, cell.z};
    unsigned out[3];
    for (unsigned a = 0; a < 3; ++a)
        out[a] = (c >> a) & 1u ? upperIndex(coords[a], cell.level) : lowerIndex(coords[a], cell.level);
    return tVertexKey(out[0], out[1], out[2], 0);
}

tVertexKey tMetaNodeCommon::faceCentreKey(const tVertexKey& cell, unsigned f)
{
    const unsigned coords[3] = {cell.x, cell.y, cell.z};
    const unsigned axis = f / 2u;
    unsigned out[3];
    for (unsigned a = 0; a < 3; ++a) {
        if (a == axis)
            out[a] = f & 1u ? upperIndex(coords[a], cell.level) : lowerIndex(coords[a], cell.level);
        else
            out[a] = middleIndex(coords[a], cell.level);
    }
    return tVertexKey(out[0], out[1], out[2], 0);
}

tVertexKey tMetaNodeCommon::edgeMidpointKey(const tVertexKey& cell, unsigned e)
{
    const unsigned coords[3] = {cell.x, cell.y, cell.z};
    const unsigned axis = e / 4u;
    // u and v are the two remaining axes in ascending order. For e = 6 the axis is y, with x on
    // its lower and z on its upper side.
    const unsigned u = axis == 0 ? 1u : 0u;
    const unsigned v = axis == 2 ? 1u : 2u;
    unsigned out[3];
    out[axis] = middleIndex(coords[axis], cell.level);
    out[u] = e & 1u ? upperIndex(coords[u], cell.level) : lowerIndex(coords[u], cell.level);
    out[v] = e & 2u ? upperIndex(coords[v], cell.level) : lowerIndex(coords[v], cell.level);
    return tVertexKey(out[0], out[1], out[2], 0);
}

tMetaNodeCommon tMetaNodeCommon::childMetaNode(const tMetaNodeCommon& parent, unsigned c)
{
    tMetaNodeCommon child;
    child.key = childKey(parent.key, c);
    for (int a = 0; a < 3; ++a) {
        child.boxMin[a] = parent.boxMin[a] + float((c >> a) & 1u) * parent.halfSize[a];
        child.boxMax[a] = child.boxMin[a] + parent.halfSize[a];
        child.halfSize[a] = (child.boxMax[a] - child.boxMin[a]) * 0.5f;
    }
    // Below a leaf the child still gets a valid key and box, but a null node.
    child.node = parent.node && parent.node->hasChildren() ? &parent.node->getChildNode(c) : nullptr;
    return child;
}

tMetaNodeWithNgbs::tCompactMetaNode tMetaNodeWithNgbs::tCompactMetaNode::compactChild(const tCompactMetaNode& parent,
                                                                                      unsigned c)
{
    if (!parent.node || !parent.node->hasChildren())
        return tCompactMetaNode();
    return tCompactMetaNode(childKey(parent.key, c), &parent.node->getChildNode(c));
}

namespace {

// The order is the neighbour numbering itself: ngbs is indexed by it and neighbourIndex searches
// it.
constexpr int kNeighbourSteps[18][3] = {
    {-1, 0, 0}, {1, 0, 0},   {0, -1, 0}, {0, 1, 0},  {0, 0, -1}, {0, 0, 1},   {0, -1, -1}, {0, 1, -1}, {0, -1, 1},
    {0, 1, 1},  {-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1},  {-1, -1, 0}, {1, -1, 0},  {-1, 1, 0}, {1, 1, 0},
};

} // namespace

const int (&tMetaNodeWithNgbs::neighbourSteps(unsigned i))[3]
{
    return kNeighbourSteps[i];
}

int tMetaNodeWithNgbs::neighbourIndex(int sx, int sy, int sz)
{
    for (int i = 0; i < 18; ++i)
        if (kNeighbourSteps[i][0] == sx && kNeighbourSteps[i][1] == sy && kNeighbourSteps[i][2] == sz)
            return i;
    return -1;
}

// For each direction, flipping the child bits on the stepped axes gives the neighbour's child
// number; what remains is to find its parent. Take c = 1 and direction 17 (+x +y): the flipped
// number is 2, the x step leaves the parent and the y step does not, so the result is child 2 of
// the parent's +x neighbour.
tMetaNodeWithNgbs tMetaNodeWithNgbs::childMetaNodeWithNgbs(const tMetaNodeWithNgbs& parent, unsigned c)
{
    tMetaNodeWithNgbs child(childMetaNode(parent, c));
    for (unsigned i = 0; i < 18; ++i) {
        const int* steps = kNeighbourSteps[i];
        unsigned flipped = c;
        int leaving[3] = {0, 0, 0};
        int leavingCount = 0;
        for (unsigned a = 0; a < 3; ++a) {
            if (steps[a] == 0)
                continue;
            flipped ^= 1u << a;
            const bool upper = (c >> a) & 1u;
            // A step leaves the parent when it points to the side on which the child already lies.
            if ((steps[a] > 0) == upper) {
                leaving[a] = steps[a];
                ++leavingCount;
            }
        }
        const tCompactMetaNode* source = nullptr;
        // With no axis left behind, the neighbour is a sibling under the same parent.
        if (leavingCount == 0) {
            child.ngbs[i] = tCompactMetaNode::compactChild(parent.self(), flipped);
            continue;
        }
        // One axis left behind leads to a face neighbour of the parent, even for an edge
        // direction; two lead to the parent's neighbour in the same direction i.
        if (leavingCount == 1)
            source = &parent.ngbs[neighbourIndex(leaving[0], leaving[1], leaving[2])];
        else
            source = &parent.ngbs[i];
        child.ngbs[i] = tCompactMetaNode::compactChild(*source, flipped);
    }
    return child;
}

} // namespace ox
