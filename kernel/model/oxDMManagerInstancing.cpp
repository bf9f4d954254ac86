/*
 * Turns a loaded scene graph into database components and instances, and places further copies of
 * its shared sub-scenes. A map from scene node to component id is filled first, either by creating
 * components or by reading the ids of nodes already placed. The placeholders are then taken out of
 * the tree and listed as placements, and each placement goes through instanciateBranch, which
 * attaches a node and creates one instance per node below it. A placed node carries its instance
 * id in its name, and mInstanceSpatials leads from the id back to the node, so name, table and
 * database have to change together.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/application/kydInstanciateNode.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/kydInstance.h"
#include "kernel/database/kydInstancesInformation.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/detail/kydSpatialMetadata.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxXRefNode.h"

#include <cstdio>
#include <iostream>
#include <cstring>
#include <set>

namespace kyd {

// GetInstanceIdFromName spells this prefix out again in its scan format. Both must change
// together, or names written by renameSpatial can no longer be read back.
const char* const oxDMManager::kInstancePrefix = "#kyd::i#";

namespace {

// One step of an instancing walk: a placed node, the node of the component's
// own tree it stands for, and the instance it goes under.
struct WorkItem {
    ox::oxSpatial* node;
    // Key for the component map. It is the same pointer as node when the shared node itself is
    // placed, and another one when node is a copy.
    ox::oxSpatial* source;
    oxDMInstanceId parent;
};

ox::oxSemanticMetaData* semanticOf(ox::oxSpatial* spatial)
{
    return ox::oxStaticCast<ox::oxSemanticMetaData>(spatial->findMetadata(ox::oxSemanticMetaData::MetadataTypeId));
}

bool isPlaceholder(const ox::oxSpatial* spatial)
{
    // An exact type test: an object of a class derived from kydInstance is not a placeholder here.
    return spatial && spatial->IsExactly(kydInstance::TYPE);
}

// From child index position on, the first that is neither null nor a
// placeholder; position moves past it, or to the end when there is none.
ox::oxSpatial* nextLegitChild(int& position, ox::oxNode* node)
{
    // With the children null, placeholder, A, B and position 0, the first call returns A and
    // leaves position at 3, the second returns B and leaves 4, and the third returns null.
    for (; position < node->getNbChildren(); ++position) {
        ox::oxSpatial* child = node->getChild(position);
        if (child && !isPlaceholder(child)) {
            ++position;
            return child;
        }
    }
    position = node->getNbChildren();
    return nullptr;
}

// Pairs the node's children, placeholders left out, with the source's in
// order (the node is the source or a copy of it) and queues them under
// parent. False when a child finds no counterpart.
bool pushChildPairs(ox::oxSpatial* spatial, ox::oxSpatial* source, oxDMInstanceId parent, std::vector<WorkItem>& work)
{
    auto* group = ox::oxStaticCast<ox::oxNode>(spatial);
    // A leaf has nothing to pair, which counts as success.
    if (!group)
        return true;
    auto* sourceGroup = ox::oxStaticCast<ox::oxNode>(source);
    int position = 0;
    for (int i = 0; i < group->getNbChildren(); ++i) {
        ox::oxSpatial* child = group->getChild(i);
        if (!child || isPlaceholder(child))
            continue;
        // position lives across the loop, so each source child is used at most once. Counting only
        // legitimate children on both sides lets the pairs match even if placeholders are gone
        // from one tree and still present in the other.
        ox::oxSpatial* sourceChild = sourceGroup ? nextLegitChild(position, sourceGroup) : nullptr;
        if (!sourceChild)
            return false;
        work.push_back({child, sourceChild, parent});
    }
    return true;
}

// Gives the geometries of a shared sub-scene their auto-rotation data before
// any copy of them is made, so that the copies share them.
void prepareAutoRotation(ox::oxSpatial* shared)
{
    std::vector<ox::oxSpatial*> work{shared};
    while (!work.empty()) {
        ox::oxSpatial* spatial = work.back();
        work.pop_back();
        if (!spatial || isPlaceholder(spatial))
            continue;
        // The walk stops at a geometry and gives groups nothing themselves: their sums are made
        // later, in loadInstanciations.
        if (ox::oxStaticCast<ox::oxGeometry>(spatial)) {
            ox::oxAutoRotationSystemMD::CheckAndInitMetadata(spatial);
        } else if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
            for (int i = 0; i < node->getNbChildren(); ++i)
                work.push_back(node->getChild(i));
        }
    }
}

} // namespace

// Creates one component for each node that is not a placeholder and records it in out, which also
// serves as the set of visited nodes. Given a parent, the scene's root takes over that existing
// component instead of getting a new one, and parent is returned. Otherwise the first component
// created, the root's, is the result.
oxDMComponentId oxDMManager::createComponents(ox::oxSpatial* scene, NodeComponentMap& out, oxDMComponentId parent,
                                              bool fromCadDriver, const std::list<QString>& files)
{
    oxDMComponentId result;
    std::vector<ox::oxSpatial*> work;
    if (parent != oxDMComponentId()) {
        const bool unreachable = fromCadDriver && scene->IsDerived(ox::oxGeometry::TYPE);
        if (!mDatabase->updateComponent(parent, semanticOf(scene), unreachable))
            std::cout << "Could not update component " << parent.id << std::endl;
        // The semantic data were handed to the database just above, so they can leave the node
        // only now.
        detail::removeSpatialMetadata(scene, ox::oxSemanticMetaData::MetadataTypeId);
        // The root is entered by hand and its children are queued directly: queued itself, it
        // would be skipped by the loop below as already known.
        out.emplace(scene, parent);
        result = parent;
        if (auto* node = ox::oxStaticCast<ox::oxNode>(scene))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (ox::oxSpatial* child = node->getChild(i))
                    work.push_back(child);
    } else {
        work.push_back(scene);
    }
    // A shared sub-scene reached only through placeholders (a scene stream
    // may hold no copy of it in the tree) still needs its components, or
    // none of its placements could be instanced. It is walked after the
    // tree, so a sub-scene that is also in the tree keeps the component of
    // its place there.
    std::vector<ox::oxSpatial*> unplaced;
    while (!work.empty() || !unplaced.empty()) {
        if (work.empty()) {
            ox::oxSpatial* shared = unplaced.back();
            unplaced.pop_back();
            // Several placeholders can queue the same sub-scene. The first walk enters it in out,
            // and the later entries are dropped here.
            if (out.find(shared) == out.end())
                work.push_back(shared);
            continue;
        }
        ox::oxSpatial* spatial = work.back();
        work.pop_back();
        if (!spatial)
            continue;
        if (isPlaceholder(spatial)) {
            ox::oxSpatial* shared = static_cast<kydInstance*>(spatial)->getInstance();
            // A sub-scene that has a parent is left to the walk of the tree it hangs in.
            if (shared && !shared->getParent())
                unplaced.push_back(shared);
            continue;
        }
        if (out.find(spatial) != out.end())
            continue;
        const oxDMComponentId id =
            mDatabase->createComponent(semanticOf(spatial), fromCadDriver && spatial->IsDerived(ox::oxGeometry::TYPE));
        // The scene is the first node popped, so the id kept here is that of the root and not of a
        // child.
        if (result == oxDMComponentId())
            result = id;
        detail::removeSpatialMetadata(spatial, ox::oxSemanticMetaData::MetadataTypeId);
        out.emplace(spatial, id);
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
            // The referenced file is not read here. The task remembers the component that stands
            // for the reference and the chain of files that led to it, and getLoadTasks hands it
            // out later.
            if (auto* reference = ox::oxStaticCast<ox::oxXRefNode>(node))
                mLoadTasks.push_back(LoadTask{QString::fromUtf8(reference->getUtf8FilePath().c_str()), id, files});
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (ox::oxSpatial* child = node->getChild(i))
                    work.push_back(child);
        }
    }
    return result;
}

// Counterpart of createComponents for a scene that is already in the model: it creates nothing and
// finds each node's component through the node's instance id. A root component given by the caller
// is taken as it is, without looking at the root's own id.
void oxDMManager::getComponentsFromLoadedFile(ox::oxSpatial* scene, NodeComponentMap& out,
                                              oxDMComponentId rootComponent) const
{
    std::vector<ox::oxSpatial*> work;
    auto pushChildren = [&work](ox::oxSpatial* spatial) {
        if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (ox::oxSpatial* child = node->getChild(i))
                    work.push_back(child);
    };
    if (rootComponent != oxDMComponentId()) {
        out.emplace(scene, rootComponent);
        pushChildren(scene);
    } else {
        work.push_back(scene);
    }
    const auto& instances = mDatabase->getInstanceDataMap();
    while (!work.empty()) {
        ox::oxSpatial* spatial = work.back();
        work.pop_back();
        if (!spatial || isPlaceholder(spatial))
            continue;
        const oxDMInstanceId id = getInstanceId(spatial);
        // A node whose id names no used slot is still entered, with a null component. Testing the
        // slot first keeps a stale or foreign id from indexing the table.
        const oxDMComponentId component =
            isUsedSlot(instances, id.id) ? instances[id.id].componentId : oxDMComponentId();
        out.emplace(spatial, component);
        pushChildren(spatial);
    }
}

// Lists every placeholder as a placement and detaches it from its parent. Collecting them all
// before the first removal keeps the child lists unchanged while the visitor walks them.
void oxDMManager::retrieveInstanciations(ox::oxSpatial* scene, std::vector<DMInstanciation>& out,
                                         std::vector<ox::oxPointer<ox::oxSpatial>>& keep)
{
    std::vector<kydInstance*> placeholders;
    ox::oxMeshUtils::GetNodeFunctor<kydInstance> collect(placeholders, true, true);
    ox::oxSceneGraphVisitor(collect).apply(scene);
    // The placements inside shared sub-scenes that stand nowhere in the
    // scene (reached only through placeholders) are placements too.
    std::set<ox::oxSpatial*> walked;
    // The vector grows inside the loop, so it is walked by index and its size is read again on
    // each turn; an iterator could be invalidated by the insert.
    for (size_t i = 0; i < placeholders.size(); ++i) {
        ox::oxSpatial* shared = placeholders[i]->getInstance();
        // The walked set makes a sub-scene placed many times give up its inner placeholders once,
        // and ends the search when sub-scenes refer to each other.
        if (!shared || shared->getParent() || !walked.insert(shared).second)
            continue;
        std::vector<kydInstance*> inside;
        ox::oxMeshUtils::GetNodeFunctor<kydInstance> collectInside(inside, true, true);
        ox::oxSceneGraphVisitor(collectInside).apply(shared);
        placeholders.insert(placeholders.end(), inside.begin(), inside.end());
    }
    kydInstancesInformation information;
    for (kydInstance* placeholder : placeholders) {
        // The placeholder may hold the last reference to itself and its sub-scene.
        ox::oxPointer<ox::oxSpatial> hold(placeholder);
        auto* parent = ox::oxStaticCast<ox::oxNode>(placeholder->editParent());
        ox::oxSpatial* shared = placeholder->getInstance();
        // Keeps the sub-scene alive for the caller once the placeholder that referred to it is
        // released.
        if (shared)
            keep.emplace_back(shared);
        const ox::oxGenericTransformation<float> transformation = placeholder->getLocalTransform();
        const std::string name = placeholder->GetName();
        if (parent)
            parent->removeChild(placeholder);
        ox::oxVariantMapImpl metadata;
        if (auto* instance = ox::oxStaticCast<ox::oxInstanceMetaData>(
                placeholder->findMetadata(ox::oxInstanceMetaData::MetadataTypeId)))
            metadata = instance->getMd();
        // parent is null for a placeholder that stands at the top, and loadInstanciations then
        // places the sub-scene directly under the model root.
        information.addInstance(parent, shared, transformation, name, metadata);
    }
    information.buildInstanciationList(out);
}

// Builds a placement into a sub-scene that has no instance yet. It touches only the scene graph:
// the database learns of the node when the enclosing sub-scene goes through instanciateBranch.
void oxDMManager::placeUnder(DMInstanciation& placement)
{
    ox::oxPointer<ox::oxSpatial> node = placement.spatial;
    // The first placement uses the shared node itself and later ones a copy. With S placed twice
    // under A, the first call attaches S, which then has a parent, so the second call attaches a
    // copy of S.
    if (placement.spatial->getParent()) {
        node = instanciateNode(placement.spatial, true, false);
        if (!node)
            return;
    }
    // The placement's transform replaces the one the node had and is not multiplied with it.
    node->editLocalTransform(true) = placement.transformation;
    if (!placement.name.empty())
        node->SetName(placement.name);
    if (!placement.metadata.empty()) {
        ox::oxPointer<ox::oxInstanceMetaData> own = new ox::oxInstanceMetaData;
        own->editMd() = placement.metadata;
        node->setMetadata(own.get());
    }
    placement.parent->attachChild(node.get());
}

// Works through the list in order, and the order matters: a placement into a sub-scene has to come
// before that sub-scene is copied, or the copy would lack it.
void oxDMManager::loadInstanciations(std::vector<DMInstanciation>& list, const NodeComponentMap& map)
{
    // Copies share their source's metadata, and a geometry's auto-rotation
    // data depend only on the buffers the copies share too: made on each
    // shared geometry before it is copied, they are computed and kept once,
    // not once per placement when the loaded model gets them.
    std::set<ox::oxSpatial*> prepared;
    for (const DMInstanciation& placement : list)
        if (placement.spatial && prepared.insert(placement.spatial).second)
            prepareAutoRotation(placement.spatial);
    // The groups' data sum their children's, complete only once every
    // placement into the sub-scene is in: made just before its first copy,
    // they are shared by all copies too.
    std::set<ox::oxSpatial*> summed;

    for (DMInstanciation& placement : list) {
        if (!placement.spatial)
            continue;
        // Having a parent means that the next use of the sub-scene is a copy, so this is the last
        // moment at which the data can still be shared by all copies.
        if (placement.spatial->getParent() && summed.insert(placement.spatial).second)
            ox::oxAutoRotationSystemMD::CheckAndInitMetadata(placement.spatial);
        // Stays the null id when the placement has no parent, which sends the branch to the model
        // root. A parent named #kyd::i#12 gives target 12.
        oxDMInstanceId target;
        if (placement.parent && !GetInstanceIdFromName(placement.parent->GetName(), target)) {
            // The parent is a shared sub-scene that is not placed yet: the
            // placement becomes part of it, and is instanced with each of
            // its placements.
            placeUnder(placement);
            continue;
        }
        // Read again for every placement, because the previous one may just have given the shared
        // node its parent.
        const bool copy = placement.spatial->getParent() != nullptr;
        if (!copy) {
            // The shared node itself is placed (no copy of it is in the
            // scene yet): it takes the placement's transform and name, as a
            // copy would.
            placement.spatial->editLocalTransform(true) = placement.transformation;
            if (!placement.name.empty())
                placement.spatial->SetName(placement.name);
        }
        // With copy false, instanciateBranch uses neither the transform nor the name passed to it,
        // which is why both were set on the node above.
        instanciateBranch(placement.spatial, placement.transformation, placement.name, &placement.metadata, target,
                          map, copy, false);
    }
}

// Works in three steps: it takes the source or a copy of it, attaches it under the target or in
// the target's place, then walks the branch and gives its nodes instances. Returns the attached
// node, or null when there is no source, the copy fails, the model would contain itself, the
// target cannot hold children, or the children of a node and its source do not pair up.
ox::oxSpatial* oxDMManager::instanciateBranch(ox::oxSpatial* source,
                                              const ox::oxGenericTransformation<float>& transformation,
                                              const std::string& name, const ox::oxVariantMapImpl* metadata,
                                              oxDMInstanceId target, const NodeComponentMap& map, bool copy,
                                              bool replace)
{
    ox::oxSpatial* targetNode = target.id != 0 ? getInstanceSpatial(target) : nullptr;
    const auto& instances = mDatabase->getInstanceDataMap();

    ox::oxPointer<ox::oxSpatial> node;
    if (copy) {
        if (!source)
            return nullptr;
        // The component placed must not be the target or one of its
        // ancestors: the model would contain itself. A target that the
        // branch replaces is an instance of the placed component already
        // (every further reference to a file read once is): only its
        // ancestors count.
        oxDMComponentId placed;
        // The map knows the nodes of the scene being loaded. A source that is missing from it may
        // already be placed, and then its instance id leads to the component.
        if (const auto found = map.find(source); found != map.end())
            placed = found->second;
        else if (const oxDMInstanceId id = getInstanceId(source); isUsedSlot(instances, id.id))
            placed = instances[id.id].componentId;
        // If instance 7 under instance 3 is to be replaced, the climb starts at 3; if the branch
        // goes below 7, it starts at 7 itself.
        const oxDMInstanceId checked = replace && target.id != 0 ? mDatabase->getParentInstanceId(target) : target;
        // A null component is left out of the test, since hasInstanciationLoop reads an unused
        // slot as a null component too and would report a match.
        if (checked.id != 0 && placed != oxDMComponentId() && hasInstanciationLoop(checked, placed))
            return nullptr;
        node = instanciateNode(source, true, false);
        if (!node)
            return nullptr;
        node->editLocalTransform(true) = transformation;
        if (!name.empty())
            node->SetName(name);
    } else {
        if (!source)
            return nullptr;
        node = source;
    }

    std::vector<WorkItem> work;
    if (replace && targetNode) {
        // Holds the old node past replaceChild, which may drop the last other reference to it.
        ox::oxPointer<ox::oxSpatial> replaced(targetNode);
        ox::oxGenericTransformation<float> composed;
        // The target keeps its place and the new node's own transform applies inside it: with
        // plain shifts of 5 for the target and 2 for the node along one axis, the node ends up at
        // 7.
        composed.Product(targetNode->getLocalTransform(), node->getLocalTransform());
        node->editLocalTransform(true) = composed;
        if (ox::oxMetadataInterface* rotation =
                targetNode->findMetadata(ox::oxAutoRotationSystemMD::MetadataTypeId)) {
            ox::oxRttiInterface* clone = nullptr;
            // The rotation data are cloned so that the new node has its own. Whatever a failed
            // Clone left behind is deleted, and a null pointer is harmless there.
            if (rotation->Clone(clone))
                node->setMetadata(ox::oxStaticCast<ox::oxMetadataInterface>(clone));
            else
                delete clone;
        }
        node->setCullingMode(targetNode->getCullingMode());
        if (auto* parent = ox::oxStaticCast<ox::oxNode>(targetNode->editParent()))
            parent->replaceChild(targetNode, node.get());
        // The node takes over the id of the node it replaces, so links in the database to that
        // instance stay valid and no new instance is created for the root.
        renameSpatial(node.get(), target);
        replaceInstance(node.get(), target);
        // Only the children are queued, directly under target: the root already has its instance,
        // and queuing it would create a second one.
        pushChildPairs(node.get(), source, target, work);
        detail::removeSpatialMetadata(node.get(), ox::oxInstanceMetaData::MetadataTypeId);
        detail::removeSpatialMetadata(node.get(), RendererMetaData::MetadataTypeId);
    } else if (!targetNode) {
        // Without a target node the branch goes to the top of the model.
        modelRoot()->attachChild(node.get());
        work.push_back({node.get(), source, target});
    } else {
        auto* group = ox::oxStaticCast<ox::oxNode>(targetNode);
        if (!group)
            return nullptr;
        group->attachChild(node.get());
        work.push_back({node.get(), source, target});
    }

    while (!work.empty()) {
        const WorkItem item = work.back();
        work.pop_back();
        ox::oxSpatial* n = item.node;
        ox::oxSpatial* s = item.source;
        // Placeholders get no instance. The actual placements come from the list made by
        // retrieveInstanciations.
        if (!n || ox::oxStaticCast<kydInstance>(n))
            continue;

        oxDMComponentId component;
        // The usual case: the source node belongs to the scene whose components were just created
        // or read.
        if (const auto found = map.find(s); found != map.end()) {
            component = found->second;
        } else {
            oxDMInstanceId k;
            if (!s || !GetInstanceIdFromName(s->GetName(), k) || k.id == 0) {
                // The node gets the null id, so that a name copied from elsewhere cannot pass for
                // a valid instance. Its children are not visited.
                renameSpatialToNull(n);
                continue;
            }
            component = isUsedSlot(instances, k.id) ? instances[k.id].componentId : oxDMComponentId();
            // From here on, the children are paired with those of the component's first instance
            // instead of those of the source.
            s = getInstanceSpatial(mDatabase->getComponentFirstInstanceId(component));
        }

        // Has to be read before renameSpatial below: the name still tells which instance the node
        // was copied from.
        std::string instanceName = n->GetName();
        // The caller's metadata are only the starting value. Those of the instance the node was
        // copied from, or the node's own, take their place below.
        ox::oxVariantMapImpl instanceMetadata = metadata ? *metadata : ox::oxVariantMapImpl();
        if (instanceName.compare(0, std::strlen(kInstancePrefix), kInstancePrefix) == 0) {
            // A copy of a placed node takes the name and metadata of the
            // instance it was copied from.
            oxDMInstanceId k;
            if (GetInstanceIdFromName(instanceName, k) && isUsedSlot(instances, k.id)) {
                ox::oxVariantMapImpl componentMetadata;
                instanceMetadata.clear();
                mDatabase->getInstanceMetaData(k, componentMetadata, instanceMetadata, &instanceName, nullptr,
                                               nullptr);
            }
        } else if (auto* own = ox::oxStaticCast<ox::oxInstanceMetaData>(
                       n->findMetadata(ox::oxInstanceMetaData::MetadataTypeId))) {
            instanceMetadata = own->getMd();
        }

        const oxDMInstanceId newId = mDatabase->createInstance(component, instanceName, instanceMetadata);
        // Id 0 means that no instance was created. The branch is cut here, since its children
        // would have no parent instance.
        if (newId.id == 0) {
            renameSpatialToNull(n);
            continue;
        }
        // The metadata now live in the database under the new id, so the node's own set is no
        // longer needed.
        detail::removeSpatialMetadata(n, ox::oxInstanceMetaData::MetadataTypeId);
        // getInstanceId prefers the renderer's data to the name, so data carried over by the copy
        // would make the node answer with the id of its source.
        detail::removeSpatialMetadata(n, RendererMetaData::MetadataTypeId);
        // For id 42 the name becomes #kyd::i#42. The readable name is not lost, as createInstance
        // received it above.
        renameSpatial(n, newId);
        mDatabase->addChildInstanceToParent(newId, item.parent);
        registerInstance(n, newId);

        // The levels of a LOD node are alternatives for one object. They get no instances of their
        // own but bear the LOD node's id, so a lookup on any level leads to the same instance, and
        // the walk does not go below them.
        if (auto* lod = ox::oxStaticCast<ox::oxLODNode>(n)) {
            for (int i = 0; i < lod->getNbChildren(); ++i)
                if (ox::oxSpatial* level = lod->getChild(i)) {
                    detail::removeSpatialMetadata(level, RendererMetaData::MetadataTypeId);
                    renameSpatial(level, newId);
                }
        } else if (!pushChildPairs(n, s, newId, work)) {
            return nullptr;
        }
    }
    return node.get();
}

// Tells whether component already occurs at instance or above it. If instance 9 lies under
// instance 4, and 4 is of the component asked about, the second step returns true; a climb that
// reaches id 0 without a match returns false.
bool oxDMManager::hasInstanciationLoop(oxDMInstanceId instance, oxDMComponentId component) const
{
    const auto& instances = mDatabase->getInstanceDataMap();
    // No climb is longer than the table: a damaged parent chain cannot loop forever.
    for (uint64_t steps = 0; instance.id != 0 && steps <= instances.size(); ++steps) {
        const oxDMComponentId own = isUsedSlot(instances, instance.id) ? instances[instance.id].componentId
                                                                       : oxDMComponentId();
        if (own == component)
            return true;
        instance = mDatabase->getParentInstanceId(instance);
    }
    return false;
}

// Fills an empty slot only; a slot in use is left as it is and the call returns false. Changing
// the node of an existing instance is the job of replaceInstance.
bool oxDMManager::registerInstance(ox::oxSpatial* spatial, oxDMInstanceId id)
{
    // Both tables must reach the id before either is written, so that a failure to grow leaves no
    // slot half filled.
    if (!mInstanceSpatials.makeAddressable(id.id) || !mPivotLocations.makeAddressable(id.id))
        return false;
    if (mInstanceSpatials[id.id].spatial)
        return false;
    mInstanceSpatials[id.id].spatial = spatial;
    // The slot may hold a pivot from an earlier use of the same id.
    mPivotLocations[id.id].reset();
    return true;
}

// The opposite precondition to registerInstance: the slot must already hold a node. The pivot is
// reset because it was worked out for the old one.
bool oxDMManager::replaceInstance(ox::oxSpatial* spatial, oxDMInstanceId id)
{
    if (id.id >= mInstanceSpatials.size() || !mInstanceSpatials[id.id].spatial)
        return false;
    mInstanceSpatials[id.id].spatial = spatial;
    if (id.id < mPivotLocations.size())
        mPivotLocations[id.id].reset();
    return true;
}

oxDMInstanceId oxDMManager::getInstanceId(const ox::oxSpatial* spatial)
{
    if (!spatial)
        return oxDMInstanceId();
    // The renderer's data win over the name. The name is read only for a node without them, and
    // one that holds no id gives the null id.
    if (auto* renderer =
            ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId)))
        return renderer->getInstanceId();
    oxDMInstanceId id;
    GetInstanceIdFromName(spatial->GetName(), id);
    return id;
}

bool oxDMManager::isLegitComponent(const ox::oxSpatial* spatial)
{
    return spatial && !isPlaceholder(spatial);
}

ox::oxSpatial* oxDMManager::getNextLegitComponent(int& position, ox::oxNode* node)
{
    return nextLegitChild(position, node);
}

// Always writes out: the id on success, the null id otherwise. Text after the number is ignored,
// so #kyd::i#12abc gives 12. A node renamed to null still returns true, with id 0, so callers that
// need a real instance must test the id as well.
bool oxDMManager::GetInstanceIdFromName(const std::string& name, oxDMInstanceId& out)
{
    unsigned value = 0;
    if (std::sscanf(name.c_str(), "#kyd::i#%u", &value) == 1) {
        out = oxDMInstanceId(value);
        return true;
    }
    out = oxDMInstanceId();
    return false;
}

void oxDMManager::renameSpatial(ox::oxSpatial* spatial, oxDMInstanceId id)
{
    spatial->SetName(kInstancePrefix + std::to_string(id.id));
}

void oxDMManager::renameSpatialToNull(ox::oxSpatial* spatial)
{
    renameSpatial(spatial, oxDMInstanceId());
}

// Turns shadow casting on for every geometry at or below spatial and changes nothing else.
void oxDMManager::cleanSpatial(ox::oxSpatial* spatial)
{
    if (auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial)) {
        geometry->SetCastShadow(true);
    } else if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i)
            cleanSpatial(node->getChild(i));
    }
}

oxDMManager::oxDMType oxDMManager::getDMTypeFromRoot(const ox::oxSpatial* spatial)
{
    // A type derived from both counts as a group, and so does null.
    return spatial && spatial->IsDerived(ox::oxBaseGeometry::TYPE) && !spatial->IsDerived(ox::oxNode::TYPE)
               ? OX_DM_GEOMETRY
               : OX_DM_GROUP;
}

int oxDMManager::getNbNodes(const ox::oxSpatial* spatial)
{
    if (!spatial)
        return 0;
    const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial);
    if (!node)
        return 1;
    // Counts the node itself and then its subtree; null children add nothing. A group with two
    // leaves and one empty slot gives 3.
    int count = 1;
    for (int i = 0; i < node->getNbChildren(); ++i)
        count += getNbNodes(node->getChild(i));
    return count;
}

// Only prints what it finds and leaves the list and the scene unchanged.
void oxDMManager::debugCheckInstanciations(const std::vector<DMInstanciation>& list)
{
    // All parents are gathered before the check starts, since a sub-scene early in the list can
    // contain the parent of a later placement.
    std::set<const ox::oxSpatial*> parents;
    for (const DMInstanciation& record : list)
        if (record.parent)
            parents.insert(record.parent);
    for (const DMInstanciation& record : list) {
        if (!record.spatial || !ox::oxStaticCast<ox::oxXRefNode>(record.spatial))
            std::cout << "Instanciation without xref " << std::endl;
        std::vector<const ox::oxSpatial*> stack{record.spatial};
        while (!stack.empty()) {
            const ox::oxSpatial* spatial = stack.back();
            stack.pop_back();
            if (!spatial)
                continue;
            if (parents.count(spatial))
                std::cout << "A component is composed of instance" << std::endl;
            // Pushed last to first, so that the children are popped in their own order.
            if (const auto* node = ox::oxStaticCast<const ox::oxNode>(spatial))
                for (int i = node->getNbChildren() - 1; i >= 0; --i)
                    stack.push_back(node->getChild(i));
        }
    }
}

// Needs the application and its renderer to exist; neither pointer is tested here.
ox::oxNode* oxDMManager::modelRoot() const
{
    return mApplication->getDMRenderer()->getModelRoot();
}

} // namespace kyd
