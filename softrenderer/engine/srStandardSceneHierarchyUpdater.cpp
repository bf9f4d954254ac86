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
#include "scenegraph/engine/oxRendererInterface.h"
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
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    tPlacement entries;
    for (int k = 0; k < 12; ++k)
        entries[std::size_t(k)] = h[k / 3][k % 3];
    return entries;
}

bool samePlacement(const tPlacement& a, const tPlacement& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(tPlacement)) == 0;
}

struct tModel {
    // Held: a buffer freed while its tables live would let a new buffer at
    // the same address inherit the wrong hierarchy.
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    ox::oxPointer<ox::oxGenericBVHWrapper> wrapper;
};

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

struct tBoxList {
    const std::vector<ox::oxBBox>* boxes;
    unsigned getQuantity() const { return unsigned(boxes->size()); }
    ox::oxBBox getBBox(unsigned i) const { return (*boxes)[i]; }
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
    bool changed = false;
    std::vector<ox::oxBBox> boxes;
    ox::oxLinearGenericBVHBuilder builder;

    void collect(ox::oxSpatial* spatial, std::vector<ox::oxRenderableSpatial*>* visibleSet);
    void buildModel(tModel& model);
    void generateMaterials(srSceneHierarchy& main, srSceneHierarchy* ghost) const;
    void buildInstanceHierarchy(ox::oxGenericBVHWrapper& wrapper, const srSceneHierarchy& hierarchy);
};

void srStandardSceneHierarchyUpdater::State::collect(ox::oxSpatial* spatial,
                                                     std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    if (!spatial || spatial->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
        return;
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
    if (visibleSet)
        visibleSet->push_back(geometry);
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
        instance.material = geometry->getMaterialState();
        instance.objectId = geometry->GetID();
        instance.cutPlanes = geometry->getExcludedCutPlaneFlags();
        if (instance.ghost != ghost) {
            instance.ghost = ghost;
            changed = true;
        }
        return;
    }
    changed = true;
    tInstance instance;
    instance.geometry = geometry;
    instance.placement = placement;
    instance.hash = hash;
    instance.material = geometry->getMaterialState();
    instance.objectId = geometry->GetID();
    instance.cutPlanes = geometry->getExcludedCutPlaneFlags();
    instance.ghost = ghost;
    tables.addCandidate(key, std::move(instance));
}

void srStandardSceneHierarchyUpdater::State::buildModel(tModel& model)
{
    model.wrapper = new ox::oxGenericBVHWrapper();
    ox::oxVertexBuffer* vertices = model.vertices.get();
    ox::oxIndexBuffer* indices = model.indices.get();
    // Buffers read back from their files on demand are loaded for the build
    // only; the rasteriser reads the leaf tables, never the index data.
    const bool loadVertices = !vertices->hasToLoad();
    const bool loadIndices = !indices->hasToLoad();
    if (loadVertices)
        (void)ox::oxRendererInterface::LoadCPUData(vertices);
    if (loadIndices)
        (void)ox::oxRendererInterface::LoadCPUData(indices);
    model.wrapper->buildTriangles(*vertices, *indices, builder, modelLeafSize, modelLevels);
    if (loadIndices)
        (void)ox::oxRendererInterface::DeleteCPUData(indices, false);
}

void srStandardSceneHierarchyUpdater::State::generateMaterials(srSceneHierarchy& main, srSceneHierarchy* ghost) const
{
    srAssignMaterials(
        tables.getInstances(), [](const tInstance& i) { return i.material; },
        [](const tInstance& i) { return i.ghost; }, main, ghost);
}

