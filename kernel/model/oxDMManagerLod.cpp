/*
 * Swaps scene geometries for level-of-detail nodes and back, and drives the thread that computes
 * the simplified levels. createLODs gives instances a node whose level 0 draws the original
 * buffers, replaceSpatials hangs a simplified clone in level 1, and removeSimplification puts
 * level 0 back in the node's slot. The instance id in the renderer metadata links a result tree to
 * the live scene, so the swaps carry that metadata along. A run goes from setSimplificationRatios
 * through beginSimplification to the thread, is polled by updateSimplification, and its tree
 * enters the scene through applySimplificationResult.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/kydInstanciateNode.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/kydInstance.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/SimplifyThread.h"
#include "kernel/model/detail/kydSpatialMetadata.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

#include <cmath>
#include <iostream>

namespace kyd {

namespace {

const RendererMetaData* rendererMetadata(const ox::oxSpatial* spatial)
{
    return spatial ? ox::oxStaticCast<const RendererMetaData>(spatial->findMetadata(RendererMetaData::MetadataTypeId))
                   : nullptr;
}

// Id 0 stands for "no instance", so a null spatial and one without renderer metadata both give 0,
// and callers have a single value to test.
uint32_t rendererInstanceId(const ox::oxSpatial* spatial)
{
    const RendererMetaData* metadata = rendererMetadata(spatial);
    return metadata ? metadata->getInstanceId().id : 0;
}

// Children pushed in index order, so the last child is visited first.
void pushChildren(ox::oxSpatial* spatial, std::vector<ox::oxSpatial*>& stack)
{
    // A leaf fails the cast and pushes nothing. Null children are pushed as they are, so the loops
    // that pop the stack must test for null.
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            stack.push_back(node->getChild(i));
}

// The group that holds the spatial, with the slot it holds it in; null when
// there is none.
ox::oxNode* holderOf(ox::oxSpatial* spatial, int& index)
{
    auto* parent = spatial ? ox::oxStaticCast<ox::oxNode>(spatial->editParent()) : nullptr;
    index = parent ? parent->getChildIndex(spatial) : -1;
    return index < 0 ? nullptr : parent;
}

// Returns false so that a caller can log the problem and fail in one return statement.
bool invalidComponent(const char* operation)
{
    std::cout << "oxDMManager::" << operation << ", found an invalid component " << std::endl;
    return false;
}

} // namespace

// Depth-first walk in which the first level-of-detail node or geometry reached settles the answer;
// the rest of the tree is not looked at. An empty tree, or one of plain groups, gives false.
bool oxDMManager::hasLOD() const
{
    std::vector<ox::oxSpatial*> stack{modelRoot()};
    while (!stack.empty()) {
        ox::oxSpatial* spatial = stack.back();
        stack.pop_back();
        if (!spatial)
            continue;
        if (spatial->IsDerived(ox::oxLODNode::TYPE))
            return true;
        if (spatial->IsDerived(ox::oxGeometry::TYPE))
            return false;
        pushChildren(spatial, stack);
    }
    return false;
}

// Puts lod in the slot of the geometry registered for id, then dresses each level with that
// geometry's state. The node takes over the placement, the instance entry and the metadata; the
// levels take material, textures and flags. copyAndReplaceLodNode is the way back.
bool oxDMManager::copyAndReplaceOxGeometry(oxDMInstanceId id, ox::oxLODNode* lod)
{
    if (!lod || id.id == 0)
        return false;
    renameSpatial(lod, id);
    auto* geometry = ox::oxStaticCast<ox::oxGeometry>(getInstanceSpatial(id));
    int index = -1;
    // holderOf accepts a null geometry and then returns null, so the two can be tested together
    // afterwards.
    ox::oxNode* parent = holderOf(geometry, index);
    if (!geometry || !parent)
        return false;

    // The geometry lives on as child 0: it must not go with its slot.
    ox::oxPointer<ox::oxGeometry> keep(geometry);
    // Detaching the node from its former parent may drop the last other reference to it, so this
    // one must be taken first.
    ox::oxPointer<ox::oxLODNode> keepNode(lod);
    if (auto* former = ox::oxStaticCast<ox::oxNode>(lod->editParent()))
        former->removeChild(lod);
    lod->editLocalTransform(true) = geometry->getLocalTransform();
    lod->editWorldTransform(false) = geometry->getWorldTransform();
    // Replacing in the same slot leaves the indices of the siblings as they were.
    parent->replaceChildAt(index, lod);
    replaceInstance(lod, id);

    if (geometry->getCullingMode() == 1)
        lod->setCullingMode(1);
    // A type the node already has is left alone. Otherwise the node gets the geometry's own
    // metadata object, and with it the instance id that removeSimplification reads from the node.
    for (const int32_t type : {RendererMetaData::MetadataTypeId, ox::oxAutoRotationSystemMD::MetadataTypeId})
        if (!lod->findMetadata(type))
            if (ox::oxMetadataInterface* metadata = geometry->findMetadata(type))
                lod->setMetadata(metadata);

    for (int level = 0; level < lod->getNbChildren(); ++level) {
        ox::oxSpatial* child = lod->getChild(level);
        if (!child)
            continue;
        auto* target = ox::oxStaticCast<ox::oxGeometry>(child);
        // A level that is not a geometry ends the call with false after the node has already taken
        // the slot.
        if (!target)
            return false;
        geometry->copyMdPtrToSpatial(target, true);
        target->setMaterialState(const_cast<ox::oxMaterialState*>(geometry->getMaterialState()), false);
        target->setTextureState(const_cast<ox::oxTextureState*>(geometry->getTextureState()), false);
        renameSpatialToNull(target);
        // The node now carries the geometry's local transform. A level that kept one of its own
        // would be placed twice: an offset of 10 on both would draw it at 20.
        target->editLocalTransform(false).MakeIdentity();
        target->setDirty(512, true, false);
        target->setExcludedCutPlaneFlags(geometry->getExcludedCutPlaneFlags());
        // The levels' clones lost it: without it the colours of the
        // geometry's vertices would not show.
        target->setVertexColorBlend(geometry->getVertexColorBlend());
        // Level 0 draws the full geometry from the same buffers the original used. Higher levels
        // keep the buffers they came with.
        if (level == 0) {
            target->setVertexBuffer(geometry->getVertexBuffer());
            target->setIndexBuffer(geometry->getIndexBuffer());
            // The bound goes with the buffers: a level drawn with the data of
            // one geometry and culled by the box of another would vanish.
            target->UpdateModelBound();
        }
        target->updateObjectDescription();
    }
    return true;
}

// Undoes copyAndReplaceOxGeometry: the geometry, usually level 0 of the node, takes the node's
// slot, its instance entry and its local transform.
bool oxDMManager::copyAndReplaceLodNode(oxDMInstanceId id, ox::oxGeometry* geometry)
{
    if (!geometry || id.id == 0)
        return false;
    renameSpatial(geometry, id);
    auto* lod = ox::oxStaticCast<ox::oxLODNode>(getInstanceSpatial(id));
    int index = -1;
    ox::oxNode* parent = holderOf(lod, index);
    if (!lod || !parent)
        return false;
    ox::oxPointer<ox::oxGeometry> keep(geometry);
    // The node leaves the scene at replaceChildAt, yet its local transform is read after that, so
    // it has to be held until the end.
    ox::oxPointer<ox::oxLODNode> keepNode(lod);
    if (auto* former = ox::oxStaticCast<ox::oxNode>(geometry->editParent())) {
        // A level must leave through removeLODChild, by its index; an ordinary group uses
        // removeChild.
        if (auto* level = ox::oxStaticCast<ox::oxLODNode>(former))
            level->removeLODChild(level->getChildIndex(geometry));
        else
            former->removeChild(geometry);
    }
    parent->replaceChildAt(index, geometry);
    replaceInstance(geometry, id);
    // The levels were given an identity transform when the node was built, so the placement has to
    // come back from the node.
    geometry->editLocalTransform(false) = lod->getLocalTransform();
    geometry->setDirty(0, true, false);
    return true;
}

// The position in initializers is the component id: entry 3 serves the instances of component 3,
// and a null entry means that component gets no levels. The first failure stops the loop, and
// instances already handled keep their new node.
bool oxDMManager::createLODs(const DMUChunkVector<oxSpatialInitializer>& initializers,
                             const std::set<oxDMInstanceId>& excluded)
{
    for (uint64_t component = 0; component < initializers.size(); ++component) {
        ox::oxSpatial* initializer = initializers[component].spatial;
        if (!initializer)
            continue;
        const std::vector<oxDMInstanceId>& ids =
            mDatabase->getComponentInstanceIds(oxDMComponentId(uint32_t(component)), true);
        if (ids.empty())
            return false;
        for (const oxDMInstanceId id : ids) {
            if (excluded.count(id))
                continue;
            // Each instance needs a copy of its own, since a node sits under one parent and takes
            // on the transform and state of the geometry it replaces. The pointer releases the
            // copy if the swap fails.
            ox::oxPointer<ox::oxSpatial> copy(instanciateNode(initializer, true, false));
            auto* lod = ox::oxStaticCast<ox::oxLODNode>(copy.get());
            if (!lod || !copyAndReplaceOxGeometry(id, lod))
                return false;
        }
    }
    return true;
}

// Walks the result tree for level-of-detail nodes. Child 0 of such a node names an instance and
// child 1, if present, is the simplified geometry, which is then cloned into the instances of the
// same component. With instances 5, 8 and 9 in one component, a result naming 5 updates all three.
bool oxDMManager::replaceSpatials(ox::oxSpatial* resultRoot)
{
    if (!ox::oxStaticCast<ox::oxNode>(resultRoot))
        return false;
    std::vector<ox::oxSpatial*> stack{resultRoot};
    while (!stack.empty()) {
        ox::oxSpatial* spatial = stack.back();
        stack.pop_back();
        if (!spatial || ox::oxStaticCast<kydInstance>(spatial))
            return invalidComponent("replaceSpatials");
        auto* result = ox::oxStaticCast<ox::oxLODNode>(spatial);
        if (!result) {
            pushChildren(spatial, stack);
            continue;
        }
        const uint32_t id = result->getNbChildren() > 0 ? rendererInstanceId(result->getChild(0)) : 0;
        // A nonzero id proves that child 0 exists, so the order of the two tests keeps getChild(0)
        // from being called on an empty node.
        if (id == 0 || !ox::oxStaticCast<ox::oxGeometry>(result->getChild(0)))
            return invalidComponent("replaceSpatials");
        auto* simplified =
            result->getNbChildren() > 1 ? ox::oxStaticCast<ox::oxGeometry>(result->getChild(1)) : nullptr;
        const oxDMComponentId component = mDatabase->getComponentId(oxDMInstanceId(id));
        for (const oxDMInstanceId instance : mDatabase->getComponentInstanceIds(component, true)) {
            auto* target = ox::oxStaticCast<ox::oxLODNode>(getInstanceSpatial(instance));
            // An instance that was given no level-of-detail node, such as one excluded in
            // createLODs, is passed over.
            if (!target)
                continue;
            // A result without a second child means there is no simplified form, so a level 1 from
            // an earlier run must go too.
            if (!simplified) {
                target->removeLODChild(1);
                continue;
            }
            auto* full = target->getNbChildren() > 0 ? ox::oxStaticCast<ox::oxGeometry>(target->getChild(0)) : nullptr;
            ox::oxRttiInterface* cloned = nullptr;
            if (!simplified->Clone(cloned) || !full) {
                // Clone may have failed or level 0 may be missing; cloned starts as null, so the
                // delete is valid in both cases.
                delete cloned;
                continue;
            }
            ox::oxPointer<ox::oxGeometry> level(static_cast<ox::oxGeometry*>(cloned));
            // Look and placement come from the target's own level 0, because instances of one
            // component can differ in material or transform.
            level->setMaterialState(const_cast<ox::oxMaterialState*>(full->getMaterialState()), false);
            level->setTextureState(const_cast<ox::oxTextureState*>(full->getTextureState()), false);
            level->editLocalTransform(false) = full->getLocalTransform();
            level->setDirty(513, true, false);
            level->setExcludedCutPlaneFlags(simplified->getExcludedCutPlaneFlags());
            level->setVertexColorBlend(full->getVertexColorBlend());
            // The clone may carry the metadata of the instance named in the result. Level 1 of
            // instance 8 must answer 8 and not 5, so that entry is dropped and the one of its own
            // level 0 is set.
            detail::removeSpatialMetadata(level.get(), RendererMetaData::MetadataTypeId);
            if (ox::oxMetadataInterface* metadata = full->findMetadata(RendererMetaData::MetadataTypeId))
                level->setMetadata(metadata);
            level->updateObjectDescription();
            // The former level 1 is taken out before the new one is attached at the same index.
            target->removeLODChild(1);
            target->attachLODChild(1, level.get());
        }
    }
    return true;
}

// Puts the full geometry back for the level-of-detail nodes under root. The swaps do not disturb
// the walk: the levels are never pushed, and the geometry lands in the slot of a node already
// popped.
bool oxDMManager::removeSimplification(ox::oxSpatial* root)
{
    if (!ox::oxStaticCast<ox::oxNode>(root))
        return false;
    std::vector<ox::oxSpatial*> stack{root};
    while (!stack.empty()) {
        ox::oxSpatial* spatial = stack.back();
        stack.pop_back();
        if (!spatial || ox::oxStaticCast<kydInstance>(spatial))
            return invalidComponent("removeSimplification");
        auto* lod = ox::oxStaticCast<ox::oxLODNode>(spatial);
        if (!lod) {
            pushChildren(spatial, stack);
            continue;
        }
        // Here the id is read from the node itself, where copyAndReplaceOxGeometry put the
        // metadata; replaceSpatials reads it from child 0.
        const uint32_t id = rendererInstanceId(lod);
        if (id == 0 || lod->getNbChildren() == 0)
            return invalidComponent("removeSimplification");
        auto* full = ox::oxStaticCast<ox::oxGeometry>(lod->getChild(0));
        if (!full || !copyAndReplaceLodNode(oxDMInstanceId(id), full))
            return invalidComponent("replaceSpatials");
    }
    if (mApplication && mApplication->getDMRenderer() && mApplication->getDMRenderer()->getEngine())
        mApplication->getDMRenderer()->getEngine()->clearAllVisibleSetProducers(false);
    return true;
}

// The refresh runs whatever replaceSpatials returns, since levels swapped before an invalid
// component stopped the walk are already in the scene.
void oxDMManager::applySimplificationResult(ox::oxSpatial* resultRoot)
{
    replaceSpatials(resultRoot);
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (renderer->getEngine())
        renderer->getEngine()->clearAllVisibleSetProducers(false);
    renderer->getModelRoot()->setDirty(64, true, false);
}

// Corrects ratios in place, so the caller sees the values really used. ratios[1] up to 1 is a
// share of the displayed triangles and becomes a count: with 200000 displayed, 0.25 turns into
// 50000. A value above 1 is taken as a count already.
void oxDMManager::setSimplificationRatios(std::vector<float>& ratios)
{
    correctRatios(ratios);
    if (ratios.size() == 1 || !mSimplifyThread)
        return;
    mSimplifyThread->cancelSimplification();
    oxDMRenderer* renderer = mApplication->getDMRenderer();
    const uint64_t shown = renderer->getSceneGraphAnalyzer().getStatistics().displayedTriangleCount;
    if (ratios[1] <= 1.0f)
        ratios[1] = std::roundf(float(shown) * ratios[1]);
    // The triangle count is compared as well because equal targets can come from different scenes:
    // 0.25 of 200000 and 0.5 of 100000 both give 50000.
    if (ratios == mSimplifyThread->getRatios() && shown == mSimplificationTriangleCount)
        return;
    mSimplificationTriangleCount = shown;
    mSimplifyThread->setRatios(ratios);
    beginSimplification(renderer->getModelRoot());
}

const std::vector<float>& oxDMManager::getSimplificationRatios() const
{
    // Static, so that the returned reference stays valid when there is no thread to ask.
    static const std::vector<float> none;
    return mSimplifyThread ? mSimplifyThread->getRatios() : none;
}

bool oxDMManager::isSimplificationInProgress() const
{
    return mSimplifyThread && !mSimplifyThread->isIdle();
}

// Prepares the source tree, draws fresh file names from the cache and starts the thread. The
// source must be set and cleaned before the start, as the thread may work on it from then on.
void oxDMManager::beginSimplification(ox::oxSpatial* root)
{
    if (!mSimplificationEnabled || !mSimplifyThread)
        return;
    mSimplifyThread->clearTextureCoordinatesUse();
    // Held by the thread alone: its reference count must not move on this
    // thread once the run may have started.
    ox::oxNode* node = mSimplifyThread->setSourceNode(root);
    // The tree holds no level-of-detail node: this only clears the engine's producers.
    if (node)
        removeSimplification(node);
    QString resultFile, dataFile, workFolder;
    {
        // The lock covers just the choice of names and is released before the thread starts.
        std::lock_guard<std::mutex> lock(mCacheMutex);
        resultFile = mCache->newResultFile();
        dataFile = mCache->newWorkDataName();
        workFolder = mCache->newWorkName();
    }
    mSimplifyThread->startSimplification(node, resultFile, dataFile, workFolder);
    mApplication->sendAppEvent(kydAppEventSimplificationStarted);
}

// Polls the thread. With updates disabled or no thread the answer is idle, and the thread's own
// state is not advanced.
SimplificationResult oxDMManager::updateSimplification()
{
    if (!mUpdateSimplificationEnabled || !mSimplifyThread)
        return SIMPLIFICATION_IDLE;
    return mSimplifyThread->updateSimplification();
}

void oxDMManager::cancelSimplification()
{
    if (mSimplifyThread)
        mSimplifyThread->cancelSimplification();
}

// Null when there is no simplification thread, so the caller has to test the result.
ox::oxProgressNotifierInterface* oxDMManager::getSimplificationProgress() const
{
    return mSimplifyThread ? mSimplifyThread->getProgress() : nullptr;
}

// Without a thread the budget is not remembered.
void oxDMManager::setSimplificationRam(uint64_t bytes)
{
    if (mSimplifyThread)
        mSimplifyThread->setRamBudget(bytes);
}

void oxDMManager::setSimplificationCacheFolder(const QString& folder)
{
    // beginSimplification takes its work names under the same lock, so the folder cannot change
    // between two names of one run.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mCache->setWorkFolder(folder);
}

const QString& oxDMManager::getSimplificationCacheFolder() const
{
    return mCache->getWorkFolder();
}

} // namespace kyd
