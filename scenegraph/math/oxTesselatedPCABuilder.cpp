/*
 * Accumulates count, sum and second-order products of triangle corners and derives a centre, axes
 * and variances from them. Meshes, geometries and subtrees all pass their transformed corners to
 * addPoint, the one place where points enter the sums. Triangle area plays no part, so splitting a
 * triangle changes the result although the surface stays the same. computePCA leaves the sums
 * untouched, so points can be added and the result computed again.
 */
#include "scenegraph/math/oxTesselatedPCABuilder.h"

#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <cstring>

namespace ox {

void oxTesselatedPCABuilder::addPoint(const Wm4::Vector3<float>& p)
{
    // Widening to double before multiplying keeps the products exact, since two 24-bit float
    // mantissas fit in the 53 bits of a double.
    const double x = p.X(), y = p.Y(), z = p.Z();
    mSum[0] += x, mSum[1] += y, mSum[2] += z;
    // The six products follow the packed order that kRow and kCol in computePCA expect; slot 2
    // holds zx, the same value as xz.
    mSecond[0] += x * x, mSecond[1] += x * y, mSecond[2] += z * x;
    mSecond[3] += y * y, mSecond[4] += y * z, mSecond[5] += z * z;
    ++mCount;
}

void oxTesselatedPCABuilder::addTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices,
                                        const oxGenericTransformation<float>& transformation)
{
    if (!vertices || !indices)
        return;
    // The leases are declared before the data pointers are read and are released only on return,
    // after the last corner is copied.
    detail::oxCPUDataLease indexCopy(indices);
    detail::oxCPUDataLease vertexCopy(vertices);
    int stride = 0;
    const char* positions = oxBoundingVolume::residentPositions(vertices, stride);
    if (!positions || !indices->rawData())
        return;
    const int vertexCount = vertices->GetVertexQuantity();
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    // Integer division ignores an incomplete last triangle: 10 indices give 3.
    const int triangles = indices->GetIndexQuantity() / 3;
    for (int t = 0; t < triangles; ++t) {
        int c[3];
        // All three corners are checked before one is added, so a bad triangle leaves no stray
        // points. With 100 vertices, indices 5, 6, 100 add nothing; a negative index fails the
        // same unsigned comparison.
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            c[k] = wide ? indices->getData()[3 * t + k] : int(indices->GetShortData()[3 * t + k]);
            ok = ok && unsigned(c[k]) < unsigned(vertexCount);
        }
        if (!ok)
            continue;
        for (int k = 0; k < 3; ++k) {
            float p[3];
            // Copying bytes avoids any alignment demand on the vertex data, and the ptrdiff_t cast
            // makes the offset a pointer-sized product.
            std::memcpy(p, positions + ptrdiff_t(c[k]) * stride, sizeof(p));
            addPoint(transformation.ApplyForward(Wm4::Vector3<float>(p[0], p[1], p[2]), true));
        }
    }
}

void oxTesselatedPCABuilder::addGeometry(const oxTriangles* geometry,
                                         const oxGenericTransformation<float>& transformation)
{
    if (!geometry)
        return;
    detail::oxCPUDataLease vertexCopy(geometry->getVertexBuffer());
    detail::oxCPUDataLease indexCopy(geometry->getIndexBuffer());
    Wm4::Triangle3<float> triangle;
    // A triangle that can't be delivered adds none of its corners; the others add three points
    // each, repeated for shared vertices.
    for (int t = 0; t < geometry->GetTriangleQuantity(); ++t)
        if (geometry->GetModelTriangle(t, triangle))
            for (const auto& corner : triangle.V)
                addPoint(transformation.ApplyForward(corner, true));
}

void oxTesselatedPCABuilder::addGeometry(const oxTriangles* geometry)
{
    if (geometry)
        addGeometry(geometry, geometry->getWorldTransform());
}

