#pragma once

#include "meshlib/dualoctree/oxOctreeKeys.h"
#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <bit>
#include <cstdint>

namespace ox {

// A node of the dual octree in one tagged word: bit 0 set marks a leaf whose
// word (without the bit) points to its record; bit 0 clear marks an inner node
// whose word points to its 8 children, allocated together (0 for a fresh node).
class OX_MESHLIB_API oxDualOctreeNode {
public:
    // A vertex record: a leaf's fitted vertex, or an entry of the vertex table.
    struct tLeafInternalData {
        Wm4::Vector3<float> position; // normalised octree coordinates
        float value = 0.0f;           // potential divided by the half extent

        tLeafInternalData() = default;
        tLeafInternalData(const Wm4::Vector3<float>& p, float v) : position(p), value(v) {}
    };

    oxDualOctreeNode() = default;
    ~oxDualOctreeNode();
    oxDualOctreeNode(const oxDualOctreeNode&) = delete;
    oxDualOctreeNode& operator=(const oxDualOctreeNode&) = delete;

    bool isLeaf() const { return (mWord & kLeafBit) != 0; }
    bool isNode() const { return (mWord & kLeafBit) == 0; }
    // An inner node with children (a fresh node has none).
    bool hasChildren() const { return isNode() && mWord != 0; }
    void setLeaf() { mWord |= kLeafBit; }
    void setNode() { mWord &= ~kLeafBit; }

    oxDualOctreeNode* getChildNodes() const { return isNode() ? reinterpret_cast<oxDualOctreeNode*>(mWord) : nullptr; }
    oxDualOctreeNode& getChildNode(unsigned index) { return getChildNodes()[index]; }
    const oxDualOctreeNode& getChildNode(unsigned index) const { return getChildNodes()[index]; }
    void setChildNodes(oxDualOctreeNode* children) { mWord = reinterpret_cast<std::uintptr_t>(children); }

    // On a node marked leaf: replaces its record.
    void setLeafCentroid(const Wm4::Vector3<float>& position, float value);
    const tLeafInternalData* getLeafData() const { return isLeaf() ? record() : nullptr; }
    tLeafInternalData* getLeafData() { return isLeaf() ? record() : nullptr; }
    Wm4::Vector3<float> getLeafCentroid() const { return record()->position; }
    float getLeafValue() const { return record()->value; }
    std::uintptr_t getWord() const { return mWord; }

private:
    static constexpr std::uintptr_t kLeafBit = 1;
    tLeafInternalData* record() const { return reinterpret_cast<tLeafInternalData*>(mWord & ~kLeafBit); }

    std::uintptr_t mWord = 0;
};

// The tag bit must be free in every address the word stores.
static_assert(alignof(oxDualOctreeNode::tLeafInternalData) >= 2);
static_assert(alignof(oxDualOctreeNode) >= 2);
static_assert(sizeof(oxDualOctreeNode::tLeafInternalData) == 16);

// The lowest bit of a float's pattern as a flag. The vertex table marks the
// records that the octree's build wrote this way, at the cost of one ulp.
inline bool floatFlag(float v)
{
    return (std::bit_cast<std::uint32_t>(v) & 1u) != 0;
}
inline float withFloatFlag(float v, bool flag)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    return std::bit_cast<float>(flag ? (bits | 1u) : (bits & ~1u));
}

// Dyadic index of the coordinate m / 2^L given as v = 2^L + m (0 <= m < 2^L).
OX_MESHLIB_API unsigned dyadicIndex(unsigned v);
// Position in [0, 1] of a dyadic index.
OX_MESHLIB_API float dyadicPosition(unsigned index);

// What the traversal carries per cell: its key, box in normalised
// coordinates, half size and node.
struct OX_MESHLIB_API tMetaNodeCommon {
    using tVertexKey = ::ox::tVertexKey;

