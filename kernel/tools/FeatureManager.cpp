/*
 * Requests feature computations from the measure cache for a set of instances and shows the
 * results below the renderer's features root. processGeometry clears the old state, walks the
 * instances down to their meshes, then selects the instances. Requests that were queued wait in
 * mPending until onFeatureProcessed takes them out. mProcessedIds, mEdgeData and the children of
 * the lines slot share one index, so a change to the order or size of one must be made to all
 * three. The selection has its own slot and list.
 */
#include "kernel/tools/FeatureManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "measure/cache/oxMeasureCache.h"
#include "measure/edges/oxEdgeFeaturesData.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxPointFeature.h"
#include "measure/measurement/oxGeometryHolder.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <iostream>

namespace kyd {

namespace {

using Transform = ox::oxGenericTransformation<float>;

} // namespace

FeatureManager::FeatureManager(oxDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application), mMeasureCache(application ? application->getMeasureCache() : nullptr)
{
    // Application, renderer and cache may each be missing; the members then stay null and the
    // methods below test them, so features can be computed without being displayed.
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    mDisplayNode = renderer ? renderer->getFeaturesRoot() : nullptr;
    if (mDisplayNode) {
        mDisplayNode->setNbChildren(SlotCount);
        mDisplayNode->setChild(SelectionSlot, new ox::oxNode);
    }
    if (mMeasureCache)
        connect(mMeasureCache.data(), &ox::oxMeasureCache::featureProcessed, this, &FeatureManager::onFeatureProcessed);
}

FeatureManager::~FeatureManager()
{
    // The cache may outlive this object, and without this it would go on with work whose results
    // nobody collects.
    cancelRequests();
}

ox::oxNode* FeatureManager::slotNode(int slot) const
{
    if (!mDisplayNode || slot >= mDisplayNode->getNbChildren())
        return nullptr;
    // An empty slot gives null as well, because the cast of a null child is null, so callers need
    // a single test.
    return dynamic_cast<ox::oxNode*>(mDisplayNode->getChild(slot));
}

ox::oxSpatial* FeatureManager::instanceObject(oxDMInstanceId id, bool& pastTable) const
{
    // Separates the two ways to get null: true means the id lies beyond the table, false that
    // there is no manager or that the table holds no object for the id.
    pastTable = false;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return nullptr;
    if (id.id >= manager->getInstanceSpatials().size()) {
        pastTable = true;
        // Id 0 gets here only when the table is empty, and is then passed over without a message.
        if (id.id != 0)
            std::cout << "Could not find instance from id " << id.id << std::endl;
        return nullptr;
    }
    return manager->getInstanceSpatial(id);
}

void FeatureManager::recordRequest(uint32_t requestId, oxDMInstanceId id, bool edges)
{
    // The cache answers 0 when it queued nothing: no result will ever come
    // for it, and waiting for one would hold processingFinished back for good.
    // An id recorded already keeps its first instance.
    if (requestId != 0)
        mPending.emplace(requestId, PendingRequest{id, edges});
}

void FeatureManager::cancelRequests()
{
    // The map holds the only record of the request ids, so the cancelling has to come before the
    // clear.
    if (mMeasureCache)
        for (const auto& [requestId, request] : mPending)
            mMeasureCache->cancelComputation(requestId);
    mPending.clear();
}

void FeatureManager::clearAll()
{
    mEdgeData.clear();
    mProcessedIds.clear();
    cancelRequests();
    clearSelectedFeature();
    clearHighlightedFeature();
    // A fresh node drops the lines of all instances in one step.
    if (mDisplayNode && mDisplayNode->getNbChildren() > LinesSlot)
        mDisplayNode->setChild(LinesSlot, new ox::oxNode);
    mProcessGeometryIds.clear();
}

void FeatureManager::processGeometry(const std::vector<oxDMInstanceId>& ids)
{
    // ids must not refer to mProcessGeometryIds, which this call empties before the loop reads
    // ids.
    clearAll();
    for (const oxDMInstanceId id : ids)
        computeInstanceFeature(id);
    // The size is known only after the walk, since one id can yield several entries: a group with
    // three visible meshes, each with its own metadata, adds three. The entries stay empty until
    // their results arrive.
    mEdgeData.resize(mProcessedIds.size());
    if (mDisplayNode && mDisplayNode->getNbChildren() > LinesSlot) {
        ox::oxNode* lines = slotNode(LinesSlot);
        if (!lines) {
            lines = new ox::oxNode;
            mDisplayNode->setChild(LinesSlot, lines);
        }
        // Shrinking detaches the children past the end.
        lines->setNbChildren(int(mProcessedIds.size()));
    }
    // Has to run before the test of mPending below, because the selection queues requests of its
    // own that also hold back the end.
    selecteInstanceIds(ids);
    mProcessGeometryIds = ids;
    // Nothing could be queued (every request answered 0): no result will
    // announce the end, so it is announced here.
    if (mPending.empty())
        emit processingFinished();
}

void FeatureManager::computeInstanceFeature(oxDMInstanceId id)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (manager)
        computeSpatialFeature(manager->getInstanceSpatial(id), id);
}

