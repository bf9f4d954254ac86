#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxIndexBuffer;
class oxSpatial;
class oxTriangles;
class oxVertexBuffer;

// Principal axes of surfaces: accumulates the area of triangles (each weighted
// by its area, as a uniform density over its surface) and answers the mean
// position with the eigenvectors and eigenvalues of the covariance. Builders
// are values: fill several apart and merge them with addBuilder. CPU copies a
// feeding call loads are freed again before it returns.
class OX_SCENEGRAPH_API oxPCABuilder {
public:
    oxPCABuilder() = default;
    virtual ~oxPCABuilder() = default;
    oxPCABuilder(const oxPCABuilder&) = default;
    oxPCABuilder& operator=(const oxPCABuilder&) = default;

    // An indexed triangle list (index count / 3 triangles), each corner
    // carried through the transformation.
    void addTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices,
                    const oxGenericTransformation<float>& transformation);
    // The triangles of the geometry, each corner mapped through the transformation.
    void addGeometry(const oxTriangles* geometry, const oxGenericTransformation<float>& transformation);
    // With the geometry's own world transformation.
    void addGeometry(const oxTriangles* geometry);
    // Every triangle geometry of the subtree in world space; never-drawn and
    // forced-ignored subtrees only when asked for. Of the geometries directly
    // under a level-of-detail node only its finest level (slot 0) counts.
    void addSpatial(oxSpatial* spatial, bool includeNeverDrawn, bool includeForcedIgnored);
    void addTriangle(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2);
    void addBuilder(const oxPCABuilder& other);
    void clearPCABuilder() { *this = oxPCABuilder(); }

    // False, with centre 0, unit axes and values (1, 1, 1), when no area was
    // accumulated or a result is not finite. Values in increasing order, each
    // paired with the axis of the same number.
    bool computePCA(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                    Wm4::Vector3<float>& axis2, Wm4::Vector3<float>& values) const;

    // The raw accumulators: area-weighted sum of centroids, surface integrals
    // of the second-order monomials, and the surface.
    Wm4::Vector3<double> getAvgPosition() const { return Wm4::Vector3<double>(mFirst[0], mFirst[1], mFirst[2]); }
    void setAvgPosition(const Wm4::Vector3<double>& v) { mFirst[0] = v[0], mFirst[1] = v[1], mFirst[2] = v[2]; }
    double getSumXX() const { return mSecond[0]; }
    double getSumXY() const { return mSecond[1]; }
    double getSumZX() const { return mSecond[2]; }
    double getSumYY() const { return mSecond[3]; }
    double getSumYZ() const { return mSecond[4]; }
    double getSumZZ() const { return mSecond[5]; }
    void setSumXX(double v) { mSecond[0] = v; }
    void setSumXY(double v) { mSecond[1] = v; }
    void setSumZX(double v) { mSecond[2] = v; }
    void setSumYY(double v) { mSecond[3] = v; }
    void setSumYZ(double v) { mSecond[4] = v; }
    void setSumZZ(double v) { mSecond[5] = v; }
    double getSurface() const { return mArea; }
    void setSurface(double v) { mArea = v; }

private:
    double mArea = 0.0;
    double mFirst[3] = {0.0, 0.0, 0.0};
    double mSecond[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // xx, xy, xz, yy, yz, zz
};

} // namespace ox
