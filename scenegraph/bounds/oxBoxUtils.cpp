/*
 * Fits oriented boxes around the vertices that a set of meshes uses, and offers helpers to check,
 * sort, transform and measure such boxes. A fit first finds three axes, by principal components or
 * by the auto-rotation system, then projects the used vertices on them to get centre and extents.
 * When the axes or the resulting box are unusable, an axis-aligned box is tried instead, and the
 * fit fails only if that is invalid too.
 */
#include "scenegraph/bounds/oxBoxUtils.h"

#include "scenegraph/animation/oxAutoRotationSystem.h"
#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/math/oxPCABuilder.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix4.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ox {

namespace {

using Vec3 = Wm4::Vector3<float>;

// Calls visit(position) once for every vertex the mesh's index buffer uses,
// in index order, carried into world space unless model space.
template <class Visit>
void forEachUsedVertex(const oxTriMesh* mesh, bool modelSpace, std::vector<uint8_t>& seen, Visit&& visit)
{
    if (!mesh)
        return;
    oxVertexBuffer* vertices = mesh->getVertexBuffer();
    oxIndexBuffer* indices = mesh->getIndexBuffer();
    if (!vertices || !indices || indices->GetIndexQuantity() <= 0)
        return;
    // The leases must outlive the loop, since the position pointer and the index data point into
    // the CPU copies they hold.
    detail::oxCPUDataLease vertexCopy(vertices);
    detail::oxCPUDataLease indexCopy(indices);
    int stride = 0;
    const char* positions = oxBoundingVolume::residentPositions(vertices, stride);
    if (!positions || !indices->rawData())
        return;
    const int vertexCount = vertices->GetVertexQuantity();
    // The marks are reset for each mesh, as indices are local to its buffer; the caller's vector
    // is passed in to reuse its storage.
    seen.assign(size_t(vertexCount), 0);
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    for (int i = 0; i < indices->GetIndexQuantity(); ++i) {
        const int v = wide ? indices->getData()[i] : int(indices->GetShortData()[i]);
        // As unsigned, a negative index becomes huge, so one comparison rejects both ends of the
        // range.
        if (unsigned(v) >= unsigned(vertexCount) || seen[size_t(v)])
            continue;
        seen[size_t(v)] = 1;
        float p[3];
        // Copying the bytes avoids reading floats through a pointer that may not be aligned for
        // them.
        std::memcpy(p, positions + ptrdiff_t(v) * stride, sizeof(p));
        const Vec3 point(p[0], p[1], p[2]);
        visit(modelSpace ? point : mesh->getWorldTransform().ApplyForward(point, true));
    }
}

bool finite(float v)
{
    return std::isfinite(v);
}

bool fallbackBox(const oxTriMesh* const* meshes, uint64_t count, Wm4::Box3<float>& box, bool modelSpace)
{
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "Fail to compute OBB, default to an AABB";
    Vec3 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f), hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    std::vector<uint8_t> seen;
    for (uint64_t m = 0; m < count; ++m)
        forEachUsedVertex(meshes[m], modelSpace, seen, [&](const Vec3& p) {
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        });
    box.Axis[0] = Vec3::UNIT_X, box.Axis[1] = Vec3::UNIT_Y, box.Axis[2] = Vec3::UNIT_Z;
    // If no vertex was visited, hi - lo overflows to minus infinity, the extents follow, and the
    // validity check below answers false.
    box.Center = lo + (hi - lo) / 2.0f;
    for (int k = 0; k < 3; ++k)
        box.Extent[k] = (hi[k] - lo[k]) / 2.0f;
    return oxBoxUtils::IsBoxValid(box);
}

