#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox::test {

// Volume of the convex hull of the points as Qhull computes it (libqhull_r),
// an outside reference for our own hulls; negative when Qhull fails.
double qhullVolume(const std::vector<Wm4::Vector3<double>>& points);

} // namespace ox::test
