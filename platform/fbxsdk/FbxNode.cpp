/*
 * Builds the node tree and keeps each node's local placement in properties. Links to children,
 * parents and materials are plain pointers, while the objects made here belong to the container's
 * manager. The transform methods only convert between a matrix and the three Lcl properties, so
 * those properties are the single record of a node's placement.
 */
#include "platform/fbxsdk/FbxNode.h"

#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/detail/FbxContent.h"

namespace ox::fbx {

using detail::sceneOf;

FbxNodeAttribute::FbxNodeAttribute(FbxManager& manager, FbxScene* scene, const char* name, const FbxClassId& classId,
                                   EType type)
    : FbxObject(manager, scene, name, classId), mType(type)
{}

FbxNodeAttribute* FbxNodeAttribute::Create(FbxObject* container, const char* name, EType type)
{
    if (!container)
        return nullptr;
    return container->GetFbxManager()->adopt(
        new FbxNodeAttribute(*container->GetFbxManager(), sceneOf(container), name, ClassId, type));
}

FbxNode::FbxNode(FbxManager& manager, FbxScene* scene, const char* name) : FbxObject(manager, scene, name, ClassId)
{
    Show = FbxProperty::Create(this, FbxBoolDT, "Show");
    Show.Set(true);
    Visibility = FbxProperty::Create(this, FbxDoubleDT, "Visibility");
    Visibility.Set(1.0);
    LclTranslation = FbxProperty::Create(this, FbxDouble3DT, "Lcl Translation");
    LclRotation = FbxProperty::Create(this, FbxDouble3DT, "Lcl Rotation");
    LclScaling = FbxProperty::Create(this, FbxDouble3DT, "Lcl Scaling");
    // Scale has to start at 1 on each axis, since a zero scale would collapse the node's geometry
    // to a point.
    LclScaling.Set(FbxDouble3{1, 1, 1});
}

// The container supplies both the manager that will own the node and the scene it belongs to; it
// does not become the parent, which takes AddChild.
FbxNode* FbxNode::Create(FbxObject* container, const char* name)
{
    if (!container)
        return nullptr;
    return container->GetFbxManager()->adopt(new FbxNode(*container->GetFbxManager(), sceneOf(container), name));
}

bool FbxNode::AddChild(FbxNode* child)
{
    // A node has at most one parent, so a child that already has one is refused, not moved.
    if (!child || child == this || child->mParent)
        return false;
    child->mParent = this;
    mChildren.push_back(child);
    return true;
}

// Answers the slot that GetMaterial takes. Adding the same material twice gives it two slots, and
// null adds none.
int FbxNode::AddMaterial(FbxSurfaceMaterial* material)
{
    if (!material)
        return -1;
    mMaterials.push_back(material);
    return int(mMaterials.size()) - 1;
}

FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < mMaterials.size() ? mMaterials[size_t(index)] : nullptr;
}

// The time argument is ignored: the result comes from the current property values alone.
FbxAMatrix FbxNode::EvaluateLocalTransform(double) const
{
    return FbxAMatrix(LclTranslation.Get<FbxDouble3>(), LclRotation.Get<FbxDouble3>(), LclScaling.Get<FbxDouble3>());
}

// The matrix is split into translation, rotation and scale, and a later EvaluateLocalTransform
// rebuilds it from those parts.
void FbxNode::SetLocalTransform(const FbxAMatrix& matrix)
{
    LclTranslation.Set(matrix.GetT());
    LclRotation.Set(matrix.GetR());
    LclScaling.Set(matrix.GetS());
}

} // namespace ox::fbx