bool computeAlong(const oxTriMesh* const* meshes, uint64_t count, Wm4::Box3<float>& box, bool modelSpace, int method)
{
    // The centre is just the origin of the projections. PCA replaces it; the auto-rotation path
    // keeps zero, and the step after the projections moves it to the middle of the box.
    Vec3 centre = Vec3::ZERO, axes[3];
    if (method == oxBoxUtils::PCA) {
        oxPCABuilder builder;
        oxGenericTransformation<float> identity;
        identity.MakeIdentity();
        for (uint64_t m = 0; m < count; ++m)
            if (meshes[m])
                builder.addTriMesh(meshes[m]->getVertexBuffer(), meshes[m]->getIndexBuffer(),
                                   modelSpace ? identity : meshes[m]->getWorldTransform());
        Vec3 values;
        if (!builder.computePCA(centre, axes[0], axes[1], axes[2], values))
            return fallbackBox(meshes, count, box, modelSpace);
    } else {
        oxAutoRotationSystem system;
        for (uint64_t m = 0; m < count; ++m) {
            if (!meshes[m])
                continue;
            detail::oxCPUDataLease vertexCopy(meshes[m]->getVertexBuffer());
            detail::oxCPUDataLease indexCopy(meshes[m]->getIndexBuffer());
            if (modelSpace)
                system.pushTriangles(meshes[m]->getVertexBuffer(), meshes[m]->getIndexBuffer(), nullptr);
            else
                system.pushTransformedTriangles(meshes[m]->getVertexBuffer(), meshes[m]->getIndexBuffer(),
                                                meshes[m]->getWorldTransform(), nullptr);
        }
        system.computeBestFrame(axes[0], axes[1], axes[2]);
    }
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // Shared by the whole set of meshes, so the first vertex seeds the ranges and vertices of
    // later meshes widen them.
    bool first = true;
    std::vector<uint8_t> seen;
    for (uint64_t m = 0; m < count; ++m)
        forEachUsedVertex(meshes[m], modelSpace, seen, [&](const Vec3& p) {
            const Vec3 d = p - centre;
            for (int i = 0; i < 3; ++i) {
                const float x = d.Dot(axes[i]);
                if (first || x < lo[i])
                    lo[i] = x;
                if (first || x > hi[i])
                    hi[i] = x;
            }
            first = false;
        });
    box.Center = centre;
    for (int i = 0; i < 3; ++i) {
        // A range of -1 to 5 along an axis moves the centre by 2 along it and gives a half-extent
        // of 3. This relies on unit, mutually perpendicular axes.
        box.Center += axes[i] * ((lo[i] + hi[i]) / 2.0f);
        box.Axis[i] = axes[i];
        box.Extent[i] = (hi[i] - lo[i]) / 2.0f;
    }
    if (oxBoxUtils::IsBoxValid(box))
        return true;
    return fallbackBox(meshes, count, box, modelSpace);
}

} // namespace

bool oxBoxUtils::ComputeOBB(const oxTriMesh* const* meshes, uint64_t count, Wm4::Box3<float>& box, bool modelSpace,
                            AxesComputeMethod method)
{
    if (count == 0 || !meshes)
        return false;
    if (method == SMALLEST) {
        Wm4::Box3<float> a, b;
        // Both fits go to local boxes, so the caller's box is untouched if either fails.
        if (!computeAlong(meshes, count, a, modelSpace, PCA) ||
            !computeAlong(meshes, count, b, modelSpace, AUTO_ROTATION))
            return false;
        const float va = a.Extent[0] * a.Extent[1] * a.Extent[2];
        const float vb = b.Extent[0] * b.Extent[1] * b.Extent[2];
        // The product of half-extents ranks the boxes as well as the full volume would. A tie goes
        // to the auto-rotation box, as when both are flat with volume 0.
        box = vb > va ? a : b;
        return true;
    }
    if (method != PCA && method != AUTO_ROTATION)
        return false;
    return computeAlong(meshes, count, box, modelSpace, method);
}

bool oxBoxUtils::ComputeOBB(const oxTriMesh* mesh, Wm4::Box3<float>& box, bool modelSpace, AxesComputeMethod method)
{
    return ComputeOBB(&mesh, 1, box, modelSpace, method);
}

bool oxBoxUtils::IsBoxValid(const Wm4::Box3<float>& box)
{
    for (int i = 0; i < 3; ++i) {
        // The negated comparison also rejects NaN. Zero passes, so a flat box or a single point is
        // valid.
        if (!(box.Extent[i] >= 0.0f) || !finite(box.Extent[i]) || !finite(box.Center[i]))
            return false;
        for (int k = 0; k < 3; ++k)
            if (!finite(box.Axis[i][k]))
                return false;
        if (!(box.Axis[i].SquaredLength() > 0.0f))
            return false;
    }
    return true;
}

