/*
 * Moves the vertices of a mesh to fit one target point per triangle, in two ways. With normals,
 * each vertex is solved on its own as the least-squares meeting point of the planes of its
 * triangles. Without normals, the vertices are solved together in one sparse system that draws the
 * centroid of each triangle to its point. Both check input sizes and corner indices before they
 * write a position.
 */
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/solvers/oxSparseCholeskySolver.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Working in double keeps the squares of very small or very large float components from
// underflowing or overflowing.
Vec3 normalisedOrZero(const Vec3& v)
{
    const double length = std::sqrt(double(v.X()) * v.X() + double(v.Y()) * v.Y() + double(v.Z()) * v.Z());
    if (length == 0.0 || 1.0 / length > std::numeric_limits<double>::max())
        return Vec3(0.0f, 0.0f, 0.0f);
    return v * float(1.0 / length);
}

// Every corner names a vertex of the buffer.
bool cornersInRange(const oxTriMesh& mesh, int triangles, int vertices)
{
    for (int t = 0; t < triangles; ++t)
        for (uint32_t v : detail::corners(mesh, t))
            if (v >= uint32_t(vertices))
                return false;
    return true;
}

} // namespace

bool oxMeshProcessing::DualProjection(oxTriMesh& mesh, const std::vector<Vec3>& points,
                                      const std::vector<Vec3>& normals)
{
    if (detail::refusesMeshInput(mesh, "Dual projection onto planes"))
        return false;
    const int triangles = detail::triangleCount(mesh);
    const int vertices = detail::vertexCount(mesh);
    if (points.size() < size_t(triangles) || normals.size() < size_t(triangles) ||
        !cornersInRange(mesh, triangles, vertices))
        return false;
    std::vector<Vec3> mean(size_t(vertices), Vec3(0.0f, 0.0f, 0.0f));
    std::vector<unsigned> count(size_t(vertices), 0);
    std::vector<Wm4::Matrix3<float>> quadric(size_t(vertices), Wm4::Matrix3<float>(true));
    std::vector<Vec3> rhs(size_t(vertices), Vec3(0.0f, 0.0f, 0.0f));
    for (int t = 0; t < triangles; ++t)
        for (uint32_t v : detail::corners(mesh, t)) {
            mean[v] += points[size_t(t)];
            ++count[v];
        }
    for (int v = 0; v < vertices; ++v)
        if (count[size_t(v)] > 0)
            mean[size_t(v)] *= 1.0f / float(count[size_t(v)]);
    // A second loop, because the planes are measured from the finished means. The solved offset is
    // then zero for a mean that already lies on its planes.
    for (int t = 0; t < triangles; ++t) {
        const Vec3& n = normals[size_t(t)];
        const Vec3& p = points[size_t(t)];
        for (uint32_t v : detail::corners(mesh, t)) {
            quadric[v] += Wm4::Matrix3<float>(n, n);
            rhs[v] += n * n.Dot(p - mean[v]);
        }
    }
    oxVertexBuffer& buffer = *mesh.getVertexBuffer();
    for (int v = 0; v < vertices; ++v) {
        // No triangle gives no mean to start from.
        if (count[size_t(v)] == 0)
            continue;
        Wm4::Eigen<float> eigen(quadric[size_t(v)]);
        eigen.EigenStuff3();
        std::pair<float, Vec3> pairs[3];
        for (int j = 0; j < 3; ++j) {
            Vec3 vector;
            eigen.GetEigenvector(j, vector);
            pairs[j] = {eigen.GetEigenvalue(j), normalisedOrZero(vector)};
        }
        auto order = [&](int a, int b) {
            if (std::abs(pairs[a].first) > std::abs(pairs[b].first))
                std::swap(pairs[a], pairs[b]);
        };
        // Three exchanges sort by absolute value, smallest first: 5, -3, 1 becomes -3, 5, 1, then
        // -3, 1, 5, then 1, -3, 5.
        order(0, 1);
        order(1, 2);
        order(0, 1);
        const auto& [lambdaMax, eMax] = pairs[2];
        // Zero normals constrain nothing: the vertex keeps its place.
        if (lambdaMax == 0.0f || !std::isfinite(lambdaMax))
            continue;
        const Vec3& r = rhs[size_t(v)];
        Vec3 d = eMax * (r.Dot(eMax) / lambdaMax);
        // Along directions with a weak eigenvalue the vertex stays at the mean, as dividing by it
        // could throw the vertex far across a nearly flat area. With eigenvalues 4, 0.01 and 0 the
        // threshold is 0.4, and just the first axis counts.
        const float threshold = 0.1f * std::abs(lambdaMax);
        for (int j : {1, 0})
            if (std::abs(pairs[j].first) > threshold)
                d += pairs[j].second * (r.Dot(pairs[j].second) / pairs[j].first);
        // With the three axes as normals and points (1, 0.5, 0.5), (0.5, 1, 0.5) and (0.5, 0.5,
        // 1), the mean is 2/3 on each axis, the eigenvalues are 1 and d is 1/3 on each axis, which
        // gives the corner (1, 1, 1).
        buffer.Position3(v) = mean[size_t(v)] + d;
    }
    return true;
}

bool oxMeshProcessing::DualProjection(oxTriMesh& mesh, const std::vector<Vec3>& points)
{
    if (detail::refusesMeshInput(mesh, "Dual projection onto centroids"))
        return false;
    const int triangles = detail::triangleCount(mesh);
    const int vertices = detail::vertexCount(mesh);
    if (points.size() < size_t(triangles) || !cornersInRange(mesh, triangles, vertices))
        return false;
    const unsigned unknowns = 3u * unsigned(vertices);
    oxMatrixInterface<oxMatrixVectors<float>::tSparseVectorMap> matrix(unknowns, unknowns);
    std::vector<float> rhs(unknowns, 0.0f);
    for (int t = 0; t < triangles; ++t) {
        const auto corners = detail::corners(mesh, t);
        for (unsigned i = 0; i < 3; ++i) {
            // The squared distance from (a + b + c) / 3 to the point is least when 2 * (a + b + c)
            // = 6 * point, and each corner's row receives this equation. The axes do not mix, so i
            // is the same in row and column.
            for (uint32_t x : corners)
                for (uint32_t y : corners)
                    matrix.mRowVectors[3 * x + i][3 * y + i] += 2.0f;
            const float target = 6.0f * points[size_t(t)][int(i)];
            for (uint32_t x : corners)
                rhs[3 * x + i] += target;
        }
    }
    std::cout << "matrix built" << std::endl;
    oxSparseCholeskySolver<float> solver(unknowns);
    bool solved = false;
    if (solver.factorize(matrix)) {
        std::cout << "init done, solving" << std::endl;
        // The solution replaces the right-hand side in rhs. Positions are written after success,
        // so a failed solve leaves the mesh as it was.
        solved = solver.solve(rhs.data());
        if (solved) {
            oxVertexBuffer& buffer = *mesh.getVertexBuffer();
            for (int v = 0; v < vertices; ++v)
                buffer.Position3(v) = Vec3(rhs[3 * size_t(v)], rhs[3 * size_t(v) + 1], rhs[3 * size_t(v) + 2]);
        }
    }
    std::cout << "done" << std::endl;
    return solved;
}

} // namespace ox
