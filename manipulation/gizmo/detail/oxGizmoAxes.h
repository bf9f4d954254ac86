#pragma once

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox::detail {

// Unit axis i of the gizmo's node space (0 X, 1 Y, 2 Z); the index is taken
// modulo 3, so axis + 1 and axis + 2 name the next axes cyclically.
const Wm4::Vector3<float>& gizmoAxis(uint32_t i);

} // namespace ox::detail
