#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Vector3.h"

namespace ox {

class oxBaseGeometry;
class oxGeometry;
class oxSpatial;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;

// Bounding boxes of geometries, subtrees and point sets, and minimal proxy
// geometries built from a box.
//
// "AABB" boxes have the world axes. A box with a negative extent is empty:
// the failed result of a measure over nothing, inside which no point lies and
// which merging ignores. Operations that take AABBs read only Center and
// Extent. Diagnostics are single lines on standard output.
class OX_SCENEGRAPH_API oxMeshSimplifierBox {
public:
    using Box = Wm4::Box3<float>;

    oxMeshSimplifierBox() = default;
    oxMeshSimplifierBox(const oxMeshSimplifierBox&) = default;
    oxMeshSimplifierBox& operator=(const oxMeshSimplifierBox&) = default;

    // World axes, zero centre, extents of -1.
    static Box EmptyAABB();
    static bool IsEmptyAABB(const Box& box);

    // The AABB of the eight corners of box mapped as points.
    static Box XFormAABB(const Box& box, const oxGenericTransformation<float>& transformation);
    // The AABB of every geometry under root (world positions with
    // worldSpace, model positions otherwise); empty for a null root or a
    // subtree without vertices. Reentrant.
    static Box GetAABBFromSceneGraph(oxSpatial* root, bool worldSpace);
    // The AABB of the geometry's vertex positions; empty when it has none.
    static Box GetAABB(oxBaseGeometry* geometry, bool worldSpace);
    // The AABB covering both, with first's axes; an empty box adds nothing.
    static Box MergeAABB(const Box& first, const Box& second);

    // A new, unreferenced geometry: one quad of positions and normals across
    // the box's two largest extents (strict comparisons; see the cases in
    // the source), placed by the box's axes.
    static oxGeometry* CreateBillboardGeode(const Box& box);
    // A new, unreferenced closed box of 8 corners and 12 outward triangles,
    // normals computed from the shared corners.
    static oxGeometry* CreateBoxGeode(const Box& box);

    // Covariance-fit oriented box; stride is the byte size of one point.
    // Empty (with a message) for no point or a null array.
    static Box GrowGaussFitBB(int count, const Wm4::Vector3<float>* points, int stride);
    // Empty (with a message) for no point or a null array.
    static Box GrowAABB(int count, const Wm4::Vector3<float>* points);
    // Centre and half extents of the buffer's positions; false, outputs
    // unchanged, for a null or empty buffer or one without positions in memory.
    static bool GrowAABB(const oxVertexBuffer* vertices, Wm4::Vector3<float>& center, Wm4::Vector3<float>& extent);
    // Inside or on the surface; never inside an empty box.
    static bool InAABB(const Wm4::Vector3<float>& point, const Box& box);

private:
    static void GetAABBRecurse(oxSpatial* node, bool worldSpace, Box& accumulator, bool& first);
};

} // namespace ox
