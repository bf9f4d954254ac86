#pragma once

#include "rendering/occlusion/oxHBZ_AABB.h"
#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

// The box of one scene node. It holds a reference on its node: results of a
// test cycle are applied one frame late, and a node taken out of the scene
// in between must still be there to be recognised as gone.
class OX_RENDERING_API oxHBZ_AABB_Core : public oxHBZ_AABB {
public:
    // Node dirty bits after which the corners are taken again (world data,
    // world bound, light, and the occlusion bit).
    static constexpr uint32_t kMovedBits = 0x443;

    oxHBZ_AABB_Core() = default;
    oxHBZ_AABB_Core(const oxHBZ_AABB_Core&) = default;
    oxHBZ_AABB_Core& operator=(const oxHBZ_AABB_Core&) = default;
    ~oxHBZ_AABB_Core() override;

    // When the node carries one of kMovedBits, the corners become those of
    // its world bounding volume and the answer is true.
    bool hasMoved() override;
    // Takes the node and the corners of its world bound.
    void setNode(oxSpatial* node);
    // Drops the node (and the reference on it).
    void clearNode() { mNode = nullptr; }
    oxSpatial* getNode() const { return mNode.get(); }
    void updateCorners();

private:
    oxPointer<oxSpatial> mNode;
};

} // namespace ox
