#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {

class oxIndexBuffer;
class oxSpatial;
class oxTriangles;
class oxVertexBuffer;

// Principal axes of triangle corners taken as points of equal weight (a
// vertex shared by k triangles counts k times), so densely tessellated
// regions weigh more. Same feeding calls as oxPCABuilder.
class OX_SCENEGRAPH_API oxTesselatedPCABuilder {
public:
    oxTesselatedPCABuilder() = default;
    virtual ~oxTesselatedPCABuilder() = default;
    oxTesselatedPCABuilder(const oxTesselatedPCABuilder&) = default;
    oxTesselatedPCABuilder& operator=(const oxTesselatedPCABuilder&) = default;

    void addTriMesh(oxVertexBuffer* vertices, oxIndexBuffer* indices,
                    const oxGenericTransformation<float>& transformation);
    // Triangles as the geometry gives them (GetTriangle); nothing for null.
    void addGeometry(const oxTriangles* geometry, const oxGenericTransformation<float>& transformation);
    void addGeometry(const oxTriangles* geometry);
    // Every level of a level-of-detail node counts here.
    void addSpatial(oxSpatial* spatial, bool includeNeverDrawn, bool includeForcedIgnored);
    void addPoint(const Wm4::Vector3<float>& point);
    void addBuilder(const oxTesselatedPCABuilder& other);
    void clearPCABuilder() { *this = oxTesselatedPCABuilder(); }

    // False with the default frame when no point was added.
    bool computePCA(Wm4::Vector3<float>& centre, Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                    Wm4::Vector3<float>& axis2, Wm4::Vector3<float>& values) const;

    Wm4::Vector3<double> getAvgPosition() const { return Wm4::Vector3<double>(mSum[0], mSum[1], mSum[2]); }
    void setAvgPosition(const Wm4::Vector3<double>& v) { mSum[0] = v[0], mSum[1] = v[1], mSum[2] = v[2]; }
    uint64_t getNbPoints() const { return mCount; }
    void setNbPoints(uint64_t count) { mCount = count; }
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

private:
    double mSum[3] = {0.0, 0.0, 0.0};
    uint64_t mCount = 0;
    double mSecond[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // xx, xy, xz, yy, yz, zz
};

} // namespace ox
