#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {
class oxTriangles;
}

namespace ox::detail {

// A box hierarchy over the triangles of one geometry in model space, so that
// a pick visits the few leaves its ray meets instead of every triangle. It
// holds boxes and triangle numbers only, no vertex data, so the buffers may
// be released and read back between picks. What it was built from is kept as
// a key: a tree whose key no longer matches its geometry is rebuilt, and the
// geometry drops its tree whenever its model data is recomputed.
class oxTriangleTree {
public:
    struct Key {
        const void* vertices = nullptr;
        const void* indices = nullptr;
        uint64_t vertexId = 0;
        uint64_t indexId = 0;
        int vertexCount = 0;
        int indexCount = 0;
        int indexType = 0;
        int triangleCount = 0;
        int stride = 0;
        bool operator==(const Key& other) const;
    };

    // The key of the geometry as it stands, positions read with this stride.
    static Key keyOf(const oxTriangles& geometry, int stride);
    // positions: the first position of the resident vertex data, stride bytes
    // apart. Triangles GetTriangle refuses or whose indices fall outside the
    // vertex buffer are left out: no pick can hit them.
    static std::unique_ptr<oxTriangleTree> build(const oxTriangles& geometry, const char* positions, int stride);

    const Key& key() const { return mKey; }
    size_t nodeCount() const { return mNodes.size(); }

    // A triangle as the tree found it: its number and its three vertices (as
    // GetTriangle gave them at the build, kept so that a pick reads no index
    // data).
    struct Entry {
        int32_t triangle;
        int32_t v[3];
    };

    // Calls visit(entry) for every triangle whose (slightly widened) box the
    // ray origin + t * direction meets for some t in [tLow, tHigh], and for
    // every triangle with a non-finite corner, which no box can place.
    // Triangles come in no particular order.
    template <class Visit>
    void forEachCandidate(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tLow,
                          float tHigh, Visit&& visit) const;

private:
    // An interior node's left child follows it; count 0 marks it interior,
    // first is then its right child. A leaf lists count triangles from first.
    struct Node {
        float lo[3];
        uint32_t first;
        float hi[3];
        uint32_t count;
    };

    bool meets(const Node& node, const float* origin, const float* inverse, const bool* still, float tLow,
               float tHigh) const;

    Key mKey;
    std::vector<Node> mNodes;
    std::vector<Entry> mTriangles;
    std::vector<Entry> mUnplaced;

    friend class oxTriangleTreeBuilder;
};

inline bool oxTriangleTree::meets(const Node& node, const float* origin, const float* inverse, const bool* still,
                                  float tLow, float tHigh) const
{
    float tNear = tLow, tFar = tHigh;
    for (int a = 0; a < 3; ++a) {
        if (still[a]) {
            if (origin[a] < node.lo[a] || origin[a] > node.hi[a])
                return false;
            continue;
        }
        float t1 = (node.lo[a] - origin[a]) * inverse[a];
        float t2 = (node.hi[a] - origin[a]) * inverse[a];
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = t1 > tNear ? t1 : tNear;
        tFar = t2 < tFar ? t2 : tFar;
    }
    // The triangle test rounds too: a hit it accepts may lie outside the
    // triangle by a few units in the last place of the distance travelled.
    return tNear <= tFar + 2e-4f * (std::fabs(tNear) + std::fabs(tFar));
}

template <class Visit>
void oxTriangleTree::forEachCandidate(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                                      float tLow, float tHigh, Visit&& visit) const
{
    for (const Entry& entry : mUnplaced)
        visit(entry);
    if (mNodes.empty())
        return;
    float o[3], inverse[3];
    bool still[3];
    for (int a = 0; a < 3; ++a) {
        o[a] = origin[a];
        still[a] = direction[a] == 0.0f;
        inverse[a] = still[a] ? 0.0f : 1.0f / direction[a];
    }
    // Median splits halve the triangles at each level, so no path is deeper
    // than 32 for an int count: one pending right child per level fits.
    uint32_t stack[64];
    int top = 0;
    uint32_t current = 0;
    for (;;) {
        const Node& node = mNodes[current];
        if (meets(node, o, inverse, still, tLow, tHigh)) {
            if (node.count == 0) {
                // Fetched while the left subtree is walked.
                __builtin_prefetch(&mNodes[node.first]);
                stack[top++] = node.first;
                current = current + 1;
                continue;
            }
            for (uint32_t i = 0; i < node.count; ++i)
                visit(mTriangles[node.first + i]);
        }
        if (top == 0)
            return;
        current = stack[--top];
    }
}

} // namespace ox::detail
