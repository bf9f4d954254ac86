#pragma once

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxCamera;

namespace detail {

using Vec2 = Wm4::Vector2<float>;

// Picking compares distances in pixels, with the origin bottom-left.

// A mouse position normalised to 0..1 scaled to the viewport.
Vec2 mousePixel(const Vec2& p, int width, int height);
// A world point through the camera's view-projection, to pixels.
Vec2 projectToPixels(const oxCamera& camera, const Wm4::Vector3<float>& point, int width, int height);
// From m to the segment [a, b]; a segment shorter than the zero tolerance is its first end.
float distanceToSegment(const Vec2& m, const Vec2& a, const Vec2& b);
// Both coordinates in 0..1: the camera has a pick ray there.
bool insideView(const Vec2& p);
// Where the pick ray through p meets the plane (normal, through point) in
// front of the eye. False outside the view, for a ray parallel to the plane
// and for a crossing behind the eye: the line's hit there would throw the
// dragged objects behind the viewer.
bool pickPlane(const oxCamera& camera, const Vec2& p, const Wm4::Vector3<float>& normal,
               const Wm4::Vector3<float>& point, Wm4::Vector3<float>& hit, Wm4::Vector3<float>* rayDirection = nullptr);

} // namespace detail
} // namespace ox
