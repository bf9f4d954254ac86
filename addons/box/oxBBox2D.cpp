#include "addons/box/oxBBox2D.h"

namespace ox {

bool oxBBox2D::intersectSegment(const Wm4::Vector2<float>& p0, const Wm4::Vector2<float>& p1) const
{
    float enter[2], exit[2];
    for (int i = 0; i < 2; ++i) {
        const float d = p1[i] - p0[i];
        // A segment parallel to the axis lines and between them (on a face
        // included, where the plane parameter would be 0 * infinity) is not
        // limited by them.
        if (d == 0.0f && mMin[i] <= p0[i] && p0[i] <= mMax[i]) {
            enter[i] = -kInf;
            exit[i] = kInf;
            continue;
        }
        const float inverse = 1.0f / d;
        const float ta = (mMin[i] - p0[i]) * inverse;
        const float tb = (mMax[i] - p0[i]) * inverse;
        enter[i] = ta < tb ? ta : tb;
        exit[i] = ta < tb ? tb : ta;
    }
    const float tEnter = upper(enter[1], enter[0]);
    const float tExit = lower(exit[1], exit[0]);
    return tExit >= tEnter && tEnter <= 1.0f && tExit >= 0.0f;
}

} // namespace ox
