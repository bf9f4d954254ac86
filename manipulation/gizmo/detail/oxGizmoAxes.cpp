#include "manipulation/gizmo/detail/oxGizmoAxes.h"

namespace ox::detail {

const Wm4::Vector3<float>& gizmoAxis(uint32_t i)
{
    // Copied on first use: the unit vectors of another library may not be
    // built yet while this one's statics are.
    static const Wm4::Vector3<float> axes[3] = {Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                                                Wm4::Vector3<float>::UNIT_Z};
    return axes[i % 3];
}

} // namespace ox::detail
