#pragma once

#include "manipulation/gizmo/oxGizmoNodeBase.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxLine.h"

#include <array>
#include <cstdint>

namespace ox {

class oxCamera;
class oxGizmoNode;

namespace detail {

// One line pointer per axis (0 X, 1 Y, 2 Z).
using oxAxisLines = std::array<oxPointer<oxLine>, 3>;

// The translate arrows: a shaft from the origin to the unit point of each
// axis and a chevron at its tip that turns to face the viewer.
class oxGizmoNodeTranslate : public oxGizmoNodeBase {
public:
    // Builds the lines and attaches them to the node.
    explicit oxGizmoNodeTranslate(oxGizmoNode& node);
    ~oxGizmoNodeTranslate() override;

    void show(bool shown);
    // True when a colour changed.
    bool applyDefaultColors();
    bool highlight(uint32_t axis);
    void updateCameraFacing(const oxCamera& camera);

    oxAxisLines mShafts;
    oxAxisLines mArrowHeads;
};

// The rotation rings: a circle of radius 1 about each axis, drawn in the
// back-faced style (its far half faded) except while it is dragged.
class oxGizmoNodeRotate : public oxGizmoNodeBase {
public:
    explicit oxGizmoNodeRotate(oxGizmoNode& node);
    ~oxGizmoNodeRotate() override;

    void show(bool shown);
    bool applyDefaultColors();
    bool highlight(uint32_t axis);
    void setActiveState(uint32_t axis, bool active);

    oxAxisLines mRings;
};

// The scale handles: an axis line with a square at its end for each axis,
// a unit square with a cross at the end of the axis being dragged, and the
// uniform-scale triangles.
class oxGizmoNodeScale : public oxGizmoNodeBase {
public:
    explicit oxGizmoNodeScale(oxGizmoNode& node);
    ~oxGizmoNodeScale() override;

    void show(bool shown);
    bool applyDefaultColors();
    bool highlight(uint32_t axis);
    void setActiveState(uint32_t axis, bool active);

    oxAxisLines mAxisLines;
    oxAxisLines mPlaneSquares;
    oxAxisLines mEndSquares;
    oxPointer<oxLine> mTriangles;
};

struct oxGizmoParts {
    explicit oxGizmoParts(oxGizmoNode& node) : translate(node), rotate(node), scale(node) {}

    oxGizmoNodeTranslate translate;
    oxGizmoNodeRotate rotate;
    oxGizmoNodeScale scale;
};

} // namespace detail
} // namespace ox
