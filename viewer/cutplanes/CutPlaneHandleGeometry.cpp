/*
 * Clips a convex polygon against one plane in space and an infinite line against an axis-aligned
 * box in 2D, writing the results into storage that the caller supplies.
 */
#include "viewer/cutplanes/CutPlaneHandleGeometry.h"

#include "platform/wm4/Wm4IntrLine2Box2.h"

namespace kyd {

int clipPolygonByPlane(const Wm4::Vector3<float>* corners, int count, const Wm4::Vector4<float>& plane,
                       Wm4::Vector3<float>* out)
{
    if (count <= 0)
        return 0;
    const Wm4::Vector3<float> normal(plane[0], plane[1], plane[2]);
    int emitted = 0;
    Wm4::Vector3<float> previous = corners[count - 1];
    float previousValue = normal.Dot(previous) + plane[3];
    for (int i = 0; i < count; ++i) {
        const Wm4::Vector3<float>& current = corners[i];
        const float value = normal.Dot(current) + plane[3];
        // One value is above zero and the other is not, so the divisor is never zero. With
        // previousValue 3 and value -1 this gives (3 * current + previous) / 4, three quarters of
        // the way to current. A corner exactly on the plane counts as outside, yet comes out here
        // as the crossing when its neighbour is inside.
        if ((value > 0.0f) != (previousValue > 0.0f))
            out[emitted++] = (current * previousValue - previous * value) / (previousValue - value);
        if (value > 0.0f)
            out[emitted++] = current;
        previous = current;
        previousValue = value;
    }
    return emitted;
}

bool clipLineToBox(const Wm4::Vector2<float>& origin, const Wm4::Vector2<float>& direction,
                   const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& halfSize, Wm4::Vector2<float>& end0,
                   Wm4::Vector2<float>& end1)
{
    if (direction == Wm4::Vector2<float>::ZERO)
        return false;
    const Wm4::Box2<float> box(center, Wm4::Vector2<float>::UNIT_X, Wm4::Vector2<float>::UNIT_Y, halfSize[0],
                               halfSize[1]);
    Wm4::IntrLine2Box2<float> query(Wm4::Line2<float>(origin, direction), box);
    if (!query.Find() || query.GetQuantity() != 2)
        return false;
    end0 = query.GetPoint(0);
    end1 = query.GetPoint(1);
    return true;
}

} // namespace kyd
