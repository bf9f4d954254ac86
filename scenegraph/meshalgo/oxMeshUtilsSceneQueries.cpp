/*
 * Answers questions about a scene graph and makes small edits to it: which meshes, textures and
 * images lie below a node, whether something is animated, and where it sits under a
 * level-of-detail node. The gathering functions hand a functor to oxSceneGraphVisitor and filter
 * what it collects, and the image queries then go from geometry to texture state to texture to
 * image. Ancestor queries follow parent links upwards, while the material and light edits walk
 * down over the children with their own stack. Nothing is kept between calls. Results are raw
 * pointers, so a returned list does not keep its objects alive.
 */
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

#include <iostream>

namespace ox {

namespace {

// The value that takes every texture whatever its type (it is also the
// bump-map type, which therefore cannot be asked for alone).
constexpr int kAnyTextureType = oxTexture::BUMP;

// Empties the list before the walk, so earlier contents are lost even when the root is null. The
// GetMeshes overloads inherit this; callers that want to add to a list must gather into a local
// one first, as GetObjectsByName does.
template <class T>
void collectNodes(std::vector<T*>& nodes, oxSpatial* root, bool includeIgnored)
{
    nodes.clear();
    if (!root)
        return;
    oxMeshUtils::GetNodeFunctor<T> functor(nodes, includeIgnored, true);
    oxSceneGraphVisitor(functor).preApply(root);
}

// A compound texture contributes the images of its maps instead of one of its own: a mix with both
// maps set adds two entries, with one map set it adds one. The maps are not unfolded further. What
// GetImage returns is stored untested, so users of the list should be ready for null entries.
void appendTextureImages(const oxTexture* texture, std::vector<oxImage*>& images)
{
    switch (texture->getCompoundType()) {
    case oxTexture::CT_NONE:
        images.push_back(texture->GetImage());
        return;
    case oxTexture::CT_MIX:
        if (const oxMixTexture* mix = oxStaticCast<oxMixTexture>(texture)) {
            if (mix->getMap1())
                images.push_back(mix->getMap1()->GetImage());
            if (mix->getMap2())
                images.push_back(mix->getMap2()->GetImage());
        }
        return;
    case oxTexture::CT_FALLOFF:
        if (const oxFalloffTexture* falloff = oxStaticCast<oxFalloffTexture>(texture)) {
            if (falloff->getMap1())
                images.push_back(falloff->getMap1()->GetImage());
            if (falloff->getMap2())
                images.push_back(falloff->getMap2()->GetImage());
        }
        return;
    // Any other compound type adds no image; the message is the only sign of it, since the caller
    // gets no status.
    default:
        std::cerr << "not supported yet" << std::endl;
        return;
    }
}

// type < 0: every texture.
void appendGeometryImages(const oxBaseGeometry* geometry, std::vector<oxImage*>& images, int type)
{
    const oxTextureState* state = geometry ? geometry->getTextureState() : nullptr;
    if (!state)
        return;
    for (unsigned i = 0; i < state->getNbTexture(); ++i) {
        const oxTexture* texture = state->getTexture(i);
        if (!texture)
            continue;
        // A negative type and kAnyTextureType both switch the filter off; any other value keeps
        // just the textures whose base type equals it.
        if (type >= 0 && type != kAnyTextureType && texture->getBaseTexType() != type)
            continue;
        appendTextureImages(texture, images);
    }
}

// Looks at this one object, not at its parents; the callers do the climbing. Either a skin or
// keyframe controller or an exact name match is enough, so with an empty name list the controllers
// alone decide.
bool isAnimated(const oxSpatial* spatial, const std::vector<std::string>& names)
{
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
        const oxController* controller = spatial->GetController(i);
        if (controller && (controller->IsDerived(oxSkinControllerBase::TYPE) ||
                           controller->IsDerived(oxKeyframeController::TYPE)))
            return true;
    }
    for (const std::string& name : names)
        if (spatial->GetName() == name)
            return true;
    return false;
}

} // namespace

void oxMeshUtils::GetoxGeometryTMNodeFunctor::onObject(oxSpatial* spatial)
{
    if (oxGeometry* geometry = oxStaticCast<oxGeometry>(spatial))
        mNodes.push_back(geometry);
}

void oxMeshUtils::GetMeshes(std::vector<oxRenderableSpatial*>& meshes, oxSpatial* root, bool includeIgnored)
{
    collectNodes(meshes, root, includeIgnored);
}

void oxMeshUtils::GetMeshes(std::vector<oxSpatial*>& meshes, oxSpatial* root, bool includeIgnored)
{
    collectNodes(meshes, root, includeIgnored);
}

void oxMeshUtils::GetMeshes(std::vector<oxGeometry*>& meshes, oxSpatial* root, bool includeIgnored)
{
    collectNodes(meshes, root, includeIgnored);
}

