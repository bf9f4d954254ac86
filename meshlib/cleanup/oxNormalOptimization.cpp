/*
 * Computes vertex normals by one global least-squares fit, and separately converts a mesh to
 * another vertex layout. The fit asks that the normals, interpolated linearly over the triangles,
 * match the flat face normals, with area as the weight. The three axes share one sparse system but
 * do not mix, and normals are written after the solve succeeds.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace ox {

bool oxMeshProcessing::OptimizeMeshNormals(oxTriMesh& mesh)
{
    if (detail::refusesMeshInput(mesh, "Normal optimisation"))
        return false;
    oxVertexBuffer* buffer = mesh.getVertexBuffer();
    const int triangles = detail::triangleCount(mesh);
    if (!buffer || buffer->GetAttributes().GetNormalChannels() < 3 || triangles == 0)
        return false;
    const int vertices = buffer->GetVertexQuantity();
    for (int t = 0; t < triangles; ++t)
        for (uint32_t v : detail::corners(mesh, t))
            if (v >= uint32_t(vertices))
                return false;

    // Twice the areas; a zero-area triangle has no normal and adds nothing,
    // so it must not set the scale either.
    std::vector<double> twiceArea(static_cast<size_t>(triangles));
    std::vector<Wm4::Vector3<double>> normal(static_cast<size_t>(triangles));
    double smallest = std::numeric_limits<double>::infinity();
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(mesh, t);
        const Wm4::Vector3<float> p0 = buffer->Position3(int(c[0]));
        const Wm4::Vector3<float> cross = (buffer->Position3(int(c[1])) - p0).Cross(buffer->Position3(int(c[2])) - p0);
        const double l =
            std::sqrt(double(cross.X()) * cross.X() + double(cross.Y()) * cross.Y() + double(cross.Z()) * cross.Z());
        twiceArea[size_t(t)] = l;
        if (l > 0.0 && std::isfinite(l)) {
            normal[size_t(t)] = Wm4::Vector3<double>(cross.X() / l, cross.Y() / l, cross.Z() / l);
            smallest = std::min(smallest, l);
        }
    }
    // Still infinite when no triangle has a usable area, which leaves nothing to scale by or to
    // fit.
    if (!std::isfinite(smallest))
        return false;

    const unsigned unknowns = 3u * unsigned(vertices);
    oxMatrixInterface<oxMatrixVectors<double>::tSparseVectorMap> matrix(unknowns, unknowns);
    std::vector<double> rhs(unknowns, 0.0);
    for (int t = 0; t < triangles; ++t) {
        const double l = twiceArea[size_t(t)];
        if (!(l > 0.0) || !std::isfinite(l))
            continue;
        // Areas are taken relative to the smallest, so double areas of 2 and 8 weigh 1 and 4. The
        // factor is the same on both sides of the system and cancels in the solution, while the
        // entries no longer depend on the units of the mesh.
        const double a = l / smallest;
        const auto c = detail::corners(mesh, t);
        for (unsigned k = 0; k < 3; ++k)
            for (uint32_t i : c) {
                // These are the integrals of products of the linear corner weights over the
                // triangle. A row adds up to a/6 + a/12 + a/12 = a/3, the weight on the right-hand
                // side, so equal face normals are reproduced at the vertices.
                for (uint32_t j : c)
                    matrix.mRowVectors[3 * i + k][3 * j + k] += (i == j ? a / 6.0 : a / 12.0);
                rhs[3 * i + k] += normal[size_t(t)][int(k)] * a / 3.0;
            }
    }
    std::cout << "matrix built" << std::endl;
    oxSparseCholeskySolver<double> solver(unknowns);
    bool solved = false;
    if (solver.factorize(matrix)) {
        std::cout << "init done, solving" << std::endl;
        // The solution comes back in rhs. It needs scaling to unit length, because a fit to
        // differing face normals does not keep the length.
        solved = solver.solve(rhs.data());
        if (solved)
            for (int v = 0; v < vertices; ++v)
                buffer->Normal3(v) = detail::unitOrZero(Wm4::Vector3<float>(
                    float(rhs[3 * size_t(v)]), float(rhs[3 * size_t(v) + 1]), float(rhs[3 * size_t(v) + 2])));
    }
    std::cout << "done" << std::endl;
    return solved;
}

void oxMeshProcessing::SetMeshVertexAttributes(oxTriMesh& mesh, const oxAttributes& attributes)
{
    oxVertexBuffer* old = mesh.getVertexBuffer();
    if (!old)
        return;
    if (old->GetAttributes().Matches(attributes, true, true, true, true, true, true, true, true, true, true, true, true,
                                     true, true, true, true))
        return;
    const int vertices = old->GetVertexQuantity();
    // Vertices keep their indices, so the index buffer still fits. A pointer taken earlier from
    // getVertexBuffer does not refer to the new buffer.
    oxPointer<oxVertexBuffer> converted = new oxVertexBuffer(attributes, vertices);
    for (int v = 0; v < vertices; ++v)
        oxMeshUtils::CopyVertexData(old, converted.get(), v, v);
    mesh.setVertexBuffer(converted.get());
}

} // namespace ox
