/*
 * Turns a screen position and a pixel tolerance into eight planes and a depth measure for hit
 * tests. The constructor works in world space; carried moves the planes into a feature's space,
 * and pickWorldPoint tests one world point directly.
 */
#include "measure/features/detail/oxPickVolume.h"

#include "scenegraph/camera/oxCamera.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector4.h"

#include <limits>

namespace ox::detail {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Points are row vectors, multiplied from the left. A zero w is replaced by 1 to avoid dividing by
// zero.
Vec3 unproject(const Wm4::Matrix4<float>& inverseViewProjection, float x, float y, float z)
{
    const Wm4::Vector4<float> h = Wm4::Vector4<float>(x, y, z, 1.0f) * inverseViewProjection;
    const float w = h[3] != 0.0f ? h[3] : 1.0f;
    return Vec3(h[0] / w, h[1] / w, h[2] / w);
}

oxPickPlane carryPlane(const oxPickPlane& plane, const oxGenericTransformation<float>& M)
{
    // n . (L x + t) + d = (L^T n) . x + (n . t + d)
    oxPickPlane out;
    // Component i is the normal's dot product with the image of axis i, which multiplies by the
    // transposed linear part without forming it.
    for (int i = 0; i < 3; ++i) {
        Vec3 axis(0.0f, 0.0f, 0.0f);
        axis[i] = 1.0f;
        out.n[i] = plane.n.Dot(M.ApplyForward(axis, false));
    }
    out.d = plane.n.Dot(M.ApplyForward(Vec3(0.0f, 0.0f, 0.0f), true)) + plane.d;
    return out;
}

} // namespace

oxPickVolume::oxPickVolume(const oxCamera& camera, const Wm4::Vector2<float>& viewportSize,
                           const Wm4::Vector2<float>& screenPosition, float tolerance)
{
    // The diagonal corners use the tolerance times cos 45 degrees: 10 pixels give about 7.07.
    const float r = tolerance, d = tolerance * 0.70710677f;
    const float x = screenPosition[0], y = screenPosition[1];
    const float octagon[8][2] = {{x + r, y}, {x + d, y - d}, {x, y - r}, {x - d, y - d},
                                 {x - r, y}, {x - d, y + d}, {x, y + r}, {x + d, y + d}};
    const Wm4::Matrix4<float> inverse = camera.getViewProjection().Inverse();
    Vec3 nearPoints[8], farPoints[8];
    for (int i = 0; i < 8; ++i) {
        // Maps pixels to the range -1 to 1: with a width of 800, pixel 400 becomes 0.
        const float nx = 2.0f * octagon[i][0] / viewportSize[0] - 1.0f;
        const float ny = 2.0f * octagon[i][1] / viewportSize[1] - 1.0f;
        nearPoints[i] = unproject(inverse, nx, ny, -1.0f);
        farPoints[i] = unproject(inverse, nx, ny, 1.0f);
    }
    // The mean of the 16 corners lies inside the volume and serves to orient the planes.
    Vec3 inside(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 8; ++i)
        inside += (nearPoints[i] + farPoints[i]) * (1.0f / 16.0f);
    for (int i = 0; i < 8; ++i) {
        const Vec3& a = nearPoints[i];
        Vec3 n = (farPoints[i] - a).Cross(nearPoints[(i + 1) % 8] - a);
        n.Normalize();
        float offset = -n.Dot(a);
        // Flips planes that face outwards, so the result does not depend on the winding of the
        // octagon or the handedness of the projection.
        if (n.Dot(inside) + offset < 0.0f)
            n = -n, offset = -offset;
        mPlanes[i] = {n, offset};
    }
    mDepth.n = camera.GetDVector();
    mDepth.d = -mDepth.n.Dot(camera.GetLocation());
}

oxPickVolume oxPickVolume::carried(const oxGenericTransformation<float>& M) const
{
    oxPickVolume out;
    for (int i = 0; i < 8; ++i)
        out.mPlanes[i] = carryPlane(mPlanes[i], M);
    out.mDepth = carryPlane(mDepth, M);
    return out;
}

bool oxPickVolume::contains(const Vec3& p) const
{
    for (const oxPickPlane& plane : mPlanes) {
        // Written as a negated comparison so that a NaN distance counts as outside; points on a
        // plane are inside.
        if (!(plane.distance(p) >= 0.0f))
            return false;
    }
    return true;
}

bool pickWorldPoint(const oxCamera* camera, const Wm4::Vector2<float>& viewportSize,
                    const Wm4::Vector2<float>& screenPosition, float tolerance, const float* depth, const Vec3& point)
{
    if (!camera)
        return false;
    const oxPickVolume volume(*camera, viewportSize, screenPosition, tolerance);
    const float limit = depth ? *depth : std::numeric_limits<float>::infinity();
    return volume.contains(point) && volume.depth(point) < limit;
}

} // namespace ox::detail