void srStandardSceneHierarchyUpdater::State::buildInstanceHierarchy(ox::oxGenericBVHWrapper& wrapper,
                                                                    const srSceneHierarchy& hierarchy)
{
    if (hierarchy.getNoInstances() == 0) {
        wrapper.makeEmpty();
        return;
    }
    boxes.clear();
    for (const srSceneHierarchy::tInstanceData& instance : hierarchy.getInstances()) {
        const ox::oxGenericBVH* modelBVH = hierarchy.getSrcModel(instance.srcModel).bvh;
        if (modelBVH && modelBVH->getNoNodes() > 0)
            boxes.push_back(srInstanceWorldBox(modelBVH->getNode(0).getBBox(), *instance.transformation));
        else
            boxes.emplace_back();
    }
    builder.init(tBoxList{&boxes});
    builder.setMaxPrimitivesPerLeaf(sceneLeafSize);
    (void)builder.build(wrapper.bvh, nullptr, sceneLevels);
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

void srStandardSceneHierarchyUpdater::setCurrentScene(ox::oxSpatial* scene)
{
    if (scene != mState->scene.get())
        mState->scene = scene;
}

ox::oxSpatial* srStandardSceneHierarchyUpdater::getCurrentScene() const
{
    return mState->scene.get();
}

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
    tables.sortCandidates(
        [](const tInstance& a, const tInstance& b) { return std::less<const void*>()(a.material, b.material); });
    rebuild |= tables.countMissingModels() != 0;
    rebuild |= tables.dropUnseen();
    tables.merge(
        [](const srModelKey&, const tInstance& instance) {
            tModel model;
            model.vertices = instance.geometry->getVertexBuffer();
            model.indices = instance.geometry->getIndexBuffer();
            return model;
        },
        true);

    // The instance hierarchies index the records rewritten below.
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    main.editSrcModels().assign(tables.getNoModels(), srSceneHierarchy::tSrcModelData{});
    const std::vector<tInstance>& instances = tables.getInstances();
    std::size_t ghostCount = 0;
    if (ghost)
        ghostCount =
            std::size_t(std::count_if(instances.begin(), instances.end(), [](const tInstance& i) { return i.ghost; }));
    main.editInstances().assign(instances.size() - ghostCount, srSceneHierarchy::tInstanceData{});
    if (ghost)
        ghost->editInstances().assign(ghostCount, srSceneHierarchy::tInstanceData{});
    std::size_t nextMain = 0, nextGhost = 0;
    for (std::size_t m = 0; m < tables.getNoModels(); ++m) {
        tModel& model = tables.editModel(m);
        if (!model.wrapper)
            state.buildModel(model);
        const ox::oxGenericBVHWrapper& wrapper = *model.wrapper;
        srSceneHierarchy::tSrcModelData& record = main.editSrcModels()[m];
        record.vertexBuffer = model.vertices.get();
        record.indexBuffer = model.indices.get();
        record.bvh = &wrapper.bvh;
        record.leafCornerSlots = wrapper.leafVertices.empty() ? nullptr : wrapper.leafCornerSlots.data();
        record.leafVertices = wrapper.leafVertices.empty() ? nullptr : wrapper.leafVertices.data();
        const auto range = tables.getRange(m);
        for (std::size_t p = range.first; p < std::size_t(range.first) + range.count; ++p) {
            const tInstance& instance = instances[p];
            srSceneHierarchy::tInstanceData& out =
                ghost && instance.ghost ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
            out.srcModel = unsigned(m);
            out.id = unsigned(p + 1);
            out.excludedCutPlanes = instance.cutPlanes;
            out.material = srSceneHierarchy::kDrawnFlag;
            out.transformation = &instance.geometry->getWorldTransform();
        }
    }
    state.generateMaterials(main, ghost);
    if (ghost) {
        ghost->editSrcModels() = main.editSrcModels();
        ghost->editMaterials() = main.editMaterials();
    }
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
    main.setSceneBVH(&state.sceneWrapper->bvh);
    if (ghost)
        ghost->setSceneBVH(&state.ghostWrapper->bvh);
    return true;
}

ox::oxObject* srStandardSceneHierarchyUpdater::getObjectFromId(unsigned id) const
{
    const State& state = *mState;
    if (!state.scene || id == 0 || id - 1 >= state.tables.getNoInstances())
        return nullptr;
    // Through the scene: a geometry removed from it since the frame was
    // drawn is not answered.
    return state.scene->GetObjectByID(std::uint32_t(state.tables.getInstances()[id - 1].objectId));
}

} // namespace sr