namespace {

// Feeds the visited triangle geometries to the builder, which it refers to but doesn't own. It
// applies no level-of-detail test, unlike its counterpart for oxPCABuilder.
class oxTesselatedPCAFunctor : public oxSceneGraphVisitor::Functor {
public:
    oxTesselatedPCAFunctor(oxTesselatedPCABuilder& builder, bool neverDrawn, bool forcedIgnored)
        : mBuilder(builder), mNeverDrawn(neverDrawn), mForcedIgnored(forcedIgnored)
    {
    }
    bool acceptObject(oxSpatial* spatial) override
    {
        // Being ignored and being hidden are tested separately, so an object that is both needs
        // both flags to get through.
        if (spatial->isIgnored() && !mForcedIgnored)
            return false;
        return mNeverDrawn || spatial->getCullingMode() != oxSpatial::CULLING_HIDDEN;
    }
    void onObject(oxSpatial* spatial) override
    {
        // The cast gives null for objects that aren't triangle geometry, and those add no points
        // themselves.
        if (auto* geometry = oxStaticCast<oxTriangles>(spatial))
            mBuilder.addGeometry(geometry, geometry->getWorldTransform());
    }

private:
    oxTesselatedPCABuilder& mBuilder;
    bool mNeverDrawn;
    bool mForcedIgnored;
};

} // namespace

void oxTesselatedPCABuilder::addSpatial(oxSpatial* spatial, bool includeNeverDrawn, bool includeForcedIgnored)
{
    // The functor lives on the stack for this one traversal; its points go straight into this
    // builder, on top of what was already there.
    oxTesselatedPCAFunctor functor(*this, includeNeverDrawn, includeForcedIgnored);
    oxSceneGraphVisitor(functor).preApply(spatial);
}

// Sums and count must be merged together, because computePCA divides one by the other. The result
// equals adding the other builder's points here, apart from rounding.
void oxTesselatedPCABuilder::addBuilder(const oxTesselatedPCABuilder& other)
{
    for (int k = 0; k < 3; ++k)
        mSum[k] += other.mSum[k];
    for (int e = 0; e < 6; ++e)
        mSecond[e] += other.mSecond[e];
    mCount += other.mCount;
}

bool oxTesselatedPCABuilder::computePCA(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& axis0,
                                        Wm4::Vector3<float>& axis1, Wm4::Vector3<float>& axis2,
                                        Wm4::Vector3<float>& values) const
{
    // Guards the divisions by n below. A single point passes: its centre is the point itself and
    // its covariance is 0 up to rounding.
    if (mCount == 0) {
        centre = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
        axis0 = Wm4::Vector3<float>(1.0f, 0.0f, 0.0f);
        axis1 = Wm4::Vector3<float>(0.0f, 1.0f, 0.0f);
        axis2 = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
        values = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
        return false;
    }
    const double n = double(mCount);
    static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2};
    static constexpr int kCol[6] = {0, 1, 2, 1, 2, 2};
    double c[6];
    // Covariance from raw sums, divided by n rather than n - 1. Points with x = 1 and x = 3 have
    // sum 4 and squares 10, so xx is (10 - 16 / 2) / 2 = 1.
    for (int e = 0; e < 6; ++e)
        c[e] = (mSecond[e] - mSum[kRow[e]] * mSum[kCol[e]] / n) / n;
    // Mirrors the six packed entries into a symmetric matrix, narrowing to float only after the
    // subtraction above was done in double.
    const Wm4::Matrix3<float> covariance{float(c[0]), float(c[1]), float(c[2]), float(c[1]), float(c[3]),
                                         float(c[4]), float(c[2]), float(c[4]), float(c[5])};
    Wm4::Eigen<float> eigen(covariance);
    // Sorting has to come before the reads below: it puts the direction of least spread in slot 0
    // and that of greatest spread in slot 2, and keeps values and vectors paired.
    eigen.IncrSortEigenStuff3();
    centre = Wm4::Vector3<float>(float(mSum[0] / n), float(mSum[1] / n), float(mSum[2] / n));
    eigen.GetEigenvector(0, axis0);
    eigen.GetEigenvector(1, axis1);
    eigen.GetEigenvector(2, axis2);
    values = Wm4::Vector3<float>(eigen.GetEigenvalue(0), eigen.GetEigenvalue(1), eigen.GetEigenvalue(2));
    return true;
}

} // namespace ox
