#pragma once

#include "platform/wm4/Wm4Vector3.h"

namespace ox::detail {

// Exact signs of the two orientation determinants, whatever the rounding of
// the inputs' differences: a floating-point estimate decides when its error
// bound allows, otherwise the determinant is evaluated exactly in expansion
// arithmetic. Exactly coplanar or collinear input gives 0, never a sign
// chosen by rounding, so hulls of CAD points that lie on common planes stay
// consistent.

// Sign of ((b - a) x (c - a)) . (d - a): positive when d lies on the side the
// normal of the triangle (a, b, c) points to.
int hullOrient3d(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b, const Wm4::Vector3<double>& c,
                 const Wm4::Vector3<double>& d);

// Sign of (b - a) x (c - a) in the plane: positive when (a, b, c) turn
// counter-clockwise.
int hullOrient2d(double ax, double ay, double bx, double by, double cx, double cy);

} // namespace ox::detail
