/*
 * Swaps triangle meshes for level-of-detail nodes in place, lets the functor fill in the levels,
 * and hands each mesh's controllers to the new node.
 */
#include "scenegraph/nodes/oxLODBuilder.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <vector>

namespace ox {

void oxLODBuilder::BuildLOD(oxNode* node, const SimplifyFunctor& functor)
{
    if (!node)
        return;
    // Collecting all meshes before changing any keeps the replacements from altering the tree
    // during the walk.
    std::vector<oxTriMesh*> meshes;
    oxMeshUtils::GetNodeFunctor<oxTriMesh> collect(meshes, true, true);
    oxSceneGraphVisitor visitor(collect);
    visitor.apply(node);
    for (oxTriMesh* mesh : meshes)
        BuildLOD(mesh, functor);
}

void oxLODBuilder::BuildLOD(oxTriMesh* mesh, const SimplifyFunctor& functor)
{
    if (!mesh)
        return;
    // Replacing the mesh drops its parent's reference: it may be the last one.
    oxPointer<oxTriMesh> hold(mesh);
    oxSpatial* parentSpatial = const_cast<oxSpatial*>(mesh->getParent());
    oxNode* parent = oxStaticCast<oxNode>(parentSpatial);
    // The check on the parent keeps a second run from wrapping existing levels again.
    if (!parent || parent->IsDerived(oxLODNode::TYPE))
        return;
    oxPointer<oxLODNode> lod = new oxLODNode;
    if (!parent->replaceChild(mesh, lod.get()))
        return;
    // By now the mesh has left its parent, so the functor can attach it as a level. It still has
    // its controllers at this point.
    functor(lod.get(), mesh);
    // The controllers are gathered first because detaching shortens the list being indexed; the
    // counted pointers keep each one alive between the two owners.
    std::vector<oxPointer<oxController>> controllers;
    for (int i = 0; i < mesh->GetControllerQuantity(); ++i)
        if (oxController* controller = mesh->GetController(i))
            controllers.emplace_back(controller);
    for (const oxPointer<oxController>& controller : controllers) {
        mesh->DetachController(controller.get());
        lod->AttachController(controller.get());
    }
}

} // namespace ox
