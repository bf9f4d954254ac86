/*
 * Turns a list of geometries into instance tables and, from them, the main and ghost scenes the
 * rasteriser reads. updateSceneHierarchy drives it: BVHFirstUpdatePass matches each geometry
 * against mTables and collects the unknown ones as candidates, unseen instances are dropped,
 * updateBuffers merges the candidates in, and the records are written anew. The top-level trees
 * are rebuilt only when membership, a ghost state or a buffer identity changed. Object ids and
 * highlight marks are positions in the merged tables, so they hold only until the next update.
 */
#include "kernel/renderer/SoftwareHierarchyUpdater.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxScene.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include <algorithm>

namespace kyd {

SoftwareHierarchyUpdater::SoftwareHierarchyUpdater() = default;

// Defined where oxGenericBVH is included: the unique_ptr members need the complete type to delete
// it.
SoftwareHierarchyUpdater::~SoftwareHierarchyUpdater() = default;

bool SoftwareHierarchyUpdater::shouldUpdate()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    ox::oxScene* scene = engine ? engine->getScene() : nullptr;
    // Only reads the mark and leaves it set. A missing application, renderer, engine or scene
    // means no update.
    return scene && (scene->getDirtinessFlags() & 0x200) != 0;
}

ox::oxObject* SoftwareHierarchyUpdater::getObjectFromId(unsigned id) const
{
    // Id 0 stands for no object, so id 3 reads instance 2 and the last valid id equals the
    // instance count.
    if (id == 0 || id > mTables.getNoInstances())
        return nullptr;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    return manager ? manager->getInstanceSpatial(getInstanceId(id - 1)) : nullptr;
}

uint32_t SoftwareHierarchyUpdater::TransformHash(const ox::oxGenericTransformation<float>& placement)
{
    return sr::srTransformationHash(placement);
}

sr::srSceneHierarchy::tMaterialData SoftwareHierarchyUpdater::PackMaterial(const ox::oxMaterialState* material)
{
    return sr::srPackMaterial(material);
}

ox::oxBBox SoftwareHierarchyUpdater::InstanceWorldBox(const ox::oxBBox& box,
                                                      const ox::oxGenericTransformation<float>& placement)
{
    return sr::srInstanceWorldBox(box, placement);
}

int SoftwareHierarchyUpdater::findSrcModel(const ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices) const
{
    // The key is built from the buffer addresses, so a hit does not yet prove the same buffers;
    // the caller compares their object ids as well. A negative result means no such model.
    return mTables.findModel(sr::srMakeModelKey(vertices, indices));
}

int SoftwareHierarchyUpdater::findInstance(int model, uint32_t hash,
                                           const ox::oxGenericTransformation<float>* placement) const
{
    // Two placements may share a hash (a collision, or two geometries at
    // one spot): only the entry of this very placement is its instance.
    return mTables.findInstance(model, hash, [placement](const Instance& i) { return i.transformation == placement; });
}

