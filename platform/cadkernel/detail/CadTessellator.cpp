#include "platform/cadkernel/detail/CadStore.h"

#include <StdPrs_ToolTriangulatedShape.hxx>
#include <TopLoc_Location.hxx>
#include <gp.hxx>
#include <gp_Vec.hxx>

#include <cmath>

namespace cadkernel {

CT_IO_ERROR Tessellate(Store& store, Object& face)
{
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangles = store.triangles(face, location);
    auto result = std::make_unique<FaceTessellation>();
    if (triangles.IsNull() || triangles->NbTriangles() == 0) {
        // A face the mesher could not cover has no triangles, which is no error.
        face.tessellation = std::move(result);
        store.copiedOut(face);
        return IO_OK;
    }
    StdPrs_ToolTriangulatedShape::ComputeNormals(face.face, triangles);
    const gp_Trsf& trsf = location.Transformation();
    const bool reversed = face.face.Orientation() == TopAbs_REVERSED;
    // A mirroring placement turns the winding over as a reversed face does.
    const bool flip = reversed != trsf.IsNegative();
    const bool doubles = store.parameters.positionType == CT_TESS_DOUBLE;
    const int nodes = triangles->NbNodes();
    (doubles ? result->positions64.reserve(3 * std::size_t(nodes)) : result->positions32.reserve(3 * std::size_t(nodes)));
    result->normals.reserve(3 * std::size_t(nodes));
    for (int i = 1; i <= nodes; ++i) {
        const gp_Pnt point = triangles->Node(i).Transformed(trsf);
        if (doubles)
            result->positions64.insert(result->positions64.end(), {point.X(), point.Y(), point.Z()});
        else
            result->positions32.insert(result->positions32.end(),
                                       {float(point.X()), float(point.Y()), float(point.Z())});
        // The surface's normal: a reversed face looks the other way. Corners
        // of no area, or of no finite place (a damaged file), give none: the
        // triangulation's gp_Dir would throw, so the stored vector is read.
        gp_Vec3f stored;
        triangles->Normal(i, stored);
        gp_Vec normal(stored.x(), stored.y(), stored.z());
        normal.Transform(trsf);
        const double length = normal.Magnitude();
        if (std::isfinite(length) && length > gp::Resolution())
            normal /= length;
        else
            normal = gp_Vec(0, 0, 1);
        if (reversed)
            normal.Reverse();
        result->normals.insert(result->normals.end(), {float(normal.X()), float(normal.Y()), float(normal.Z())});
    }
    result->indices.reserve(3 * std::size_t(triangles->NbTriangles()));
    for (int t = 1; t <= triangles->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangles->Triangle(t).Get(a, b, c);
        if (flip)
            std::swap(b, c);
        result->indices.insert(result->indices.end(), {uint32_t(a - 1), uint32_t(b - 1), uint32_t(c - 1)});
    }
    face.tessellation = std::move(result);
    store.copiedOut(face);
    return IO_OK;
}

} // namespace cadkernel
