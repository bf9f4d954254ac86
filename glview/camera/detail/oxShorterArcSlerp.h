#pragma once

#include "platform/wm4/Wm4Quaternion.h"

namespace ox::detail {

// q and -q are the same rotation: negating the target when the two point
// apart makes the slerp take the shorter of the two arcs. Not renormalised.
inline Wm4::Quaternion<float> shorterArcSlerp(const Wm4::Quaternion<float>& from, Wm4::Quaternion<float> to, float t)
{
    if (from.Dot(to) < 0.0f)
        to = -to;
    Wm4::Quaternion<float> result;
    result.Slerp(t, from, to);
    return result;
}

} // namespace ox::detail
