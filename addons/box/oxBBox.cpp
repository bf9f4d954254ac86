#include "addons/box/oxBBox.h"

#include <cmath>

namespace ox {

bool oxBBox::overlapsPlane(const Wm4::Vector3<float>& n, float d) const
{
    Wm4::Vector3<float> nearCorner, farCorner;
    for (int i = 0; i < 3; ++i) {
        const bool positive = n[i] > 0.0f;
        nearCorner[i] = positive ? mMin[i] : mMax[i];
        farCorner[i] = positive ? mMax[i] : mMin[i];
    }
    const float nearValue = n.Dot(nearCorner) + d;
    const float farValue = n.Dot(farCorner) + d;
    return nearValue * farValue <= 0.0f;
}

bool oxBBox::overlapsSphere(const Wm4::Vector3<float>& c, float r2) const
{
    if (contains(c))
        return true;
    const Wm4::Vector3<float> q = projectOntoBBox(c);
    const Wm4::Vector3<float> diff = q - c;
    return r2 > diff.Dot(diff);
}

namespace {

// Whether the triangle's projection [lo, hi] onto an axis clears the box's
// projection [-radius, radius]; touching is no separation.
inline bool separated(float p0, float p1, float p2, float radius)
{
    const float lo = std::fmin(p0, std::fmin(p1, p2));
    const float hi = std::fmax(p0, std::fmax(p1, p2));
    return lo > radius || hi < -radius;
}

} // namespace

bool oxBBox::overlapsTriangle(const Wm4::Vector3<float>& t0, const Wm4::Vector3<float>& t1,
                              const Wm4::Vector3<float>& t2) const
{
    const Wm4::Vector3<float> center = getCenter();
    const float h[3] = {(mMax[0] - mMin[0]) * 0.5f, (mMax[1] - mMin[1]) * 0.5f, (mMax[2] - mMin[2]) * 0.5f};
    const Wm4::Vector3<float> v[3] = {t0 - center, t1 - center, t2 - center};
    const Wm4::Vector3<float> e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};

    // The nine axes a x e for the coordinate axes a: the projection of a point
    // p onto X x e is p.y * -e.z + p.z * e.y, and so on by cyclic shift.
    for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            Wm4::Vector3<float> axis;
            axis[a] = 0.0f;
            axis[b] = -e[k][c];
            axis[c] = e[k][b];
            const float radius = h[b] * std::fabs(axis[b]) + h[c] * std::fabs(axis[c]);
            if (separated(v[0].Dot(axis), v[1].Dot(axis), v[2].Dot(axis), radius))
                return false;
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (separated(v[0][a], v[1][a], v[2][a], h[a]))
            return false;
    }
    const Wm4::Vector3<float> edge0 = t1 - t0, edge2 = t0 - t2;
    const Wm4::Vector3<float> normal = edge0.Cross(edge2);
    return overlapsPlane(normal, -normal.Dot(t0));
}

bool oxBBox::intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float& tmin,
                          float& tmax) const
{
    for (int i = 0; i < 3; ++i) {
        const float t1 = (mMin[i] - origin[i]) / direction[i];
        const float t2 = (mMax[i] - origin[i]) / direction[i];
        // A ray parallel to the slab and inside it (faces included) is not
        // narrowed on this axis: on a face the division is 0 / 0.
        if (direction[i] == 0.0f && mMin[i] <= origin[i] && origin[i] <= mMax[i])
            continue;
        const float near = t1 < t2 ? t1 : t2;
        const float far = t1 < t2 ? t2 : t1;
        // NaN spreads into the bounds, so a NaN input never reads as a hit.
        tmin = (std::isnan(near) || near > tmin) ? near : tmin;
        tmax = (std::isnan(far) || far < tmax) ? far : tmax;
    }
    return tmin <= tmax;
}

float oxBBox::getMaxExtent(tAxis& axis) const
{
    const float dx = extentX(), dy = extentY(), dz = extentZ();
    if (dz > dy) {
        axis = dx > dz ? eAxisX : eAxisZ;
        return dx > dz ? dx : dz;
    }
    axis = dx > dy ? eAxisX : eAxisY;
    return dx > dy ? dx : dy;
}

float oxBBox::getMinExtent(tAxis& axis) const
{
    const float dx = extentX(), dy = extentY(), dz = extentZ();
    if (dy > dz) {
        axis = dz > dx ? eAxisX : eAxisZ;
        return dz > dx ? dx : dz;
    }
    axis = dy > dx ? eAxisX : eAxisY;
    return dy > dx ? dx : dy;
}

Wm4::Box3<float> oxBBox::convert() const
{
    return Wm4::Box3<float>(getCenter(), Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                            Wm4::Vector3<float>::UNIT_Z, extentX() * 0.5f, extentY() * 0.5f, extentZ() * 0.5f);
}

} // namespace ox
