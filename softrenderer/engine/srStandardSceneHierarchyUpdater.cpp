/*
 * Flattens the current scene into the main and ghost hierarchies, keeping its instance and model
 * tables from one update to the next. Each update walks the scene, marking the instances it meets
 * again and collecting new ones as candidates, then drops the unmarked, merges the candidates and
 * rewrites the records. The hierarchies over the instances are rebuilt only when instances came,
 * went or changed between main and ghost. Object ids are instance indices plus one, so they refer
 * to the tables as the last update left them.
 */
#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"

#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srGhostGeometrySelector.h"
#include "softrenderer/engine/srInstanceTables.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace sr {

namespace {

using tPlacement = std::array<float, 12>;

// The entries the hash reads, kept to confirm a hash hit.
tPlacement placementEntries(const ox::oxGenericTransformation<float>& placement)
{
    // Takes columns 0 to 2 of all four rows, so k = 10 reads h[3][1]; the fourth column is left
    // out.
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    tPlacement entries;
    for (int k = 0; k < 12; ++k)
        entries[std::size_t(k)] = h[k / 3][k % 3];
    return entries;
}

// Compares bits, not values: a placement holding a NaN still matches itself and is not taken for a
// new one at every update, while 0.0 and -0.0 count as different.
bool samePlacement(const tPlacement& a, const tPlacement& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(tPlacement)) == 0;
}

struct tModel {
    // Held: a buffer freed while its tables live would let a new buffer at
    // the same address inherit the wrong hierarchy.
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    // Null until the record writer first asks for it. It then moves along with the model through
    // merges, so the mesh hierarchy is not built again while the model stays in the tables.
    ox::oxPointer<ox::oxGenericBVHWrapper> wrapper;
};

// One geometry at one world placement. The geometry, placement and hash identify it and stay
// fixed; the material, object id, cut planes and ghost flag are refreshed whenever the walk meets
// it again.
struct tInstance {
    // Held: the hierarchy records point at its world transformation.
    ox::oxPointer<ox::oxGeometry> geometry;
    tPlacement placement{};
    std::uint32_t hash = 0;
    const ox::oxMaterialState* material = nullptr;
    std::uint64_t objectId = 0;
    std::uint16_t cutPlanes = 0;
    bool ghost = false;
    bool seen = false;
};

} // namespace

struct srStandardSceneHierarchyUpdater::State {
    ox::oxLODPolicy* lodPolicy = nullptr;
    const ox::oxCamera* camera = nullptr;
    srGhostGeometrySelector* ghostSelector = nullptr;
    unsigned sceneLevels = 10;
    unsigned modelLevels = 20;
    unsigned sceneLeafSize = 1;
    unsigned modelLeafSize = 16;
    ox::oxPointer<ox::oxSpatial> scene;
    ox::oxPointer<ox::oxGenericBVHWrapper> sceneWrapper;
    ox::oxPointer<ox::oxGenericBVHWrapper> ghostWrapper;
    srInstanceTables<tModel, tInstance> tables;
    // Reset before each walk; set by collect() for a new instance or a changed ghost flag.
    bool changed = false;
    ox::oxLinearGenericBVHBuilder builder;
    std::vector<uint8_t> highlighted;

    void collect(ox::oxSpatial* spatial, std::vector<ox::oxRenderableSpatial*>* visibleSet);
    void buildInstanceHierarchy(ox::oxGenericBVHWrapper& wrapper, const srSceneHierarchy& hierarchy);
};

