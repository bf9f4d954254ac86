/*
 * Accumulates area, first moments and second moments of triangles and turns them into a centre,
 * three axes and three variances. Meshes, geometries and whole subtrees all end in addTriangle,
 * which alone computes moments; addSpatial gets there through a visitor functor that filters
 * objects. The accumulators are plain sums, so feeding order matters only for rounding and
 * builders can be merged at any time. computePCA only reads them, so more triangles can be added
 * after it and the result asked for again.
 */
#include "scenegraph/math/oxPCABuilder.h"

#include "scenegraph/bounds/detail/oxCPUDataLease.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"

#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Triangle3.h"

#include <cmath>
#include <cstring>

namespace ox {

void oxPCABuilder::addGeometry(const oxTriangles* geometry, const oxGenericTransformation<float>& transformation)
{
    if (!geometry)
        return;
    // Copies loaded for this call go again before it returns.
    detail::oxCPUDataLease vertexCopy(geometry->getVertexBuffer());
    detail::oxCPUDataLease indexCopy(geometry->getIndexBuffer());
    Wm4::Triangle3<float> triangle;
    // Triangles the geometry declines to deliver are skipped, and the rest still count.
    for (int t = 0; t < geometry->GetTriangleQuantity(); ++t)
        if (geometry->GetModelTriangle(t, triangle))
            addTriangle(transformation.ApplyForward(triangle.V[0], true),
                        transformation.ApplyForward(triangle.V[1], true),
                        transformation.ApplyForward(triangle.V[2], true));
}

void oxPCABuilder::addGeometry(const oxTriangles* geometry)
{
    if (geometry)
        addGeometry(geometry, geometry->getWorldTransform());
}

void oxPCABuilder::addTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices,
                              const oxGenericTransformation<float>& transformation)
{
    if (!vertices || !indices)
        return;
    // Both leases come before the positions pointer is fetched and live until the function
    // returns, so they span each read in the loop below.
    detail::oxCPUDataLease indexCopy(indices);
    detail::oxCPUDataLease vertexCopy(vertices);
    int stride = 0;
    const char* positions = oxBoundingVolume::residentPositions(vertices, stride);
    if (!positions || !indices->isCPUResident() || !indices->rawData())
        return;
    const int vertexCount = vertices->GetVertexQuantity();
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    // Both index widths come out as int, so one range test below serves them both.
    auto index = [&](int i) { return wide ? indices->getData()[i] : int(indices->GetShortData()[i]); };
    auto read = [&](int v) {
        float p[3];
        // The copy puts no alignment demand on the vertex data, whatever the stride. Widening v to
        // ptrdiff_t before multiplying keeps the byte offset of a large buffer from overflowing
        // int.
        std::memcpy(p, positions + ptrdiff_t(v) * stride, sizeof(p));
        return transformation.ApplyForward(Wm4::Vector3<float>(p[0], p[1], p[2]), true);
    };
    // One or two leftover indices are dropped: 8 indices make 2 triangles.
    const int triangles = indices->GetIndexQuantity() / 3;
    for (int t = 0; t < triangles; ++t) {
        // The unsigned casts below let one comparison reject negative indices as well: -1 becomes
        // the largest unsigned value.
        const int a = index(3 * t), b = index(3 * t + 1), c = index(3 * t + 2);
        // Indices outside the buffer would read past its data.
        if (unsigned(a) >= unsigned(vertexCount) || unsigned(b) >= unsigned(vertexCount) ||
            unsigned(c) >= unsigned(vertexCount))
            continue;
        addTriangle(read(a), read(b), read(c));
    }
}

namespace {

// Links the scene graph visitor to a builder. It holds the builder by reference and so must not
// outlive it; addSpatial keeps both within one call.
class oxPCAFunctor : public oxSceneGraphVisitor::Functor {
public:
    oxPCAFunctor(oxPCABuilder& builder, bool neverDrawn, bool forcedIgnored)
        : mBuilder(builder), mNeverDrawn(neverDrawn), mForcedIgnored(forcedIgnored)
    {}
    bool acceptObject(oxSpatial* spatial) override
    {
        // The two filters are independent: an object that is both ignored and hidden is accepted
        // only when both flags are set.
        if (spatial->isIgnored() && !mForcedIgnored)
            return false;
        return mNeverDrawn || spatial->getCullingMode() != oxSpatial::CULLING_HIDDEN;
    }
    void onObject(oxSpatial* spatial) override
    {
        auto* geometry = oxStaticCast<oxTriangles>(spatial);
        if (!geometry)
            return;
        // The coarser levels of a level-of-detail node repeat the surface of
        // its finest one: counted too, they would weigh the object several times.
        if (auto* lod = oxStaticCast<oxLODNode>(geometry->getParent()))
            if (lod->getNbChildren() == 0 || lod->getChild(0) != geometry)
                return;
        mBuilder.addGeometry(geometry, geometry->getWorldTransform());
    }

private:
    oxPCABuilder& mBuilder;
    bool mNeverDrawn;
    bool mForcedIgnored;
};

} // namespace

