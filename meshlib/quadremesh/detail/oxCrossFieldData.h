#pragma once

#include "meshlib/core/oxMeshProperties.h"
#include "meshlib/quadremesh/oxCrossField.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ox {

namespace detail {

constexpr float kCrossPi = 3.1415927f;
constexpr float kCrossHalfPi = 1.5707964f;
constexpr float kCrossTwoPi = 6.2831855f;
constexpr uint32_t kNoUnknown = 0x7FFFFFFFu;

// An edge with two distinct triangles; a triangle that uses one vertex pair
// twice leaves it with t0 == t1, which couples nothing.
inline bool isInteriorEdge(const tEdge& edge)
{
    return edge.t1 != tEdge::kNoTriangle && edge.t1 != edge.t0;
}

// A vertex's sum of quarter turns brought into [-2, 2]: a whole turn (4)
// leaves no trace around the vertex, a half turn (2 or -2) does.
inline float wrapQuarterTurnSum(float s)
{
    if (!std::isfinite(s))
        return 0.0f;
    while (s < -2.0f)
        s += 4.0f;
    while (s > 2.0f)
        s -= 4.0f;
    return s;
}

// For every triangle, the smallest triangle index of its connected part
// (triangles joined across interior edges).
inline std::vector<uint32_t> firstTriangleOfPart(const tEdgeProperty& table, uint32_t triangles)
{
    std::vector<uint32_t> part(triangles);
    for (uint32_t t = 0; t < triangles; ++t)
        part[t] = t;
    auto find = [&](uint32_t t) {
        while (part[t] != t) {
            part[t] = part[part[t]];
            t = part[t];
        }
        return t;
    };
    for (const tEdge& edge : table.edges) {
        if (!isInteriorEdge(edge))
            continue;
        const uint32_t p0 = find(edge.t0);
        const uint32_t p1 = find(edge.t1);
        // The smaller root stays: it is the smallest index of the merged part.
        if (p0 < p1)
            part[p1] = p0;
        else if (p1 < p0)
            part[p0] = p1;
    }
    for (uint32_t t = 0; t < triangles; ++t)
        part[t] = find(t);
    return part;
}

inline bool isSingularQuarterTurnSum(float wrapped)
{
    return std::fabs(std::floor(wrapped + 4.0f + 0.5f) - 4.0f) > 0.01f;
}

} // namespace detail

struct oxCrossField::tComputeData {
    struct tEdgeMatching {
        float transportAngle = 0.0f;
        uint32_t unknownIndex : 31;
        uint32_t isFeature : 1;
        tEdgeMatching() : unknownIndex(0), isFeature(0) {}
    };

    explicit tComputeData(const oxTriMesh* mesh) : properties(mesh) {}

    oxMeshProperties properties;
    uint32_t noEdges = 0;
    uint32_t noInteriorEdges = 0;
    std::vector<tEdgeMatching> matchings;
    std::vector<Wm4::Vector3<float>> positions;
    // The first triangle of every connected part without a curvature
    // constraint: its angle is held at 0, or the part's rotation would be
    // free and its systems singular.
    std::vector<bool> partRoots;
    // Working arrays of the cut graph.
    std::vector<bool> onCut;
    std::vector<float> vertexDistance;
    std::vector<uint32_t> previousVertex;
    std::vector<uint32_t> previousEdge;
};

} // namespace ox