// Walks the subtree depth first and sorts each drawable mesh into known instance or candidate.
// Whatever it passes over stays unmarked and so leaves the tables later in the same update.
void srStandardSceneHierarchyUpdater::State::collect(ox::oxSpatial* spatial,
                                                     std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    if (!spatial || spatial->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
        return;
    // Tested before the plain node branch, which would walk all children instead of the one level
    // chosen. If no level is chosen, the null ends the recursion at once.
    if (ox::oxLODNode* lod = ox::oxStaticCast<ox::oxLODNode>(spatial)) {
        ox::oxSpatial* chosen = nullptr;
        lod->computeVisibleLOD(camera, lodPolicy, chosen);
        collect(chosen, visibleSet);
        return;
    }
    if (ox::oxNode* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i)
            collect(node->getChild(i), visibleSet);
        return;
    }
    ox::oxGeometry* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial);
    if (!geometry || geometry->getGeometryType() != ox::oxBaseGeometry::GT_MESH)
        return;
    ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
    ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
    if (!vertices || !indices || vertices->GetAttributes().GetNormalChannels() <= 0)
        return;
    // Must come before the residency test: a geometry whose buffers are not in memory has to be
    // listed so that they can be loaded.
    if (visibleSet)
        visibleSet->push_back(geometry);
    // Listed but not drawn. An instance it already had goes unmarked and is dropped, and it
    // returns as a candidate once both buffers are resident.
    if (!vertices->isCPUResident() || !indices->isCPUResident())
        return;
    const srModelKey key = srMakeModelKey(vertices, indices);
    const ox::oxGenericTransformation<float>& world = geometry->getWorldTransform();
    const tPlacement placement = placementEntries(world);
    const std::uint32_t hash = srTransformationHash(world);
    const bool ghost = ghostSelector && ghostSelector->isGhost(geometry);
    const int model = tables.findModel(key);
    // A hash hit alone is no proof: two geometries at one spot, or two
    // placements whose hashes collide, would share one record and the other
    // would vanish. Only this geometry at this very placement is its instance.
    const int found = model >= 0 ? tables.findInstance(model, hash,
                                                       [&](const tInstance& i) {
                                                           return i.geometry.get() == geometry &&
                                                                  samePlacement(i.placement, placement);
                                                       })
                                 : -1;
    if (found >= 0) {
        tInstance& instance = tables.editInstance(std::size_t(found));
        instance.seen = true;
        // A new material or cut plane mask does not set changed: the records are rewritten at
        // every update anyway, and neither affects the hierarchy over the instances.
        instance.material = geometry->getMaterialState();
        instance.objectId = geometry->GetID();
        instance.cutPlanes = geometry->getExcludedCutPlaneFlags();
        // The instance stays in the tables but changes between the main and ghost scenes, so the
        // hierarchies over both are out of date.
        if (instance.ghost != ghost) {
            instance.ghost = ghost;
            changed = true;
        }
        return;
    }
    // A moved geometry also lands here, since its placement no longer matches. The old instance is
    // dropped and the new one merged under the same model, so the mesh hierarchy survives the
    // move.
    changed = true;
    tInstance instance;
    instance.geometry = geometry;
    instance.placement = placement;
    instance.hash = hash;
    instance.material = geometry->getMaterialState();
    instance.objectId = geometry->GetID();
    instance.cutPlanes = geometry->getExcludedCutPlaneFlags();
    instance.ghost = ghost;
    // Kept apart from the tables until the walk ends, so the sorted ranges that findInstance()
    // searches stay intact.
    tables.addCandidate(key, std::move(instance));
}

void srStandardSceneHierarchyUpdater::State::buildInstanceHierarchy(ox::oxGenericBVHWrapper& wrapper,
                                                                    const srSceneHierarchy& hierarchy)
{
    srBuildInstanceHierarchy(hierarchy, builder, sceneLeafSize, sceneLevels, wrapper.bvh);
}

srStandardSceneHierarchyUpdater::srStandardSceneHierarchyUpdater() : mState(std::make_unique<State>())
{}

srStandardSceneHierarchyUpdater::~srStandardSceneHierarchyUpdater() = default;

void srStandardSceneHierarchyUpdater::setLODPolicy(ox::oxLODPolicy* policy)
{
    mState->lodPolicy = policy;
}

void srStandardSceneHierarchyUpdater::setCamera(const ox::oxCamera* camera)
{
    mState->camera = camera;
}

void srStandardSceneHierarchyUpdater::setGhostGeometrySelector(srGhostGeometrySelector* selector)
{
    mState->ghostSelector = selector;
}

// The tables are not cleared here. The next update drops the instances the new scene does not
// contain, while models used by both keep their hierarchies. With a null scene that update empties
// the tables.
void srStandardSceneHierarchyUpdater::setCurrentScene(ox::oxSpatial* scene)
{
    if (scene != mState->scene.get())
        mState->scene = scene;
}