void FeatureManager::computeSpatialFeature(const ox::oxSpatial* object, oxDMInstanceId id)
{
    // Returning here leaves out everything below a hidden node too.
    if (!object || object->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
        return;
    // Only the first level of detail is measured, under the id of the LOD node itself. This test
    // must stay ahead of the plain node case, which would walk all the levels.
    if (const auto* lod = dynamic_cast<const ox::oxLODNode*>(object)) {
        object = lod->getNbChildren() > 0 ? lod->getChild(0) : nullptr;
        if (!object)
            return;
    }
    if (const auto* mesh = dynamic_cast<const ox::oxTriMesh*>(object)) {
        const oxDMManager* manager = mApplication->getDMManager();
        std::shared_ptr<ox::oxGeometryHolder> holder = ox::oxMeasureCache::CreateGeometryHolder(mesh, true, nullptr);
        // The request is made under the component id, while the pending entry keeps the instance
        // id, as the result is later placed by instance.
        const uint32_t requestId =
            mMeasureCache ? mMeasureCache->computeFeature(manager->getComponentId(id).id, holder) : 0;
        // Added even when the request was answered 0, so that the mesh still has its index in the
        // edge data and the lines.
        mProcessedIds.push_back(id);
        recordRequest(requestId, id, true);
        return;
    }
    if (const auto* node = dynamic_cast<const ox::oxNode*>(object)) {
        // Recursing on the children rather than on their ids: a child whose
        // metadata names its own parent's instance cannot loop.
        for (int i = 0; i < node->getNbChildren(); ++i) {
            const ox::oxSpatial* child = node->getChild(i);
            const auto* metadata =
                child ? dynamic_cast<const RendererMetaData*>(child->findMetadata(RendererMetaData::MetadataTypeId))
                      : nullptr;
            // A child without renderer metadata has no instance id to record a result under, so it
            // is left out together with its subtree.
            if (metadata)
                computeSpatialFeature(child, metadata->getInstanceId());
        }
    }
}

void FeatureManager::selecteInstanceIds(const std::vector<oxDMInstanceId>& ids)
{
    clearSelectedFeature();
    for (const oxDMInstanceId id : ids) {
        bool pastTable = false;
        const ox::oxSpatial* object = instanceObject(id, pastTable);
        const auto* node = dynamic_cast<const ox::oxNode*>(object);
        if (!object || (node && node->getNbChildren() == 0))
            return;
        Transform inverse;
        object->getWorldTransform().Inverse(inverse);
        ox::oxPointer<ox::oxGeometryFeature> feature(new ox::oxGeometryFeature(inverse));
        std::shared_ptr<ox::oxGeometryHolder> holder;
        // As in computeSpatialFeature, only the first level counts; it can be a single mesh or a
        // group of them.
        if (dynamic_cast<const ox::oxLODNode*>(object)) {
            const ox::oxSpatial* first = node->getChild(0);
            if (const auto* mesh = dynamic_cast<const ox::oxTriMesh*>(first))
                holder = ox::oxMeasureCache::CreateGeometryHolder(mesh, true, nullptr);
            else if (const auto* inner = dynamic_cast<const ox::oxNode*>(first))
                holder = ox::oxMeasureCache::CreateGeometryHolder(inner, true);
        } else if (node) {
            holder = ox::oxMeasureCache::CreateGeometryHolder(node, true);
        } else if (const auto* mesh = dynamic_cast<const ox::oxTriMesh*>(object)) {
            holder = ox::oxMeasureCache::CreateGeometryHolder(mesh, true, nullptr);
        }
        if (holder && mMeasureCache) {
            // With edges false the arriving result only takes the request off the pending list;
            // applyEdgeResult is not run for it.
            recordRequest(mMeasureCache->computeGeometryFeature(feature, holder), id, false);
        }
        // Added without waiting for the computation. The list takes its own hold on the feature,
        // which therefore outlives the local pointer.
        addSelectedFeature(feature.get(), id);
    }
    emit selectedFeatureChanged();
}

void FeatureManager::onFeatureProcessed(uint32_t requestId)
{
    // The signal carries nothing but an id. One that is not in the table was never recorded here
    // or has been dropped by cancelRequests, and is ignored.
    const auto pending = mPending.find(requestId);
    if (pending == mPending.end())
        return;
    // Copied because the erase below ends the life of the entry. Erasing first also lets the test
    // for an empty table see this request as done.
    const PendingRequest request = pending->second;
    mPending.erase(pending);
    if (request.edges) {
        bool found = false;
        applyEdgeResult(request.instanceId, found);
        if (!found)
            return;
    }
    if (mPending.empty())
        emit processingFinished();
}

void FeatureManager::applyEdgeResult(oxDMInstanceId id, bool& found)
{
    // The position found here is used for the edge data and for the child of the lines slot alike.
    size_t index = 0;
    while (index < mProcessedIds.size() && !(mProcessedIds[index] == id))
        ++index;
    if (index == mProcessedIds.size())
        return;
    bool pastTable = false;
    const ox::oxSpatial* object = instanceObject(id, pastTable);
    if (!object)
        return;
    // Set before the checks that follow: a missing cache, edge result or lines slot only means
    // there is nothing to draw, and the request still counts as finished.
    found = true;
    if (!mMeasureCache || index >= mEdgeData.size())
        return;
    const Transform& world = object->getWorldTransform();
    const oxDMComponentId component = mApplication->getDMManager()->getComponentId(id);
    // Looked up by component and world transform, so instances of one component ask under the same
    // id but each with its own placement.
    mEdgeData[index] = mMeasureCache->getFeature(component.id, world);
    if (!mEdgeData[index])
        return;
    ox::oxPointer<ox::oxLine> lines(mEdgeData[index]->createFeaturesRepresentation(world));
    ox::oxNode* slot = slotNode(LinesSlot);
    if (!lines || !slot || int(index) >= slot->getNbChildren())
        return;
    lines->setWidth(1.0f);
    lines->setColor(Wm4::ColorRGBA(0.5f, 0.39f, 0.0f, 0.5f));
    // Replaces just the lines of this instance. processGeometry gave the slot one child per entry
    // of mProcessedIds, so the index of the edge data fits here.
    slot->setChild(int(index), lines.get());
}

void FeatureManager::addSelectedFeature(ox::oxSingleFeature* feature, oxDMInstanceId id)
{
    if (!feature)
        return;
    // Held from here, so that a feature refused below is still released.
    ox::oxPointer<ox::oxSingleFeature> held(feature);
    bool pastTable = false;
    const ox::oxSpatial* object = instanceObject(id, pastTable);
    if (!object)
        return;
    // Drawing is optional: without a selection slot or a geometry the feature is still recorded
    // below.
    if (ox::oxNode* selection = slotNode(SelectionSlot))
        if (ox::oxSpatial* geometry = feature->instanciateGeometry(object->getWorldTransform()))
            selection->attachChild(geometry);
    mSelectedFeatures.push_back(SelectedFeature{held, id});
}

void FeatureManager::clearSelectedFeature()
{
    if (ox::oxNode* selection = slotNode(SelectionSlot))
        selection->removeAllChildren();
    mSelectedFeatures.clear();
}

// instanceIndex is a position in the order of the last walk, not an instance id. The old selection
// goes first, so an index out of range, or one whose edge data has not arrived, leaves nothing
// selected.
void FeatureManager::selectFeature(int instanceIndex, uint32_t featureIndex)
{
    clearSelectedFeature();
    if (instanceIndex < 0 || size_t(instanceIndex) >= mEdgeData.size() || !mEdgeData[instanceIndex])
        return;
    // The check of mEdgeData covers mProcessedIds too, since processGeometry gives them the same
    // length. A null feature is ignored by addSelectedFeature.
    addSelectedFeature(mEdgeData[instanceIndex]->getFeature(featureIndex), mProcessedIds[instanceIndex]);
    emit selectedFeatureChanged();
}

void FeatureManager::updateFeatureToPoint(oxDMInstanceId id, const Wm4::Vector3<float>& worldPosition,
                                          const Wm4::Vector3<float>& worldNormal)
{
    bool pastTable = false;
    const ox::oxSpatial* object = instanceObject(id, pastTable);
    if (!object)
        return;
    const Transform& world = object->getWorldTransform();
    // The point is stored in the shape-only space of the instance, the way
    // the edge features are, so that it measures against them directly.
    Transform shape, worldInverse, toShape, shapeInverse;
    ox::oxMeasureCache::GetEquivalentTransform(world, shape);
    world.Inverse(worldInverse);
    // Applied from right to left: the inverse takes a world position back to the instance's own
    // space, then shape takes it into the shape-only space.
    toShape.Product(shape, worldInverse);
    shape.Inverse(shapeInverse);
    // The normal goes through ApplyNormal because a direction must not pick up the translation
    // that a position does. The new feature has no owner until addSelectedFeature takes hold of
    // it.
    auto* point = new ox::oxPointFeature(toShape.ApplyForward(worldPosition, true), toShape.ApplyNormal(worldNormal),
                                         shapeInverse);
    // Cleared only once the object is known to exist, so an unknown id leaves the current
    // selection as it was.
    clearSelectedFeature();
    addSelectedFeature(point, id);
    emit selectedFeatureChanged();
}

} // namespace kyd
