/*
 * Applies the octree remeshing of oxSurfacicDistanceField to a whole scene subtree. WrapRemesh
 * optionally merges the subtree first, then recurses through nodes, rebuilding each as a new node,
 * and turns each mesh it reaches into a new geometry. With merging on, refusesSubtree checks all
 * meshes beforehand, so one refused mesh stops the entire call.
 */
#include "meshlib/core/oxMeshProcessing.h"
#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/distancefield/oxSurfacicDistanceField.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"

namespace ox {

namespace {

// Whether a mesh of the subtree is refused (with its record).
bool refusesSubtree(oxSpatial& root)
{
    // The casts double as type tests, a null result meaning another type. Spatials that are
    // neither mesh nor node are never refused, and the search ends at the first refusal.
    if (auto* mesh = oxStaticCast<oxTriMesh>(&root))
        return detail::refusesMeshInput(*mesh, "Wrap remeshing");
    if (auto* node = oxStaticCast<oxNode>(&root))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (oxSpatial* child = node->getChild(i); child && refusesSubtree(*child))
                return true;
    return false;
}

} // namespace

oxPointer<oxSpatial> oxMeshProcessing::WrapRemesh(oxSpatial& root, float offset, bool absoluteOffset, bool merge,
                                                  unsigned projectionPasses, float precision, unsigned maxLevel,
                                                  unsigned samplesPerVoxelEdge, oxProgressNotifierInterface* progress)
{
    oxPointer<oxSpatial> merged;
    oxSpatial* work = &root;
    // The merge reads every mesh of the subtree before the distance fields
    // would check them one by one.
    if (merge && refusesSubtree(root))
        return oxPointer<oxSpatial>();
    if (merge) {
        merged = oxMeshUtils::MergeNodeGeometries(oxPointer<oxSpatial>(&root), 1e-6f);
        if (!merged)
            return oxPointer<oxSpatial>();
        work = merged.get();
    }
    // The new node takes its transforms from root, not from work, which may be the merged object.
    if (auto* node = oxStaticCast<oxNode>(work)) {
        oxPointer<oxNode> rebuilt(new oxNode());
        rebuilt->editLocalTransform(true) = root.getLocalTransform();
        rebuilt->editWorldTransform(true) = root.getWorldTransform();
        for (int i = 0; i < node->getNbChildren(); ++i) {
            oxSpatial* child = node->getChild(i);
            if (!child)
                continue;
            // Merging is off in the recursion because it has already been done for the whole
            // subtree, if requested. A child whose remeshing fails is left out while its siblings
            // go on.
            const oxPointer<oxSpatial> wrapped = WrapRemesh(*child, offset, absoluteOffset, false, projectionPasses,
                                                            precision, maxLevel, samplesPerVoxelEdge, progress);
            // A leaf that comes back as it is keeps its parent and is refused.
            if (wrapped)
                rebuilt->attachChild(wrapped.get());
        }
        return oxPointer<oxSpatial>(rebuilt.get());
    }
    if (auto* mesh = oxStaticCast<oxTriMesh>(work)) {
        oxSurfacicDistanceField field(mesh);
        field.setProgressNotifier(progress);
        if (absoluteOffset)
            field.setSurfaceOffset(offset);
        else
            field.setSurfaceOffsetWRTObjectScale(offset);
        const oxPointer<oxTriMesh> remeshed =
            field.remeshV2(projectionPasses, precision, maxLevel, samplesPerVoxelEdge);
        if (!remeshed)
            return oxPointer<oxSpatial>();
        // The geometry is built on the remeshed mesh's own buffers, then placed with the
        // transforms of the mesh that was remeshed.
        oxPointer<oxGeometry> geometry(
            new oxGeometry(remeshed->getVertexBuffer(), remeshed->getIndexBuffer(), true, -2));
        geometry->editWorldTransform(true) = work->getWorldTransform();
        geometry->editLocalTransform(true) = work->getLocalTransform();
        return oxPointer<oxSpatial>(geometry.get());
    }
    // Other leaf types are returned as the same object, not as a copy.
    return oxPointer<oxSpatial>(work);
}

} // namespace ox
