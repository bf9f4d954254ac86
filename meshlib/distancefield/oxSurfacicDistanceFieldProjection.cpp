#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/distancefield/detail/oxBVHWalk.h"
#include "meshlib/distancefield/detail/oxNearestPoint.h"
#include "meshlib/distancefield/detail/oxStencil.h"
#include "meshlib/distancefield/oxPotentialFromDF.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ox {

namespace {

constexpr float kThird = 1.0f / 3.0f;

struct VertexSystem {
    Wm4::Vector3<float> sum = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    unsigned count = 0;
    std::array<float, 9> matrix{};
    Wm4::Vector3<float> rhs = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
};

// The stencil around a surface point p lies within radius of it, so every
// sample lies within radius of the surface, and its nearest triangle within
// twice the radius of p: those few triangles, gathered once, answer all the
// samples exactly, with no walk per batch. Same results as the batched
// distance: potentials, unit gradients away from the surface, and each
// sample's nearest triangle.
void stencilPotentials(const oxSurfacicDistanceField& field, const Wm4::Vector3<float>& p, float radius,
                       const tSOAMultipleVector3f& samples, float* potentials, tSOAMultipleVector3f& gradients,
                       unsigned* nearestTriangles, std::vector<unsigned>& candidates)
{
    using Vec3 = Wm4::Vector3<float>;
    const unsigned count = detail::kStencilSize;
    const unsigned padded = unsigned(tSOAMultipleVector3f::paddedCount(count));
    for (unsigned k = 0; k < padded; ++k) {
        potentials[k] = std::numeric_limits<float>::infinity();
        gradients.x[k] = gradients.y[k] = gradients.z[k] = 0.0f;
        nearestTriangles[k] = 0xFFFFFFFFu;
    }
    // Three radii rather than two: no rounding of the boxes can then drop a
    // triangle that could win.
    const float reach = 9.0f * radius * radius;
    const float winning = 6.25f * radius * radius;
    candidates.clear();
    detail::walkLeftFirst(
        field.getBVH(),
        [&](const oxGNode& node) {
            const Vec3 gap = node.getBBox().projectOntoBBox(p) - p;
            return gap.Dot(gap) <= reach;
        },
        [&](unsigned t) {
            if (!(field.squaredGapToTriangleBox(t, p) <= reach) || field.getUVMatrix(t).isDegenerate())
                return false;
            const Vec3 &c0 = field.corner(t, 0), &c1 = field.corner(t, 1), &c2 = field.corner(t, 2);
            // p lies on its own triangle, so every sample lies within radius
            // of the surface: a triangle farther than twice the radius from p
            // can win no sample. Boxes are loose around slanted triangles,
            // and the nearest point of p costs a sample's where a stencil
            // pays for all of them. Half a radius more keeps the rounding of
            // both distances well inside.
            const Vec3 e = detail::nearestTrianglePoint(field.getUVMatrix(t), c0, c1, c2, p) - p;
            if (e.Dot(e) <= winning)
                candidates.push_back(t);
            return false;
        });
    for (unsigned t : candidates)
        detail::nearestToSamples(field.getUVMatrix(t), field.corner(t, 0), field.corner(t, 1), field.corner(t, 2), t,
                                 samples.x, samples.y, samples.z, gradients.x, gradients.y, gradients.z, potentials,
                                 nearestTriangles, count);
    const float offset = field.getSurfaceOffset();
    for (unsigned k = 0; k < count; ++k) {
        potentials[k] = std::sqrt(potentials[k]) - offset;
        gradients.set(k, detail::unitOrZero(-gradients.get(k)));
    }
}

} // namespace