bool SoftwareHierarchyUpdater::BVHFirstUpdatePass(std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    // Candidates of the previous update must go first, or they would be merged a second time.
    mTables.clearCandidates();
    if (visibleSet)
        visibleSet->clear();
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const std::vector<ox::oxRenderableSpatial*>* source = mGeometrySource;
    // A renderer is needed only when no list was set; a capture works without one.
    if (!source && !renderer)
        return false;
    if (!source)
        source = &renderer->getSceneGraphAnalyzer().getVisibleSet();
    // A list of its own draws every geometry as it stands: no render state,
    // no ghosts, no highlight.
    const bool ownList = mGeometrySource != nullptr;
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    const ox::oxMaterialState* highlight = materials ? materials->getHighlightMaterial() : nullptr;
    const oxDMRenderer::VisibleSpace space =
        renderer && !ownList ? renderer->getVisibleSpace() : oxDMRenderer::NormalSpace;
    bool changed = false;
    for (ox::oxRenderableSpatial* spatial : *source) {
        // Anything that is not a triangle mesh is skipped before its buffers are asked for.
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial);
        if (!geometry || geometry->getGeometryType() != ox::oxBaseGeometry::GT_MESH)
            continue;
        ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
        ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
        // The rasteriser draws triangles; a model without vertex normals is
        // shaded with its face normals.
        if (!vertices || !indices || indices->GetIndexQuantity() < 3)
            continue;
        // Reported before the residency tests below, so a geometry that cannot be drawn yet is
        // still in the list from which its buffers are brought in.
        if (visibleSet)
            visibleSet->push_back(geometry);
        // Vertex data has to be in memory even for a packed model; only the index data may be
        // absent.
        if (vertices->GetVertexQuantity() <= 0 || !vertices->isCPUResident())
            continue;
        const int model = findSrcModel(vertices, indices);
        if (model >= 0) {
            SrcModel& entry = mTables.editModel(std::size_t(model));
            // Same addresses but other object ids: new buffers were made where old ones had been.
            // Dropping the tree makes the record step build a fresh one, and the change forces new
            // top levels.
            if (entry.vertexId != vertices->GetID() || entry.indexId != indices->GetID()) {
                entry.vertexId = vertices->GetID();
                entry.indexId = indices->GetID();
                entry.bvh = nullptr;
                changed = true;
            }
        }
        // Once packed, a model no longer needs its index data: the packed
        // tables are what the rasteriser reads.
        const SrcModel* known = model >= 0 ? &mTables.getModel(std::size_t(model)) : nullptr;
        // A tree without nodes does not count as packed, so such a model still waits for its index
        // data.
        const bool packed = known && known->bvh && known->bvh->bvh.getNoNodes() > 0;
        if (!indices->isCPUResident() && !packed)
            continue;
        const auto* md =
            ox::oxStaticCast<const RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
        // In the analyser's set a geometry without render state is not drawn. In an own list it
        // is, with instance id 0.
        if (!md && !ownList)
            continue;
        const bool ghost = !ownList && oxDMRenderer::IsObjectGhosted(md, space, false);
        // Here md cannot be null: only an own list lets a null through, and then space is
        // NormalSpace.
        if (space == oxDMRenderer::GhostSpace && !md->isGhosted())
            continue;
        const bool selected = !ownList && md->isSelected();
        // Selection is shown by swapping the material; the geometry's own material state is not
        // touched.
        const ox::oxMaterialState* material = selected ? highlight : geometry->getMaterialState();
        const ox::oxGenericTransformation<float>* placement = &geometry->getWorldTransform();
        const uint32_t hash = TransformHash(*placement);
        const uint64_t instanceId = md ? md->getInstanceId().id : 0;
        const uint32_t cutPlanes = geometry->getExcludedCutPlaneFlags();
        // The hash is taken from the present values, while the placement is compared by address. A
        // geometry that moved keeps its address but has another hash, so it misses its old entry,
        // comes in as a candidate, and the old entry is dropped as unseen.
        const int index = model >= 0 ? findInstance(model, hash, placement) : -1;
        if (index >= 0) {
            Instance& instance = mTables.editInstance(std::size_t(index));
            // Without this mark dropUnseen would remove the instance later in the same update.
            instance.seen = true;
            instance.material = material;
            instance.instanceId = instanceId;
            instance.cutPlanes = cutPlanes;
            instance.selected = uint8_t(selected);
            // A changed ghost state moves the instance between the two scenes, so both trees are
            // out of date. Material, id, cut planes and selection do not affect the trees and are
            // just refreshed.
            if (instance.ghost != uint8_t(ghost)) {
                instance.ghost = uint8_t(ghost);
                changed = true;
            }
            continue;
        }
        Instance instance;
        instance.transformation = placement;
        instance.material = material;
        instance.instanceId = instanceId;
        instance.hash = hash;
        instance.cutPlanes = cutPlanes;
        instance.ghost = uint8_t(ghost);
        instance.selected = uint8_t(selected);
        // The key travels with the instance because its model may not exist yet; updateBuffers
        // makes the model from it.
        mTables.addCandidate(sr::srMakeModelKey(vertices, indices), instance);
        changed = true;
    }
    // Groups candidates that share a material. The addresses are compared as integers because
    // ordering unrelated pointers with < gives no specified result.
    mTables.sortCandidates([](const Instance& a, const Instance& b) {
        return reinterpret_cast<std::uintptr_t>(a.material) < reinterpret_cast<std::uintptr_t>(b.material);
    });
    return changed;
}

unsigned SoftwareHierarchyUpdater::countNoMissingSrcModels() const
{
    return mTables.countMissingModels();
}

