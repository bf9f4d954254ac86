#pragma once

#include "meshlib/oxMeshLibApi.h"

#include "platform/wm4/Wm4Vector3.h"

#include <array>

namespace ox::detail {

inline constexpr unsigned kStencilSize = 252;

// The vertices of the frequency-5 geodesic icosahedron on the unit sphere,
// the 12 icosahedron vertices first: directions 11 to 14 degrees apart, each
// with its opposite.
OX_MESHLIB_API const std::array<Wm4::Vector3<float>, kStencilSize>& stencilDirections();

} // namespace ox::detail
