#pragma once

#include "viewer/KydViewerApi.h"

namespace kyd {

class CameraData;

namespace detail {

// The vertical field of view of a view's perspective frustum, rounded to
// whole degrees as the spin box and the navigation show it.
KYD_VIEWER_API int wholeDegreeFieldOfView(const CameraData& camera);

} // namespace detail
} // namespace kyd
