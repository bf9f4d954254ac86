/*
 * Turns normalised mouse positions and world points into pixels, measures distances there, and
 * casts pick rays onto planes. The functions keep no state; a drag controller typically scales the
 * mouse, projects a handle and compares the distance with its tolerance, then uses the plane hit
 * to follow the drag.
 */
#include "manipulation/drag/detail/oxGizmoPicking.h"

#include "scenegraph/camera/oxCamera.h"

#include "platform/wm4/Wm4IntrLine3Plane3.h"
#include "platform/wm4/Wm4Math.h"

namespace ox::detail {

Vec2 mousePixel(const Vec2& p, int width, int height)
{
    return Vec2(p.X() * float(width), p.Y() * float(height));
}

Vec2 projectToPixels(const oxCamera& camera, const Wm4::Vector3<float>& point, int width, int height)
{
    const Wm4::Matrix4<float>& m = camera.getViewProjection();
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = point.X() * m(0, c) + point.Y() * m(1, c) + point.Z() * m(2, c) + m(3, c);
    // Dividing by w gives -1..1, which is mapped to the viewport: 0 on a width of 800 becomes
    // pixel 400.
    return Vec2((clip[0] / clip[3] + 1.0f) * 0.5f * float(width), (clip[1] / clip[3] + 1.0f) * 0.5f * float(height));
}

float distanceToSegment(const Vec2& m, const Vec2& a, const Vec2& b)
{
    Vec2 direction = b - a;
    const float length = direction.Length();
    // Written as a negation so that a NaN length also ends here, before the division.
    if (!(length > Wm4::Math<float>::ZERO_TOLERANCE))
        return (m - a).Length();
    direction /= length;
    const float along = (m - a).Dot(direction);
    if (along <= 0.0f)
        return (m - a).Length();
    if (along >= length)
        return (m - b).Length();
    return (m - (a + direction * along)).Length();
}

bool insideView(const Vec2& p)
{
    return p.X() >= 0.0f && p.X() <= 1.0f && p.Y() >= 0.0f && p.Y() <= 1.0f;
}

bool pickPlane(const oxCamera& camera, const Vec2& p, const Wm4::Vector3<float>& normal,
               const Wm4::Vector3<float>& point, Wm4::Vector3<float>& hit, Wm4::Vector3<float>* rayDirection)
{
    Wm4::Vector3<float> origin, direction;
    if (!camera.getPickRay(p.X(), p.Y(), origin, direction))
        return false;
    // The query takes an infinite line, hence the test on the sign of its parameter.
    Wm4::IntrLine3Plane3<float> query(Wm4::Line3<float>(origin, direction), Wm4::Plane3<float>(normal, point));
    if (!query.Find() || query.GetLineT() < 0.0f)
        return false;
    hit = origin + direction * query.GetLineT();
    if (rayDirection)
        *rayDirection = direction;
    return true;
}

} // namespace ox::detail
