/*
 * Independent helpers for raw point data: normalising coordinates, estimating a radius per point
 * from its neighbours, and turning neighbour lists or an algebraic sphere into meshes for display
 * or further use. The first two work on plain float arrays whose strides count floats, not bytes.
 * The two mesh builders return a null pointer when their input cannot be used.
 */
#include "meshlib/pointset/oxPointSetProcessing.h"

#include "meshlib/core/detail/oxMeshAccess.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ox {

// Finds the bounding box, then moves its centre to the origin and divides by the largest half
// extent, so proportions are kept. Points spanning 2 to 6 in x, 0 to 2 in y and 0 in z give centre
// (4, 1, 0) and half extent 2; (6, 2, 0) becomes (1, 0.5, 0). Multiplying by the half extent and
// adding the centre undoes it.
void oxPointSetProcessing::CenterAndScale(float* points, std::uint32_t count, std::uint32_t stride, float* centre,
                                          float* halfExtent)
{
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float high[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* p = points + std::size_t(i) * stride;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    // Double precision keeps the sum and difference of two large floats from overflowing. With no
    // points the centre stays at zero and the half extent becomes 1.
    double c[3] = {0.0, 0.0, 0.0};
    double half = 0.0;
    if (count > 0) {
        for (int a = 0; a < 3; ++a) {
            c[a] = (double(low[a]) + double(high[a])) * 0.5;
            half = std::max(half, 0.5 * (double(high[a]) - double(low[a])));
        }
    }
    // Points that all coincide only move to the origin.
    if (!(half > 0.0) || !std::isfinite(1.0 / half))
        half = 1.0;
    const double inverse = 1.0 / half;
    for (int a = 0; a < 3; ++a)
        centre[a] = float(c[a]);
    *halfExtent = float(half);
    for (std::uint32_t i = 0; i < count; ++i) {
        float* p = points + std::size_t(i) * stride;
        for (int a = 0; a < 3; ++a)
            p[a] = float((double(p[a]) - c[a]) * inverse);
    }
}

void oxPointSetProcessing::ComputePointsRadii(std::uint32_t count, const float* points, std::uint32_t stride,
                                              float* radii, std::uint32_t radiusStride, const KNN& knn, float factor)
{
    static const float sqrtPi = std::sqrt(3.1415927f);
    // Results are collected first and written after the last point is read, so the output may
    // share an interleaved array with the points. A point without neighbours keeps radius 0.
    std::vector<float> computed(count, 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The lists begin with two entries per point, so a point beyond them is treated as having
        // no neighbours. The wider type keeps the doubled index from wrapping.
        const std::uint32_t n = 2 * std::size_t(i) + 1 < knn.lists.size() ? knn.count(i) : 0;
        if (n == 0)
            continue;
        const float* p = points + std::size_t(i) * stride;
        const std::uint32_t* neighbours = knn.begin(i);
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < n; ++k) {
            const float* q = points + std::size_t(neighbours[k]) * stride;
            const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            const float h = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
            // Averaging inverse cubes lets the nearest neighbours dominate. Half distances of 1
            // and 2 give a sum of 1.125 and a cube root of 2 / 1.125, about 1.21, where a plain
            // mean would give 1.5. The result is then scaled by factor and the root of pi.
            sum += 1.0f / (h * h * h);
        }
        // A neighbour at distance 0 makes the sum infinite and the radius 0.
        computed[i] = sqrtPi * factor * std::pow(float(n) / sum, 0.33333334f);
    }
    for (std::uint32_t i = 0; i < count; ++i)
        radii[std::size_t(i) * radiusStride] = computed[i];
}

// Draws each link from a point to a neighbour as a very thin triangle. Its third corner is a
// slightly shifted copy of the point, stored n places later: with 100 vertices, point 3 and
// neighbour 7 give the triangle (7, 3, 103).
oxPointer<oxTriMesh> oxPointSetProcessing::KNNToMesh(const KNN& knn, const oxVertexBuffer* vertices)
{
    if (vertices == nullptr || detail::refusesPointsInput(*vertices, "Neighbour mesh"))
        return oxPointer<oxTriMesh>();
    const int n = vertices->GetVertexQuantity();
    // The lists may cover fewer points than the buffer holds, or more; only points present in both
    // get triangles.
    const std::uint32_t listed = std::uint32_t(std::min<std::size_t>(std::size_t(n), knn.lists.size() / 2));
    auto* copies = new oxVertexBuffer(vertices->GetAttributes(), 2 * n);
    for (int i = 0; i < n; ++i) {
        (void)oxMeshUtils::CopyVertexData(vertices, copies, i, i);
        (void)oxMeshUtils::CopyVertexData(vertices, copies, i, n + i);
        Wm4::Vector3<float>& p = copies->Position3(n + i);
        for (int a = 0; a < 3; ++a)
            p[a] += 0.0001f;
    }
    // The index buffer has its size fixed when it is made, so the links are counted first. Both
    // loops must cover the same points, or the buffer would be overrun or left partly unset.
    std::size_t triangles = 0;
    for (std::uint32_t j = 0; j < listed; ++j)
        triangles += knn.count(j);
    auto* indices = new oxIndexBuffer(int(3 * triangles), oxIndexBuffer::IBT_32);
    int t = 0;
    for (std::uint32_t j = 0; j < listed; ++j) {
        const std::uint32_t* neighbours = knn.begin(j);
        for (std::uint32_t k = 0; k < knn.count(j); ++k) {
            (*indices)[t++] = int(neighbours[k]);
            (*indices)[t++] = int(j);
            (*indices)[t++] = n + int(j);
        }
    }
    return oxPointer<oxTriMesh>(new oxTriMesh(copies, indices, false, -2));
}

// Reads u as the sphere u0 + u1 x + u2 y + u3 z + u4 |x|^2 = 0 and completes the square. For (-3,
// -2, 0, 0, 1) the centre is (1, 0, 0) and the squared radius 1 + 3 = 4, so the radius is 2.
oxPointer<oxTriMesh> oxPointSetProcessing::MeshSphere(const double* u)
{
    // With u4 at zero the equation describes a plane, which has no centre to divide out.
    if (!(u[4] != 0.0))
        return oxPointer<oxTriMesh>();
    const double k = -0.5 / u[4];
    const float centre[3] = {float(k * u[1]), float(k * u[2]), float(k * u[3])};
    const float squared = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2] - float(u[0] / u[4]);
    // A negative value means no real point satisfies the equation. The negated comparison also
    // turns away not-a-number input.
    if (!(squared >= 0.0f) || !std::isfinite(squared))
        return oxPointer<oxTriMesh>();
    oxAttributes layout;
    layout.SetPositionChannels(3);
    oxGeometry* sphere = nullptr;
    {
        oxStandardMesh builder(layout, false, nullptr);
        sphere = builder.Sphere(10, 10, std::sqrt(squared));
    }
    oxPointer<oxTriMesh> mesh(sphere);
    oxVertexBuffer* vertices = sphere->getVertexBuffer();
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        Wm4::Vector3<float>& p = vertices->Position3(i);
        for (int a = 0; a < 3; ++a)
            p[a] += centre[a];
    }
    // The vertices were moved by hand, so the bound has to follow; a pure shift leaves its radius
    // unchanged.
    sphere->editModelBound().setCenter(Wm4::Vector3<float>(centre[0], centre[1], centre[2]));
    return mesh;
}

} // namespace ox
