#pragma once

#include "scenegraph/camera/oxCamera.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector3.h"
#include "platform/wm4/Wm4Vector4.h"

namespace ox::detail {

// View-projection of a depth-map camera in double precision and row-vector
// form (a point P maps to [P, 1] * viewProjection), with its inverse (zero
// when singular). Depth -1 is the near plane, +1 the far one.
struct oxDepthMapMatrices {
    Wm4::Matrix4<double> viewProjection;
    Wm4::Matrix4<double> inverse;
    Wm4::Vector3<double> eye;
};

inline oxDepthMapMatrices makeDepthMapMatrices(const oxCamera& camera, bool perspective)
{
    const Wm4::Vector3<float>& ef = camera.GetLocation();
    const Wm4::Vector3<float>& rf = camera.GetRVector();
    const Wm4::Vector3<float>& uf = camera.GetUVector();
    const Wm4::Vector3<float>& df = camera.GetDVector();
    const Wm4::Vector3<double> e(ef.X(), ef.Y(), ef.Z());
    const Wm4::Vector3<double> r(rf.X(), rf.Y(), rf.Z());
    const Wm4::Vector3<double> u(uf.X(), uf.Y(), uf.Z());
    const Wm4::Vector3<double> d(df.X(), df.Y(), df.Z());
    const Wm4::Matrix4<double> view(r.X(), u.X(), d.X(), 0.0, r.Y(), u.Y(), d.Y(), 0.0, r.Z(), u.Z(), d.Z(), 0.0,
                                    -r.Dot(e), -u.Dot(e), -d.Dot(e), 1.0);
    const double l = camera.GetRMin(), rr = camera.GetRMax();
    const double b = camera.GetUMin(), t = camera.GetUMax();
    const double n = camera.GetDMin(), f = camera.GetDMax();
    Wm4::Matrix4<double> projection;
    if (perspective)
        projection = Wm4::Matrix4<double>(2.0 * n / (rr - l), 0.0, 0.0, 0.0, 0.0, 2.0 * n / (t - b), 0.0, 0.0,
                                          -(rr + l) / (rr - l), -(t + b) / (t - b), (f + n) / (f - n), 1.0, 0.0, 0.0,
                                          -2.0 * f * n / (f - n), 0.0);
    else
        projection =
            Wm4::Matrix4<double>(2.0 / (rr - l), 0.0, 0.0, 0.0, 0.0, 2.0 / (t - b), 0.0, 0.0, 0.0, 0.0, 2.0 / (f - n),
                                 0.0, -(rr + l) / (rr - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0);
    oxDepthMapMatrices result;
    result.viewProjection = view * projection;
    result.inverse = result.viewProjection.Inverse();
    result.eye = e;
    return result;
}

// The point seen at normalised image coordinates (x, y) with depth value z.
inline Wm4::Vector3<double> unprojectDepth(const Wm4::Matrix4<double>& inverse, double x, double y, double z)
{
    const Wm4::Vector4<double> h = Wm4::Vector4<double>(x, y, z, 1.0) * inverse;
    return Wm4::Vector3<double>(h.X() / h.W(), h.Y() / h.W(), h.Z() / h.W());
}

// Normalised coordinates (X/W, Y/W, Z/W) of a point.
inline Wm4::Vector3<double> projectDepth(const Wm4::Matrix4<double>& viewProjection, const Wm4::Vector3<double>& p)
{
    const Wm4::Vector4<double> h = Wm4::Vector4<double>(p.X(), p.Y(), p.Z(), 1.0) * viewProjection;
    return Wm4::Vector3<double>(h.X() / h.W(), h.Y() / h.W(), h.Z() / h.W());
}

} // namespace ox::detail