void SoftwareHierarchyUpdater::updateBuffers()
{
    mTables.merge(
        [](const sr::srModelKey& key, const Instance&) {
            // The key is the pair of buffer addresses the candidate was met with.
            SrcModel model;
            // The addresses are turned back into pointers and used at once, so the merge has to
            // run in the same update as the pass that met these buffers.
            model.vertices = reinterpret_cast<ox::oxVertexBuffer*>(key.first);
            model.indices = reinterpret_cast<ox::oxIndexBuffer*>(key.second);
            model.vertexId = model.vertices->GetID();
            model.indexId = model.indices->GetID();
            return model;
        },
        false);
}

void SoftwareHierarchyUpdater::buildTopLevel(ox::oxGenericBVH& bvh, const sr::srSceneHierarchy& hierarchy)
{
    // Instance trees have their own settings, leaf size 1 and 10 grid levels by default, against
    // 16 and 20 for the triangle trees, but share the one builder.
    sr::srBuildInstanceHierarchy(hierarchy, mBuilder, mTopLevelLeafSize, mTopLevelGridLevels, bvh);
}

bool SoftwareHierarchyUpdater::updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost,
                                                    std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    const bool changed = BVHFirstUpdatePass(visibleSet);
    // Counted before updateBuffers, which adds these very models to the tables.
    const unsigned newModels = countNoMissingSrcModels();
    bool rebuild = !mMainBVH || changed || newModels != 0;

    // Instances not seen in this update are dropped; models stay.
    rebuild |= mTables.dropUnseen();
    // Merged after the drop: candidates are made with seen still false and must not be taken for
    // instances that vanished.
    updateBuffers();

    // Runs on every update, also without a rebuild, so that a new material or a late model tree
    // reaches the records. It must come before buildTopLevel, which reads the hierarchies filled
    // here.
    sr::srWriteRecords(
        mTables, main, ghost,
        [this](SrcModel& model) -> const ox::oxGenericBVHWrapper& {
            // A model left without triangles (index data missing or out of
            // range) is tried again once its data is there.
            if (!model.bvh || (model.bvh->bvh.getNoNodes() == 0 && model.indices->isCPUResident()))
                model.bvh = sr::srBuildModelHierarchy(*model.vertices, *model.indices, mBuilder, mModelLeafSize,
                                                      mModelGridLevels);
            return *model.bvh;
        },
        [](const Instance& i) { return i.transformation; }, [](const Instance& i) { return i.material; },
        [](const Instance& i) { return i.ghost != 0; });
    // Both trees are made once and refilled in place, so the pointers handed out stay the same
    // from update to update.
    if (rebuild) {
        if (!mMainBVH)
            mMainBVH = std::make_unique<ox::oxGenericBVH>();
        if (!mGhostBVH)
            mGhostBVH = std::make_unique<ox::oxGenericBVH>();
        buildTopLevel(*mMainBVH, main);
        // Without a ghost scene its tree is built from an empty hierarchy, so no earlier ghosts
        // remain in it.
        if (ghost)
            buildTopLevel(*mGhostBVH, *ghost);
        else
            buildTopLevel(*mGhostBVH, sr::srSceneHierarchy());
        ++mTopLevelBuilds;
    }
    // The scenes receive plain pointers; the trees stay owned by this updater, which has to
    // outlive their use.
    main.setSceneBVH(mMainBVH.get());
    if (ghost)
        ghost->setSceneBVH(mGhostBVH.get());
    mHighlighted.clear();
    const std::size_t count = mTables.getNoInstances();
    for (std::size_t i = 0; i < count; ++i) {
        if (mTables.getInstances()[i].selected == 0)
            continue;
        // Sized on the first selected instance only, so an update without a selection leaves the
        // list empty. With 3 instances and the second selected it becomes 0, 0, 1, 0: the mark
        // stands at id 2.
        if (mHighlighted.empty())
            mHighlighted.assign(count + 1, 0);
        mHighlighted[i + 1] = 1;
    }
    return true;
}

const std::vector<uint8_t>* SoftwareHierarchyUpdater::getHighlightedIds() const
{
    // The pointer refers to the member itself, which the next update clears and refills.
    return mHighlighted.empty() ? nullptr : &mHighlighted;
}

} // namespace kyd
