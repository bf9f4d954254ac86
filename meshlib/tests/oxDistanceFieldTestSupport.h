/*
 * Gives tests single steps of a surface distance field and a triangle distance to compare results
 * with. The access class only forwards to a field that the caller has built, fixing some of the
 * arguments. exactDistance measures to the point that exactNearest returns, so both rest on the
 * same choice of region. boxMesh makes mesh data that plainMesh can turn into an oxTriMesh.
 */
#pragma once

// Shared by the distance-field tests: a door to the field's private steps, an
// exact nearest-point reference and small meshes.

#include "meshlib/distancefield/oxSurfacicDistanceField.h"
#include "meshlib/tests/oxMeshLibTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include <array>
#include <cmath>
#include <vector>

namespace ox {

class oxSurfacicDistanceFieldTestAccess {
public:
    static bool detectInnerTriangles(const oxSurfacicDistanceField& f, const oxTriMesh& mesh, std::vector<bool>& flags)
    {
        return f.detectInnerTriangles(mesh, 0.0f, flags);
    }
    // f is also passed to its own method, so no second field takes part.
    static void projectToSurface(const oxSurfacicDistanceField& f, oxTriMesh& mesh, bool quadricStep)
    {
        f.projectToSurface(mesh, f, 1, quadricStep, nullptr, 0);
    }
    static bool projectOnEdges(const oxSurfacicDistanceField& f, oxTriMesh& mesh) { return f.projectOnEdges(mesh); }
    static void computeUVMatrices(oxSurfacicDistanceField& f) { f.computeUVMatrices(); }
};

namespace dftest {

using Vec3 = Wm4::Vector3<float>;

// Exact nearest point of a triangle, in double, by the Voronoi regions of
// its corners and edges.
inline std::array<double, 3> exactNearest(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p)
{
    using D3 = std::array<double, 3>;
    // Widens before subtracting, so the difference of two close float coordinates is not rounded
    // to float.
    auto sub = [](const Vec3& x, const Vec3& y) {
        return D3{double(x.X()) - y.X(), double(x.Y()) - y.Y(), double(x.Z()) - y.Z()};
    };
    auto dot = [](const D3& x, const D3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto at = [&](double v, double w) {
        const D3 ab = sub(b, a), ac = sub(c, a);
        return D3{a.X() + v * ab[0] + w * ac[0], a.Y() + v * ab[1] + w * ac[1], a.Z() + v * ab[2] + w * ac[2]};
    };
    const D3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return at(0, 0);
    const D3 bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return at(1, 0);
    // Edge ab. With a=(0,0,0), b=(4,0,0), c=(0,4,0) and p=(1,-1,0), d1=4, d3=-12 and vc=-64, so
    // v=4/16 and the result is (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(d1 / (d1 - d3), 0);
    const D3 cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return at(0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(0, d2 / (d2 - d6));
    // Edge bc, with w running from b to c. In the same triangle p=(3,3,0) gives w=16/32, hence
    // (2,2,0).
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    // No corner or edge claimed p, so its projection lies inside; dividing by the sum turns va, vb
    // and vc into barycentric weights.
    const double denom = 1.0 / (va + vb + vc);
    return at(vb * denom, vc * denom);
}

inline double exactDistance(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p)
{
    const auto x = exactNearest(a, b, c, p);
    const double dx = x[0] - p.X(), dy = x[1] - p.Y(), dz = x[2] - p.Z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Positions only, 32-bit indices.
inline oxPointer<oxTriMesh> plainMesh(const test::MeshData& data)
{
    return test::makeGeometry<oxTriMesh>(data, false);
}

inline test::MeshData boxMesh(const Vec3& low, const Vec3& high)
{
    test::MeshData m;
    test::appendBox(m, low, high);
    return m;
}

} // namespace dftest
} // namespace ox
