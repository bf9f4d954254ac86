/*
 * Declares geometry that hangs on a node: a shared base with points and layers, a polygon mesh and
 * a curve. Points are normally sized first and then set by index, and polygons are appended in
 * order. The inline accessors go straight to the vectors, so pointers they return last only until
 * the vector is resized.
 */
#pragma once

#include "platform/fbxsdk/FbxLayer.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxSdkApi.h"

#include <memory>
#include <vector>

namespace ox::fbx {

// Control points and layers: what every geometry has.
class OX_FBXSDK_API FbxGeometryBase : public FbxNodeAttribute {
public:
    static const FbxClassId ClassId;

    int GetControlPointsCount() const { return int(mControlPoints.size()); }
    FbxVector4* GetControlPoints() { return mControlPoints.data(); }
    const FbxVector4* GetControlPoints() const { return mControlPoints.data(); }
    // Replaces all existing points, not just added ones. Each starts at the origin with a fourth
    // component of 1, the usual homogeneous form of a position.
    void InitControlPoints(int count) { mControlPoints.assign(size_t(count), FbxVector4{0, 0, 0, 1}); }
    // The index must be below GetControlPointsCount(); it is not checked, and the array does not
    // grow.
    void SetControlPointAt(const FbxVector4& point, int index) { mControlPoints[size_t(index)] = point; }
    // Adding or removing points through this reference can invalidate pointers from
    // GetControlPoints.
    std::vector<FbxVector4>& editControlPoints() { return mControlPoints; }

    int GetLayerCount() const { return int(mLayers.size()); }
    FbxLayer* GetLayer(int index) const;
    // Adds a layer and answers its index.
    int CreateLayer();

    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(const FbxStream& stream) override;

protected:
    FbxGeometryBase(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId, EType type);
    // Overrides call the base version as well, so that points and layers are dropped along with
    // their own arrays.
    void ContentClear() override;

private:
    std::vector<FbxVector4> mControlPoints;
    // Held by pointer, so a layer from GetLayer stays at its address when CreateLayer grows the
    // list.
    std::vector<std::unique_ptr<FbxLayer>> mLayers;
};

// Polygons over control points.
class OX_FBXSDK_API FbxMesh : public FbxGeometryBase {
public:
    static const FbxClassId ClassId;
    // Made through the manager's mesh allocator (a registered override
    // gives the subclass).
    static FbxMesh* Create(FbxObject* container, const char* name);

    int GetPolygonCount() const { return int(mPolygonStarts.size()); }
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertex(int polygon, int position) const;
    // Position of the polygon's first corner in GetPolygonVertices(), not a control point index.
    // Unlike GetPolygonSize, it needs a polygon that is in range.
    int GetPolygonVertexIndex(int polygon) const { return mPolygonStarts[size_t(polygon)]; }
    const int* GetPolygonVertices() const { return mPolygonVertices.data(); }
    int GetPolygonVertexCount() const { return int(mPolygonVertices.size()); }

    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    void AddPolygon(int index, int textureUV = -1);
    void EndPolygon();
    // Both numbers are totals for the whole mesh, not additions to what is there.
    void ReservePolygons(size_t polygons, size_t corners);

    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(const FbxStream& stream) override;

    // Public so that a mesh allocator can construct one; a mesh made this way has no owner until
    // the manager adopts it.
    FbxMesh(FbxManager& manager, FbxScene* scene, const char* name);

protected:
    void ContentClear() override;

private:
    // Never decreasing, and no start lies beyond the end of mPolygonVertices; two equal starts
    // mean an empty polygon.
    std::vector<int> mPolygonStarts;
    std::vector<int> mPolygonVertices;
};

// A curve; the export writes an empty one for line geometry.
class OX_FBXSDK_API FbxNurbsCurve : public FbxGeometryBase {
public:
    static const FbxClassId ClassId;
    static FbxNurbsCurve* Create(FbxObject* container, const char* name);

protected:
    FbxNurbsCurve(FbxManager& manager, FbxScene* scene, const char* name);
    friend class FbxManager;
};

} // namespace ox::fbx
