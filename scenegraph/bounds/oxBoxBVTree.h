#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/bounds/oxBoundingVolumeTree.h"

namespace ox {

// Bounding-volume tree whose nodes are bound by oriented boxes. Only the root has
// this class; its descendants are plain tree nodes.
class OX_SCENEGRAPH_API oxBoxBVTree : public oxBoundingVolumeTree {
public:
    oxBoxBVTree(const oxTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
        : oxBoundingVolumeTree(1, mesh, maxTrianglesPerLeaf, storeInteriorTriangles)
    {
    }
    ~oxBoxBVTree() override = default;

    static void Initialize();
    // Fills the creator tables once; always true.
    static bool RegisterInitialize();
    static oxLegacyBoundingVolume* CreateModelBound(detail::oxBVTreeMeshData& mesh, int i0, int i1, const int* list,
                                                    Wm4::Line3<float>& line);
    static oxLegacyBoundingVolume* CreateWorldBound();

private:
    static bool ms_bInitializeRegistered;
};

} // namespace ox
