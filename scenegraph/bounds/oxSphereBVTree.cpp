/*
 * Supplies the sphere versions of the bound creators for the bounding volume trees. Initialize
 * enters them in the shared creator tables under the SPHERE index, which must happen before a
 * sphere tree looks them up.
 */
#include "scenegraph/bounds/oxSphereBVTree.h"

#include "scenegraph/bounds/detail/oxBVTreeMeshData.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"

#include "platform/wm4/Wm4ApprLineFit3.h"
#include "platform/wm4/Wm4ContSphere3.h"

namespace ox {

bool oxSphereBVTree::ms_bInitializeRegistered = false;

void oxSphereBVTree::Initialize()
{
    ms_aoCreateModelBound[oxLegacyBoundingVolume::SPHERE] = &CreateModelBound;
    ms_aoCreateWorldBound[oxLegacyBoundingVolume::SPHERE] = &CreateWorldBound;
}

bool oxSphereBVTree::RegisterInitialize()
{
    // The flag makes repeated calls harmless: only the first fills the tables.
    if (!ms_bInitializeRegistered) {
        ms_bInitializeRegistered = true;
        Initialize();
    }
    return true;
}

oxLegacyBoundingVolume* oxSphereBVTree::CreateModelBound(detail::oxBVTreeMeshData& mesh, int i0, int i1,
                                                         const int* list, Wm4::Line3<float>& line)
{
    // Fills mesh.points, which both the line fit and the sphere fit below read.
    mesh.gatherPoints(i0, i1, list);
    const int count = int(mesh.points.size());
    line = Wm4::OrthogonalLineFit3(count, mesh.points.data());
    return new oxLegacySphereBV(Wm4::ContSphereAverage(count, mesh.points.data()));
}

oxLegacyBoundingVolume* oxSphereBVTree::CreateWorldBound()
{
    return new oxLegacySphereBV();
}

} // namespace ox