void oxPCABuilder::addSpatial(oxSpatial* spatial, bool includeNeverDrawn, bool includeForcedIgnored)
{
    oxPCAFunctor functor(*this, includeNeverDrawn, includeForcedIgnored);
    oxSceneGraphVisitor(functor).preApply(spatial);
}

// Area and moments are integrals over the surface, so adding them equals feeding the other
// builder's triangles here. Merging a builder with itself doubles each sum and leaves the
// principal axes as they were.
void oxPCABuilder::addBuilder(const oxPCABuilder& other)
{
    mArea += other.mArea;
    for (int k = 0; k < 3; ++k)
        mFirst[k] += other.mFirst[k];
    for (int e = 0; e < 6; ++e)
        mSecond[e] += other.mSecond[e];
}

void oxPCABuilder::addTriangle(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                               const Wm4::Vector3<float>& p2)
{
    const double area = 0.5 * double((p1 - p0).Cross(p2 - p0).Length());
    // The negated test also drops a NaN area, which would otherwise spoil the sums for good.
    // Degenerate triangles have no area and add nothing.
    if (!(area > 0.0) || !std::isfinite(area))
        return;
    // Over a triangle of uniform density, E[x] is the centroid and
    // E[x x^T] = (sum p p^T + s s^T) / 12, with s the sum of the corners.
    const double p[3][3] = {{p0.X(), p0.Y(), p0.Z()}, {p1.X(), p1.Y(), p1.Z()}, {p2.X(), p2.Y(), p2.Z()}};
    double s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = p[0][k] + p[1][k] + p[2][k];
    // Row and column of each packed entry, in the order of mSecond: e = 4 pairs 1 with 2, which is
    // yz. computePCA unpacks with the same tables, so they must change together.
    static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2};
    static constexpr int kCol[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 3; ++k)
        mFirst[k] += area * s[k] / 3.0;
    for (int e = 0; e < 6; ++e) {
        // For corners (0,0,0), (1,0,0), (0,1,0) the area is 0.5 and s is (1,1,0). The xx entry
        // sums 1 + 1 = 2 and adds 0.5 * 2 / 12 = 1/12, the integral of x squared over that
        // triangle.
        double sum = s[kRow[e]] * s[kCol[e]];
        for (const auto& corner : p)
            sum += corner[kRow[e]] * corner[kCol[e]];
        mSecond[e] += area * sum / 12.0;
    }
    mArea += area;
}

bool oxPCABuilder::computePCA(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                              Wm4::Vector3<float>& axis2, Wm4::Vector3<float>& values) const
{
    // Writes all five outputs, so it also replaces results already stored when the finiteness
    // check at the end fails.
    auto fallback = [&]() {
        centre = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
        axis0 = Wm4::Vector3<float>(1.0f, 0.0f, 0.0f);
        axis1 = Wm4::Vector3<float>(0.0f, 1.0f, 0.0f);
        axis2 = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
        values = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
        return false;
    };
    if (!(mArea > 0.0))
        return fallback();
    double mean[3];
    for (int k = 0; k < 3; ++k)
        mean[k] = mFirst[k] / mArea;
    double c[6];
    static constexpr int kRow[6] = {0, 0, 0, 1, 1, 2};
    static constexpr int kCol[6] = {0, 1, 2, 1, 2, 2};
    // Covariance is E[x x^T] minus the product of the means. The triangle traced in addTriangle
    // has mean x = 1/3 and gives (1/12) / 0.5 - 1/9 = 1/18 for xx.
    for (int e = 0; e < 6; ++e)
        c[e] = mSecond[e] / mArea - mean[kRow[e]] * mean[kCol[e]];
    // The subtraction is done in double and only its result is narrowed: far from the origin both
    // terms are large and nearly equal, and float would lose the difference.
    const Wm4::Matrix3<float> covariance{float(c[0]), float(c[1]), float(c[2]), float(c[1]), float(c[3]),
                                         float(c[4]), float(c[2]), float(c[4]), float(c[5])};
    Wm4::Eigen<float> eigen(covariance);
    // Solves and sorts in increasing order, so it must precede the reads below. For a flat surface
    // axis0 is therefore its normal, with a value near 0.
    eigen.IncrSortEigenStuff3();
    centre = Wm4::Vector3<float>(float(mean[0]), float(mean[1]), float(mean[2]));
    eigen.GetEigenvector(0, axis0);
    eigen.GetEigenvector(1, axis1);
    eigen.GetEigenvector(2, axis2);
    values = Wm4::Vector3<float>(eigen.GetEigenvalue(0), eigen.GetEigenvalue(1), eigen.GetEigenvalue(2));
    for (const Wm4::Vector3<float>* v : {&centre, &axis0, &axis1, &axis2, &values})
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite((*v)[k]))
                return fallback();
    return true;
}

} // namespace ox