void oxBoxUtils::SortOBBAxis(Wm4::Box3<float>& box)
{
    // Axis and extent must move together. A single swap also reverses the handedness of the axes.
    auto swap = [&box](int i, int j) {
        std::swap(box.Axis[i], box.Axis[j]);
        std::swap(box.Extent[i], box.Extent[j]);
    };
    // Three neighbour swaps put the largest extent first: 1, 2, 3 becomes 2, 1, 3, then 2, 3, 1,
    // then 3, 2, 1.
    if (box.Extent[0] < box.Extent[1])
        swap(0, 1);
    if (box.Extent[1] < box.Extent[2])
        swap(1, 2);
    if (box.Extent[0] < box.Extent[1])
        swap(0, 1);
}

Wm4::Box3<float> oxBoxUtils::BakeOBB(const Wm4::Box3<float>& box, const oxGenericTransformation<float>& transformation)
{
    Wm4::Matrix4<float> m;
    transformation.GetHomogeneous(m);
    // Row-vector layout: a point p maps to p * M, translation in the fourth row.
    auto linear = [&m](const Vec3& v) {
        return Vec3(v[0] * m(0, 0) + v[1] * m(1, 0) + v[2] * m(2, 0), v[0] * m(0, 1) + v[1] * m(1, 1) + v[2] * m(2, 1),
                    v[0] * m(0, 2) + v[1] * m(1, 2) + v[2] * m(2, 2));
    };
    Wm4::Box3<float> out;
    out.Center = linear(box.Center) + Vec3(m(3, 0), m(3, 1), m(3, 2));
    for (int i = 0; i < 3; ++i) {
        // Scale ends up in the extent: a half-extent of 2 under a uniform scale of 3 gives length
        // 6 and a unit axis again. Since the axes are carried separately, a non-uniform scale can
        // leave them no longer perpendicular.
        const Vec3 v = linear(box.Axis[i] * box.Extent[i]);
        const float length = v.Length();
        out.Extent[i] = length;
        // A zero-length vector has no direction to normalise, so the axis is filled with MAX_REAL.
        // Its extent of 0 cancels it when corners are computed.
        out.Axis[i] = length == 0.0f ? Vec3(Wm4::Math<float>::MAX_REAL, Wm4::Math<float>::MAX_REAL,
                                            Wm4::Math<float>::MAX_REAL)
                                     : v / length;
    }
    return out;
}

void oxBoxUtils::ConvertOBBToAABB(const Wm4::Box3<float>& box, Vec3& minimum, Vec3& maximum)
{
    minimum = Vec3(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    maximum = -minimum;
    // The signs run through the eight corners. A box at the origin with half-extents 2, 1, 1,
    // turned 45 degrees about z, reaches about 2.12 in x and y.
    for (int a = -1; a <= 1; a += 2)
        for (int b = -1; b <= 1; b += 2)
            for (int c = -1; c <= 1; c += 2) {
                const Vec3 corner = box.Center + box.Axis[0] * (float(a) * box.Extent[0]) +
                                    box.Axis[1] * (float(b) * box.Extent[1]) + box.Axis[2] * (float(c) * box.Extent[2]);
                for (int k = 0; k < 3; ++k)
                    minimum[k] = std::min(minimum[k], corner[k]), maximum[k] = std::max(maximum[k], corner[k]);
            }
}

bool oxBoxUtils::CheckOBBRadius(const Wm4::Box3<float>& box, float maxRadius, float& radius)
{
    // This stays the answer when the squared sum overflows or is NaN, for example with an extent
    // of 2e19.
    radius = -1.0f;
    const float r2 = box.Extent[0] * box.Extent[0] + box.Extent[1] * box.Extent[1] + box.Extent[2] * box.Extent[2];
    if (!std::isfinite(r2))
        return false;
    radius = std::sqrt(r2);
    // A limit that is zero, negative or not finite means no limit. Extents 1, 2, 2 give radius 3,
    // which passes a limit of 3 and fails 2.5; the radius is reported either way.
    if (std::isfinite(maxRadius) && maxRadius > 0.0f)
        return maxRadius >= radius;
    return true;
}

} // namespace ox
