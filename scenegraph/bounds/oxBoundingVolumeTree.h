#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Line3.h"

#include <memory>
#include <vector>

namespace ox {

class oxTriMesh;
namespace detail {
struct oxBVTreeMeshData;
}

// Binary hierarchy over the triangles of one triangle mesh, for exact
// triangle-level collision. Each node bounds its triangles in the mesh's model
// space and keeps that bound carried into world space; leaves list triangle
// indices (triangle i is index-buffer entries 3i..3i+2). Triangles naming a
// vertex outside the buffer are left out. The mesh must outlive the tree.
class OX_SCENEGRAPH_API oxBoundingVolumeTree {
public:
    struct oxProjectionInfo {
        int m_iTriangle = 0;
        float m_fProjection = 0.0f;
    };
    // Bound of the triangles list[i0..i1] and the line to split them along.
    using CreateModelBoundFn = oxLegacyBoundingVolume* (*)(detail::oxBVTreeMeshData& mesh, int i0, int i1,
                                                           const int* list, Wm4::Line3<float>& line);
    using CreateWorldBoundFn = oxLegacyBoundingVolume* (*)();

    virtual ~oxBoundingVolumeTree();
    oxBoundingVolumeTree(const oxBoundingVolumeTree&) = delete;
    oxBoundingVolumeTree& operator=(const oxBoundingVolumeTree&) = delete;

    oxBoundingVolumeTree* GetLChild() const { return mLChild.get(); }
    oxBoundingVolumeTree* GetRChild() const { return mRChild.get(); }
    bool IsInteriorNode() const { return mLChild || mRChild; }
    bool IsLeafNode() const { return !mLChild && !mRChild; }

    const oxTriMesh* GetMesh() const { return mMesh; }
    const oxLegacyBoundingVolume* GetModelBound() const { return mModelBound.get(); }
    const oxLegacyBoundingVolume* GetWorldBound() const { return mWorldBound.get(); }
    int GetTriangleQuantity() const { return int(mTriangles.size()); }
    int GetTriangle(int i) const { return mTriangles[size_t(i)]; }
    const int* GetTriangles() const { return mTriangles.data(); }

    // Carries the model bound by the mesh's current world transformation.
    void UpdateWorldBound();

    static CreateModelBoundFn ms_aoCreateModelBound[2];
    static CreateWorldBoundFn ms_aoCreateWorldBound[2];

protected:
    // Builds the whole tree. A mesh whose data cannot be read, or a bound type
    // whose creators are not registered, gives a root without triangles.
    oxBoundingVolumeTree(int bvType, const oxTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles);
    explicit oxBoundingVolumeTree(const oxTriMesh* mesh) : mMesh(mesh) {}

    void BuildTree(int bvType, detail::oxBVTreeMeshData& data, int maxPerLeaf, bool storeInterior, int i0, int i1,
                   int* input, int* output, std::vector<oxProjectionInfo>& scratch);
    static void SplitTriangles(const detail::oxBVTreeMeshData& data, int i0, int i1, const int* input, int& j0,
                               int& j1, int* output, const Wm4::Line3<float>& line,
                               std::vector<oxProjectionInfo>& scratch);
    static int Compare(const oxProjectionInfo& a, const oxProjectionInfo& b);

private:
    const oxTriMesh* mMesh = nullptr;
    oxPointer<oxLegacyBoundingVolume> mModelBound;
    oxPointer<oxLegacyBoundingVolume> mWorldBound;
    std::unique_ptr<oxBoundingVolumeTree> mLChild;
    std::unique_ptr<oxBoundingVolumeTree> mRChild;
    std::vector<int> mTriangles;
};

} // namespace ox
