#pragma once

#include "viewer/KydViewerApi.h"

#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

namespace kyd {

// The geometry of the cut-plane handles drawn over the 3D view.

// A handle square cut by at most five other planes and the near plane never
// has more corners than this.
constexpr int kHandleMaxCorners = 16;

// One Sutherland-Hodgman pass: keeps the part of the convex polygon where
// n.x + d > 0 (strictly), plane = (n, d). Writes at most count + 1 corners to
// out, which must not alias corners, and returns how many.
KYD_VIEWER_API int clipPolygonByPlane(const Wm4::Vector3<float>* corners, int count, const Wm4::Vector4<float>& plane,
                                      Wm4::Vector3<float>* out);

// The part of the line through origin along direction inside the axis-aligned
// box of the given centre and half sizes. False, ends untouched, when the
// line misses the box or only touches it.
KYD_VIEWER_API bool clipLineToBox(const Wm4::Vector2<float>& origin, const Wm4::Vector2<float>& direction,
                                  const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& halfSize,
                                  Wm4::Vector2<float>& end0, Wm4::Vector2<float>& end1);

} // namespace kyd
