#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <vector>

namespace ox {

class oxGeometry;
class oxGizmoNode;

// What the three handle sets of a gizmo share: the enabled axes (bit 0 X,
// bit 1 Y, bit 2 Z; higher bits have no effect), a highlight colour and the
// node that owns them.
class OX_3DMANIPULATION_API oxGizmoNodeBase {
public:
    oxGizmoNodeBase() = default;
    oxGizmoNodeBase(const oxGizmoNodeBase&) = default;
    oxGizmoNodeBase& operator=(const oxGizmoNodeBase&) = default;
    virtual ~oxGizmoNodeBase();

    uint8_t getEnabledAxis() const { return mEnabledAxis; }
    void setEnabledAxis(uint8_t mask) { mEnabledAxis = mask; }
    const Wm4::ColorRGBA& getHighlightColor() const { return mHighlightColor; }
    void setHighlightColor(const Wm4::ColorRGBA& color) { mHighlightColor = color; }

protected:
    bool isAxisEnabled(uint32_t axis) const { return axis < 3 && (mEnabledAxis & (1u << axis)) != 0; }

    // Loads the vertices, then the indices, of each geometry into the
    // process-wide hardware renderer at once; false at the first failure,
    // true when all loaded or there is no renderer.
    static bool PrepareGeneratedPrimitives(const std::vector<oxPointer<oxGeometry>>& geometries);

    Wm4::ColorRGBA mHighlightColor{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t mEnabledAxis = 255;
    oxGizmoNode* mNode = nullptr;
};

} // namespace ox