void oxMeshUtils::GetMeshes(std::vector<oxTriMesh*>& meshes, oxSpatial* root, bool includeIgnored)
{
    collectNodes(meshes, root, includeIgnored);
}

// Adds to the list without emptying it here, unlike GetMeshes. The last functor argument is the
// sole difference from GetoxGeometriesWithoutFlag, and the unnamed bool has no effect.
void oxMeshUtils::GetoxGeometriesWithFlag(oxSpatial* root, std::vector<oxGeometry*>& geometries, uint32_t mask, bool)
{
    if (!root)
        return;
    GetoxGeometryTMNodeFunctor functor(geometries, mask, true);
    oxSceneGraphVisitor(functor).preApply(root);
}

void oxMeshUtils::GetoxGeometriesWithoutFlag(oxSpatial* root, std::vector<oxGeometry*>& geometries, uint32_t mask,
                                             bool)
{
    if (!root)
        return;
    GetoxGeometryTMNodeFunctor functor(geometries, mask, false);
    oxSceneGraphVisitor(functor).preApply(root);
}

// Matches are appended in visiting order, and several objects with the same name are all reported.
// The root is only a starting point for the walk, so a null root adds nothing.
void oxMeshUtils::GetObjectsByName(const std::string& name, oxNode* root, std::vector<oxSpatial*>& objects,
                                   bool includeIgnored)
{
    std::vector<oxSpatial*> all;
    collectNodes(all, root, includeIgnored);
    for (oxSpatial* spatial : all)
        if (spatial->GetName() == name)
            objects.push_back(spatial);
}

// Slots are copied without a null test, so an empty slot shows up as a null entry, whereas the
// image queries skip it. The unnamed type argument does not filter.
void oxMeshUtils::GetTextures(const oxBaseGeometry* geometry, std::vector<oxTexture*>& textures, int)
{
    const oxTextureState* state = geometry ? geometry->getTextureState() : nullptr;
    if (!state)
        return;
    for (unsigned i = 0; i < state->getNbTexture(); ++i)
        textures.push_back((*state)[i].get());
}

void oxMeshUtils::GetImages(oxBaseGeometry* geometry, std::vector<oxImage*>& images, int type)
{
    appendGeometryImages(geometry, images, type);
}

// Appends to the images, and the unnamed bool is not used: the geometries are always collected
// with includeIgnored false. Images are not made unique, so a texture shared by two geometries
// lists its image twice.
void oxMeshUtils::GetImages(oxSpatial* root, std::vector<oxImage*>& images, bool)
{
    std::vector<oxBaseGeometry*> geometries;
    collectNodes(geometries, root, false);
    GetImages(geometries, images);
}

void oxMeshUtils::GetImages(const std::vector<oxBaseGeometry*>& geometries, std::vector<oxImage*>& images)
{
    // The -1 takes every texture type. Null geometries in the list are tolerated, because
    // appendGeometryImages tests for them.
    for (const oxBaseGeometry* geometry : geometries)
        appendGeometryImages(geometry, images, -1);
}

// Both flags are only ever raised, never lowered. The caller must set them to false first, and can
// then pass the same pair for several geometries to learn whether any of them raised one.
void oxMeshUtils::hasOpacity(oxGeometry* geometry, bool& transparentMaterial, bool& opacityMap)
{
    if (!geometry)
        return;
    if (const oxMaterialState* material = geometry->getMaterialState())
        if (material->getAlpha() < 0.01f)
            transparentMaterial = true;
    if (hasTextureType(geometry, oxTexture::OPACITY))
        opacityMap = true;
}

// Compares the type literally: kAnyTextureType has no special meaning here, so asking for BUMP
// finds bump maps alone, unlike in GetImages.
bool oxMeshUtils::hasTextureType(oxGeometry* geometry, int type)
{
    const oxTextureState* state = geometry ? geometry->getTextureState() : nullptr;
    if (!state)
        return false;
    for (unsigned i = 0; i < state->getNbTexture(); ++i) {
        const oxTexture* texture = state->getTexture(i);
        if (texture && texture->getBaseTexType() == type)
            return true;
    }
    return false;
}

oxSpatial* oxMeshUtils::getFirstAnimatedAncestor(oxSpatial* spatial, const std::vector<std::string>& names)
{
    // The search starts at the object itself, so an animated object is its own answer; otherwise
    // the nearest animated ancestor wins.
    for (oxSpatial* current = spatial; current; current = current->editParent())
        if (isAnimated(current, names))
            return current;
    return nullptr;
}

// Same climb as getFirstAnimatedAncestor, for callers that hold a const object and need only a yes
// or no.
bool oxMeshUtils::hasGeometricAnimation(const oxSpatial* spatial, const std::vector<std::string>& names)
{
    for (const oxSpatial* current = spatial; current; current = current->getParent())
        if (isAnimated(current, names))
            return true;
    return false;
}

