#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Box3.h"

namespace ox {

class oxCamera;

// Where a camera that keeps its axes and its field of view sees a whole box.
struct oxCameraFraming {
    // How far back from the box centre, along the view direction, the eye
    // goes. Orthographic: far enough that the box lies in front of the eye.
    float distance = 0.0f;
    // The view's half-width and half-height: an orthographic camera's new
    // bounds; a perspective camera's own bounds on its near plane.
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
};

// The margin every program leaves around what it frames: the box's outline
// fills at most 1 / 1.15 of the view along its tighter side.
inline constexpr float kFramingMargin = 0.15f;

// Fits every corner of `box` into the view of `camera` seen along the
// camera's own axes, leaving `margin` (the outline shrinks by 1 + margin)
// free along the tighter side of the view's aspect ratio. Perspective: the
// distance from the nearest corners that the field of view needs.
// Orthographic: bounds of the camera's aspect ratio around the outline.
// False, `out` untouched, for an empty box or a frustum without extent.
[[nodiscard]] OX_SCENEGRAPH_API bool oxFrameBox(const oxCamera& camera, const Wm4::Box3<float>& box, float margin,
                                                oxCameraFraming& out);

} // namespace ox