void oxSurfacicDistanceField::projectToSurface(oxTriMesh& mesh, const oxSurfacicDistanceField& /*field*/,
                                               unsigned /*iterations*/, bool quadricStep,
                                               const std::vector<bool>* /*flags*/, unsigned /*fixedCount*/) const
{
    std::vector<std::array<uint32_t, 3>> corners;
    if (!detail::allCorners(mesh, corners) || corners.empty())
        return;
    oxVertexBuffer& vertices = *mesh.getVertexBuffer();
    const unsigned nV = unsigned(vertices.GetVertexQuantity());
    std::vector<VertexSystem> systems(nV);
    // Each triangle's surface point serves both passes below; whether it was
    // found on a triangle too.
    std::vector<Vec3> surfacePoints;
    std::vector<bool> onSurface;
    surfacePoints.reserve(corners.size());
    onSurface.reserve(corners.size());
    for (const auto& c : corners) {
        const Vec3 centroid =
            (vertices.Position3(int(c[0])) + vertices.Position3(int(c[1])) + vertices.Position3(int(c[2]))) * kThird;
        Vec3 nearest;
        unsigned triangle;
        findNearest(centroid, nearest, triangle);
        surfacePoints.push_back(nearest);
        onSurface.push_back(triangle < mRecords.size());
        for (uint32_t v : c) {
            systems[v].sum += nearest;
            ++systems[v].count;
        }
    }
    std::vector<Vec3> mass(nV);
    for (unsigned v = 0; v < nV; ++v)
        mass[v] = systems[v].count ? systems[v].sum * (1.0f / float(systems[v].count)) : vertices.Position3(int(v));
    if (!quadricStep)
        return;

    const std::array<Vec3, detail::kStencilSize>& directions = detail::stencilDirections();
    oxBBox::tAxis axis;
    const float radius = mBVH.getNoNodes() ? 1e-4f * mBVH.getNode(0).getBBox().getMaxExtent(axis) : 0.0f;
    tSOAMultipleVector3f samples(detail::kStencilSize), gradients(detail::kStencilSize);
    tAlignedFloats potentials(detail::kStencilSize);
    std::vector<unsigned> nearestTriangles(tSOAMultipleVector3f::paddedCount(detail::kStencilSize));
    const tPotentialFromDF adapter(this, -mOffset, nearestTriangles.data());
    std::vector<unsigned> candidates;
    const unsigned n = unsigned(corners.size());
    // A single triangle has no progress to spread: 0 rather than 0/0.
    const float progressScale = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        if (oxProgressNotifierInterface* notifier = getProgressNotifier())
            notifier->setCurrentStepProgress(double(float(i) * progressScale));
        const Vec3& nearest = surfacePoints[i];
        std::fill(nearestTriangles.begin(), nearestTriangles.end(), 0xFFFFFFFFu);
        for (unsigned k = 0; k < detail::kStencilSize; ++k)
            samples.set(k, nearest + directions[k] * radius);
        const oxBBox box = oxBBox::Make(nearest - Vec3(radius, radius, radius), nearest + Vec3(radius, radius, radius));
        if (onSurface[i])
            stencilPotentials(*this, nearest, radius, samples, potentials.data, gradients, nearestTriangles.data(),
                              candidates);
        else
            adapter.multisamplePotentialAndGradient(samples, detail::kStencilSize, box, potentials.data, gradients);
        float a[9] = {};
        Vec3 b(0.0f, 0.0f, 0.0f);
        unsigned accepted = 0;
        for (unsigned k = 0; k < detail::kStencilSize; ++k) {
            const unsigned t = nearestTriangles[k];
            if (t >= mRecords.size())
                continue;
            const Vec3 g = gradients.get(k);
            if (std::fabs(g.Dot(mRecords[t].normal())) < 0.99f)
                continue;
            const Vec3 x = samples.get(k) - g * (mOffset + potentials[k]);
            const float d = g.Dot(x);
            // The sum of g g^T is symmetric: its lower half is copied below.
            for (int r = 0; r < 3; ++r)
                for (int c = r; c < 3; ++c)
                    a[3 * r + c] += g[r] * g[c];
            b += g * d;
            ++accepted;
        }
        a[3] = a[1];
        a[6] = a[2];
        a[7] = a[5];
        // No accepted sample: the triangle says nothing about its corners.
        if (accepted == 0)
            continue;
        const float inverse = 1.0f / float(accepted);
        for (uint32_t v : corners[i]) {
            VertexSystem& s = systems[v];
            Vec3 am(0.0f, 0.0f, 0.0f);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    s.matrix[size_t(3 * r + c)] += a[3 * r + c] * inverse;
                    am[r] += a[3 * r + c] * inverse * mass[v][c];
                }
            }
            s.rhs += b * inverse - am;
        }
    }
    for (unsigned v = 0; v < nV; ++v) {
        const VertexSystem& s = systems[v];
        // A vertex no triangle uses keeps its place.
        if (s.count == 0)
            continue;
        Wm4::Eigen<float> eigen(Wm4::Matrix3<float>(s.matrix[0], s.matrix[1], s.matrix[2], s.matrix[3], s.matrix[4],
                                                    s.matrix[5], s.matrix[6], s.matrix[7], s.matrix[8]));
        eigen.EigenStuff3();
        float largest = 0.0f;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
        Vec3 delta(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 3; ++k) {
            const float lambda = eigen.GetEigenvalue(k);
            if (!(std::fabs(lambda) > 0.1f * largest))
                continue;
            const Vec3 e = eigen.GetEigenvector3(k);
            delta += e * (e.Dot(s.rhs) / lambda);
        }
        vertices.Position3(int(v)) = mass[v] + delta;
    }
}

} // namespace ox