void oxMeshUtils::selfIlluminate(oxNode* node)
{
    if (!node)
        return;
    // An explicit stack: deep assemblies must not exhaust the call stack.
    std::vector<oxNode*> stack{node};
    while (!stack.empty()) {
        oxNode* current = stack.back();
        stack.pop_back();
        for (int i = 0; i < current->getNbChildren(); ++i) {
            oxSpatial* child = current->getChild(i);
            if (oxGeometry* geometry = oxStaticCast<oxGeometry>(child)) {
                if (oxMaterialState* material = geometry->editMaterialState(true))
                    material->setEmissive(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
            } else if (oxNode* group = oxStaticCast<oxNode>(child)) {
                stack.push_back(group);
            }
        }
    }
}

void oxMeshUtils::stripLights(oxNode* node)
{
    if (!node)
        return;
    // Counted pointers keep a waiting group alive until its turn comes. The starting node is not
    // tested for being a light itself, and a removed light node takes its whole subtree along,
    // since it is never put on the stack.
    std::vector<oxPointer<oxNode>> stack{node};
    while (!stack.empty()) {
        oxPointer<oxNode> current = stack.back();
        stack.pop_back();
        // Removal shifts the later children down: the slot is read again.
        for (int i = 0; i < current->getNbChildren();) {
            oxSpatial* child = current->getChild(i);
            if (child && child->IsDerived(oxLightNode::TYPE)) {
                current->removeChildAt(i);
                continue;
            }
            if (oxNode* group = oxStaticCast<oxNode>(child))
                stack.emplace_back(group);
            ++i;
        }
    }
}

// Meshes that already have a material are left alone, so a second call changes nothing. Each
// remaining mesh gets a state of its own, so a later edit to one does not recolour the others.
void oxMeshUtils::SetDefaultMaterialState(std::vector<oxTriMesh*>* meshes)
{
    if (!meshes)
        return;
    for (oxTriMesh* mesh : *meshes) {
        if (!mesh || mesh->getMaterialState())
            continue;
        oxMaterialState* material = new oxMaterialState;
        material->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
        mesh->setMaterialState(material, true);
    }
}

void oxMeshUtils::CopyCamera(oxCamera* destination, const oxCamera* source)
{
    if (!destination || !source)
        return;
    destination->SetLocation(source->GetLocation());
    // The order is direction, up, right. All three are vectors of one type, so swapped arguments
    // would still compile.
    destination->SetAxes(source->GetDVector(), source->GetUVector(), source->GetRVector());
    destination->SetFrustum(source->GetRMin(), source->GetRMax(), source->GetUMin(), source->GetUMax(),
                            source->GetDMin(), source->GetDMax());
}

// Begins at the parent, so a level-of-detail node passed in is not its own answer; with nested
// ones the nearest is returned.
oxLODNode* oxMeshUtils::GetLODParent(oxSpatial* spatial)
{
    for (oxSpatial* current = spatial ? spatial->editParent() : nullptr; current; current = current->editParent())
        if (oxLODNode* lod = oxStaticCast<oxLODNode>(current))
            return lod;
    return nullptr;
}

// The trailing pointer stays one step below the current ancestor, so at the level-of-detail node
// it is the direct child whose slot is the level. For a mesh inside a group that is the second
// child, the group is looked up and the result is 1. Zero also means that there is no such
// ancestor; GetLODParent tells the two apart.
int oxMeshUtils::GetLODLevel(const oxSpatial* spatial)
{
    const oxSpatial* below = spatial;
    for (const oxSpatial* current = spatial ? spatial->getParent() : nullptr; current;
         below = current, current = current->getParent()) {
        if (const oxLODNode* lod = oxStaticCast<oxLODNode>(current)) {
            const int slot = lod->getChildIndex(below);
            return slot < 0 ? 0 : slot;
        }
    }
    return 0;
}

void oxMeshUtils::removeChildFromLODNode(oxSpatial* child)
{
    if (!child)
        return;
    oxNode* parent = oxStaticCast<oxNode>(child->editParent());
    if (!parent)
        return;
    // Held: removing the level-of-detail node from its parent may free it.
    oxPointer<oxNode> keep = parent;
    // The value -1 marks an ordinary parent, which is never removed. For a level-of-detail node
    // only filled slots count, and this must happen before the removal: an empty slot plus the
    // child gives 1, so the node goes too, while two filled slots give 2 and it stays.
    int children = -1;
    if (parent->IsDerived(oxLODNode::TYPE)) {
        children = 0;
        for (int i = 0; i < parent->getNbChildren(); ++i)
            if (parent->getChild(i))
                ++children;
    }
    // The child may be freed here if nothing else holds it, so it must not be used below this
    // line.
    parent->removeChild(child);
    // Only this one level is tidied up; a grandparent left without children stays in the graph.
    if (children == 1)
        if (oxNode* grandParent = oxStaticCast<oxNode>(parent->editParent()))
            grandParent->removeChild(parent);
}

} // namespace ox
