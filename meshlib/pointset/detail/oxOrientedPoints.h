#pragma once

#include "meshlib/pointset/oxPointSetQuery.h"
#include "meshlib/pointset/detail/oxPointTraversal.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox::detail {

// Raw read access to a prepared query's points: positions, normals and
// radii of one strided record each. A set that is not prepared (no
// hierarchy, no normals or no radii) reads as empty, so that the fits never
// touch a channel that is not there.
struct oxOrientedPoints {
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* radii = nullptr;
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    const oxPointSetProcessing::oxMiniBVH* bvh = nullptr;

    explicit oxOrientedPoints(const oxPointSetQuery* query)
    {
        if (!query || !query->getVertices() || !query->getBVH())
            return;
        const oxVertexBuffer& buffer = *query->getVertices();
        const oxAttributes& layout = buffer.GetAttributes();
        if (buffer.GetVertexQuantity() <= 0 || buffer.GetVertexSizeByte() % int(sizeof(float)) != 0 ||
            layout.GetPositionChannels() < 3 || layout.GetNormalChannels() < 3)
            return;
        positions = buffer.PositionTuple(0);
        normals = buffer.NormalTuple(0);
        radii = buffer.PSizeTuple(0);
        if (!positions || !normals || !radii)
            return;
        stride = std::uint32_t(buffer.GetVertexSizeByte()) / sizeof(float);
        count = std::uint32_t(buffer.GetVertexQuantity());
        bvh = query->getBVH();
    }

    bool empty() const { return count == 0; }
    Wm4::Vector3<float> position(std::uint32_t i) const
    {
        const float* p = positions + std::size_t(i) * stride;
        return Wm4::Vector3<float>(p[0], p[1], p[2]);
    }
    Wm4::Vector3<float> normal(std::uint32_t i) const
    {
        const float* n = normals + std::size_t(i) * stride;
        return Wm4::Vector3<float>(n[0], n[1], n[2]);
    }
    float radius(std::uint32_t i) const { return radii[std::size_t(i) * stride]; }

    // Every point whose influence sphere holds x, with its squared distance.
    template <class Visit>
    void forEachNeighbour(const Wm4::Vector3<float>& x, Visit&& visit) const
    {
        if (empty())
            return;
        traversePointHierarchy(
            *bvh, [&](const oxBBox& box) { return box.strictlyContains(x); },
            [&](std::uint32_t i) {
                const Wm4::Vector3<float> d = position(i) - x;
                const float squared = d.SquaredLength();
                const float h = radius(i);
                if (h * h > squared)
                    visit(i, squared, h);
            });
    }
};

} // namespace ox::detail