ox::oxSpatial* srStandardSceneHierarchyUpdater::getCurrentScene() const
{
    return mState->scene.get();
}

// Counts rebuilding updates, not hierarchies: building both main and ghost in one update adds one.
unsigned srStandardSceneHierarchyUpdater::getNoInstanceHierarchyBuilds() const
{
    return mInstanceHierarchyBuilds;
}

bool srStandardSceneHierarchyUpdater::updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                                                           std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    State& state = *mState;
    if (visibleSet)
        visibleSet->clear();
    auto& tables = state.tables;
    tables.clearCandidates();
    state.changed = false;
    state.collect(state.scene.get(), visibleSet);

    bool rebuild = !state.sceneWrapper || state.changed;
    // countMissingModels() and merge() both rely on this order. std::less is used because a plain
    // < on unrelated pointers has no guaranteed order.
    tables.sortCandidates(
        [](const tInstance& a, const tInstance& b) { return std::less<const void*>()(a.material, b.material); });
    rebuild |= tables.countMissingModels() != 0;
    // The non-short-circuiting |= matters: dropUnseen() must run even when a rebuild is already
    // due, because it also clears the marks for the next walk.
    rebuild |= tables.dropUnseen();
    // Has to follow the drop, since candidates carry no mark and would be removed by it. Passing
    // true discards models left without instances, which also lets go of their buffers.
    tables.merge(
        [](const srModelKey&, const tInstance& instance) {
            tModel model;
            model.vertices = instance.geometry->getVertexBuffer();
            model.indices = instance.geometry->getIndexBuffer();
            return model;
        },
        true);

    // Runs at every update, so refreshed materials and cut planes arrive without a rebuild. It
    // must precede the hierarchy builds below, which read these records.
    srWriteRecords(
        tables, main, ghost,
        [&state](tModel& model) -> const ox::oxGenericBVHWrapper& {
            if (!model.wrapper)
                model.wrapper = srBuildModelHierarchy(*model.vertices, *model.indices, state.builder,
                                                      state.modelLeafSize, state.modelLevels);
            return *model.wrapper;
        },
        [](const tInstance& i) { return &i.geometry->getWorldTransform(); },
        [](const tInstance& i) { return i.material; }, [](const tInstance& i) { return i.ghost; });
    // Skipping this is sound because a merge with nothing added or dropped keeps every instance
    // index, so the old hierarchies still number the rewritten records correctly.
    if (rebuild) {
        if (!state.sceneWrapper)
            state.sceneWrapper = new ox::oxGenericBVHWrapper();
        if (!state.ghostWrapper)
            state.ghostWrapper = new ox::oxGenericBVHWrapper();
        state.buildInstanceHierarchy(*state.sceneWrapper, main);
        if (ghost)
            state.buildInstanceHierarchy(*state.ghostWrapper, *ghost);
        else
            state.ghostWrapper->makeEmpty();
        ++mInstanceHierarchyBuilds;
    }
    // Set even without a rebuild, as the caller may pass a different hierarchy object. The
    // wrappers exist by now because a missing scene wrapper forces the first update to build.
    main.setSceneBVH(&state.sceneWrapper->bvh);
    if (ghost)
        ghost->setSceneBVH(&state.ghostWrapper->bvh);
    return true;
}

ox::oxObject* srStandardSceneHierarchyUpdater::getObjectFromId(unsigned id) const
{
    const State& state = *mState;
    // With three instances, ids 1 to 3 map to indices 0 to 2, and id 4 gives index 3, which is out
    // of range.
    if (!state.scene || id == 0 || id - 1 >= state.tables.getNoInstances())
        return nullptr;
    // Through the scene: a geometry removed from it since the frame was
    // drawn is not answered.
    return state.scene->GetObjectByID(std::uint32_t(state.tables.getInstances()[id - 1].objectId));
}

const std::vector<uint8_t>* srStandardSceneHierarchyUpdater::getHighlightedIds() const
{
    return mState->highlighted.empty() ? nullptr : &mState->highlighted;
}

// Replaces the whole list; an empty one makes getHighlightedIds() return null.
void srStandardSceneHierarchyUpdater::setHighlightedIds(std::vector<uint8_t> ids)
{
    mState->highlighted = std::move(ids);
}

} // namespace sr
