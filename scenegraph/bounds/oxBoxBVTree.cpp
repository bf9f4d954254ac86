/*
 * Supplies the oriented-box creators that the base tree calls through its tables while building.
 * They must be registered before a tree is constructed, or its root stays without bounds.
 */
#include "scenegraph/bounds/oxBoxBVTree.h"

#include "scenegraph/bounds/detail/oxBVTreeMeshData.h"
#include "scenegraph/bounds/oxLegacyBoxBV.h"

#include "platform/wm4/Wm4ContBox3.h"

namespace ox {

bool oxBoxBVTree::ms_bInitializeRegistered = false;

void oxBoxBVTree::Initialize()
{
    ms_aoCreateModelBound[oxLegacyBoundingVolume::BOX] = &CreateModelBound;
    ms_aoCreateWorldBound[oxLegacyBoundingVolume::BOX] = &CreateWorldBound;
}

bool oxBoxBVTree::RegisterInitialize()
{
    if (!ms_bInitializeRegistered) {
        ms_bInitializeRegistered = true;
        Initialize();
    }
    return true;
}

oxLegacyBoundingVolume* oxBoxBVTree::CreateModelBound(detail::oxBVTreeMeshData& mesh, int i0, int i1,
                                                      const int* list, Wm4::Line3<float>& line)
{
    mesh.gatherPoints(i0, i1, list);
    const Wm4::Box3<float> box = Wm4::ContOrientedBox(int(mesh.points.size()), mesh.points.data());
    // Triangles are split by their centroids' distance along the box's first axis, measured from
    // its centre.
    line.Origin = box.Center;
    line.Direction = box.Axis[0];
    // The tree node takes this new bound into its owning pointer.
    return new oxLegacyBoxBV(box);
}

oxLegacyBoundingVolume* oxBoxBVTree::CreateWorldBound()
{
    return new oxLegacyBoxBV();
}

} // namespace ox