    tVertexKey key;
    Wm4::Vector3<float> boxMin;
    Wm4::Vector3<float> boxMax;
    Wm4::Vector3<float> halfSize;
    oxDualOctreeNode* node = nullptr;

    tMetaNodeCommon() = default;
    tMetaNodeCommon(unsigned x, unsigned y, unsigned z, unsigned level, const Wm4::Vector3<float>& min,
                    const Wm4::Vector3<float>& max, oxDualOctreeNode* n)
        : key(x, y, z, level), boxMin(min), boxMax(max), halfSize((max - min) * 0.5f), node(n)
    {}
    static tMetaNodeCommon Root(oxDualOctreeNode* n)
    {
        return tMetaNodeCommon(0, 0, 0, 0, Wm4::Vector3<float>(-1, -1, -1), Wm4::Vector3<float>(1, 1, 1), n);
    }

    // Point keys of a cell key: corner c (upper side on the axes set in c),
    // face centre f (0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z), edge midpoint e
    // (0..3 along x at (y, z) sides (0,0), (1,0), (0,1), (1,1); 4..7 along y
    // at (x, z) sides; 8..11 along z at (x, y) sides).
    static tVertexKey cornerKey(const tVertexKey& cell, unsigned c);
    static tVertexKey faceCentreKey(const tVertexKey& cell, unsigned f);
    static tVertexKey edgeMidpointKey(const tVertexKey& cell, unsigned e);
    static tVertexKey childKey(const tVertexKey& cell, unsigned c)
    {
        return tVertexKey(2u * cell.x + (c & 1u), 2u * cell.y + ((c >> 1) & 1u), 2u * cell.z + ((c >> 2) & 1u),
                          cell.level + 1u);
    }
    // Dyadic indices of a cell's lower and upper bound on one axis.
    static unsigned lowerIndex(unsigned x, unsigned level);
    static unsigned upperIndex(unsigned x, unsigned level);
    static unsigned middleIndex(unsigned x, unsigned level);

    tVertexKey cornerKey(unsigned c) const { return cornerKey(key, c); }
    tVertexKey faceCentreKey(unsigned f) const { return faceCentreKey(key, f); }
    tVertexKey edgeMidpointKey(unsigned e) const { return edgeMidpointKey(key, e); }

    static tMetaNodeCommon childMetaNode(const tMetaNodeCommon& parent, unsigned c);
};

// A cell with its 18 same-level neighbours: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z,
// 5 +z, then across the edges 6 (-y -z), 7 (+y -z), 8 (-y +z), 9 (+y +z),
// 10 (-x -z), 11 (+x -z), 12 (-x +z), 13 (+x +z), 14 (-x -y), 15 (+x -y),
// 16 (-x +y), 17 (+x +y).
struct OX_MESHLIB_API tMetaNodeWithNgbs : tMetaNodeCommon {
    // A neighbour: a null node stands for no same-level cell there (outside
    // the cube, or inside a coarser leaf); its key is then 0.
    struct tCompactMetaNode {
        tVertexKey key;
        oxDualOctreeNode* node = nullptr;

        tCompactMetaNode() = default;
        tCompactMetaNode(const tVertexKey& k, oxDualOctreeNode* n) : key(k), node(n) {}
        static tCompactMetaNode compactChild(const tCompactMetaNode& parent, unsigned c);
    };

    tCompactMetaNode ngbs[18];

    tMetaNodeWithNgbs() = default;
    explicit tMetaNodeWithNgbs(const tMetaNodeCommon& common) : tMetaNodeCommon(common) {}
    tCompactMetaNode self() const { return tCompactMetaNode(key, node); }

    static tMetaNodeWithNgbs childMetaNodeWithNgbs(const tMetaNodeWithNgbs& parent, unsigned c);
    // The axis steps of neighbour i: per axis -1, 0 or +1.
    static const int (&neighbourSteps(unsigned i))[3];
    // The neighbour index of a set of one or two steps (-1 when none).
    static int neighbourIndex(int sx, int sy, int sz);
};

} // namespace ox
