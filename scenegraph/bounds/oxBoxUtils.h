#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/math/oxGenericTransformation.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>

namespace ox {

class oxTriMesh;

// Stateless operations on oriented boxes: a tight box around triangle meshes
// along principal axes or the auto-rotation frame, validity, axis order,
// transformation, the enclosing axis-aligned box and a size check.
class OX_SCENEGRAPH_API oxBoxUtils {
public:
    enum AxesComputeMethod { PCA = 0, AUTO_ROTATION = 1, SMALLEST = 2 };

    // False for no meshes, an unknown method, or when even the axis-aligned
    // fallback is not valid. Model space: vertices as stored; otherwise
    // carried by each mesh's world transformation.
    static bool ComputeOBB(const oxTriMesh* const* meshes, uint64_t count, Wm4::Box3<float>& box, bool modelSpace,
                           AxesComputeMethod method);
    static bool ComputeOBB(const oxTriMesh* mesh, Wm4::Box3<float>& box, bool modelSpace, AxesComputeMethod method);
    static bool IsBoxValid(const Wm4::Box3<float>& box);
    // Axes by decreasing extent; equal extents keep their order.
    static void SortOBBAxis(Wm4::Box3<float>& box);
    static Wm4::Box3<float> BakeOBB(const Wm4::Box3<float>& box, const oxGenericTransformation<float>& transformation);
    static void ConvertOBBToAABB(const Wm4::Box3<float>& box, Wm4::Vector3<float>& minimum,
                                 Wm4::Vector3<float>& maximum);
    // Radius of the box's sphere (-1 when not finite); true when within a
    // finite positive maximum, or when no such maximum is given.
    static bool CheckOBBRadius(const Wm4::Box3<float>& box, float maxRadius, float& radius);
};

} // namespace ox
