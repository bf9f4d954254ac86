/*
 * Finds how far back the eye must stand, or how large an orthographic view must be, to show all
 * eight corners of a box. One pass over the corners gathers their reach along the camera's axes;
 * the perspective branch then returns a distance, the orthographic branch bounds grown to the
 * view's aspect ratio.
 */
#include "scenegraph/camera/oxCameraFraming.h"

#include "scenegraph/camera/oxCamera.h"

#include <algorithm>
#include <cmath>

namespace ox {

bool oxFrameBox(const oxCamera& camera, const Wm4::Box3<float>& box, float margin, oxCameraFraming& out)
{
    const float rMin = camera.GetRMin(), rMax = camera.GetRMax();
    const float uMin = camera.GetUMin(), uMax = camera.GetUMax();
    const float near = camera.GetDMin();
    // The half-view on the side nearer the axis: an off-centre frustum is
    // framed as the symmetric one it contains.
    const float halfWidth = std::min(-rMin, rMax);
    const float halfHeight = std::min(-uMin, uMax);
    // The negated tests also reject NaN bounds; a zero extent passes, so a flat box can be framed.
    if (!(halfWidth > 0.0f) || !(halfHeight > 0.0f) || box.Extent[0] < 0.0f || box.Extent[1] < 0.0f ||
        box.Extent[2] < 0.0f)
        return false;
    const float grow = 1.0f + std::max(margin, 0.0f);
    const Wm4::Vector3<float>& d = camera.GetDVector();
    const Wm4::Vector3<float>& u = camera.GetUVector();
    const Wm4::Vector3<float>& r = camera.GetRVector();

    float xMax = 0.0f, yMax = 0.0f, nearest = 0.0f, distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        Wm4::Vector3<float> offset = Wm4::Vector3<float>::ZERO;
        for (int axis = 0; axis < 3; ++axis)
            offset += box.Axis[axis] * (((corner >> axis) & 1) ? box.Extent[axis] : -box.Extent[axis]);
        const float x = std::fabs(offset.Dot(r)) * grow;
        const float y = std::fabs(offset.Dot(u)) * grow;
        // How much nearer the eye than the centre the corner lies.
        const float g = -offset.Dot(d);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
        nearest = std::max(nearest, g);
        // At depth distance - g the half-view is (distance - g) * halfWidth / near. With near 1,
        // halfWidth 0.5, x 2 and g 1 the distance is 5: depth 4, half-view 2.
        if (camera.isPerspective() && near > 0.0f)
            distance = std::max({distance, x * near / halfWidth + g, y * near / halfHeight + g});
    }

    if (camera.isPerspective()) {
        if (!(near > 0.0f))
            return false;
        out.distance = distance;
        out.halfWidth = halfWidth;
        out.halfHeight = halfHeight;
        return true;
    }
    const float aspect = halfWidth / halfHeight;
    float a = xMax, b = yMax;
    // Only one side grows: at aspect 2, 3 by 1 becomes 3 by 1.5, and 1 by 1 becomes 2 by 1.
    if (!(b > 0.0f) || a / b > aspect)
        b = a / aspect;
    else
        a = b * aspect;
    if (!(a > 0.0f) || !(b > 0.0f))
        return false;
    out.halfWidth = a;
    out.halfHeight = b;
    // Leaves the nearest corner at depth nearest + near.
    out.distance = 2.0f * nearest + near;
    return true;
}

} // namespace ox
