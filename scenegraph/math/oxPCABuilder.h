#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxTriangles;

// Principal axes of surfaces: accumulates the area of triangles (each weighted
// by its area, as a uniform density over its surface) and answers the mean
// position with the eigenvectors and eigenvalues of the covariance.
class OX_SCENEGRAPH_API oxPCABuilder {
public:
    oxPCABuilder() = default;
    virtual ~oxPCABuilder() = default;

    // The triangles of the geometry, each corner mapped through the transformation.
    void addGeometry(const oxTriangles* geometry, const oxGenericTransformation<float>& transformation);
    void addTriangle(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2);

    // False, with centre 0, unit axes and values (1, 1, 1), when no area was
    // accumulated or a result is not finite. Values in increasing order, each
    // paired with the axis of the same number.
    bool computePCA(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                    Wm4::Vector3<float>& axis2, Wm4::Vector3<float>& values) const;

private:
    double mArea = 0.0;
    double mFirst[3] = {0.0, 0.0, 0.0};
    double mSecond[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // xx, xy, xz, yy, yz, zz
};

} // namespace ox
