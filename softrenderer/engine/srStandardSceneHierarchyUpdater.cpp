#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"

#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srGhostGeometrySelector.h"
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
#include <unordered_map>
#include <utility>

namespace sr {

namespace {

using tModelKey = std::pair<std::uintptr_t, std::uintptr_t>;
using tPlacement = std::array<float, 12>;

tModelKey modelKey(const ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices)
{
    return {reinterpret_cast<std::uintptr_t>(vertices), reinterpret_cast<std::uintptr_t>(indices)};
}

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
    unsigned first = 0;
    unsigned count = 0;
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

struct tCandidate {
    tModelKey key;
    tInstance instance;
};

struct tBoxList {
    const std::vector<ox::oxBBox>* boxes;
    unsigned getQuantity() const { return unsigned(boxes->size()); }
    ox::oxBBox getBBox(unsigned i) const { return (*boxes)[i]; }
};

// The exact box of a transformed box, rows of the row-vector matrix H.
ox::oxBBox transformedBox(const ox::oxBBox& box, const ox::oxGenericTransformation<float>& placement)
{
    Wm4::Matrix4<float> h;
    placement.GetHomogeneous(h);
    const Wm4::Vector3<float>& lo = box.getMinPoint();
    const Wm4::Vector3<float>& hi = box.getMaxPoint();
    Wm4::Vector3<float> outMin, outMax;
    for (int j = 0; j < 3; ++j) {
        float mn = h[3][j], mx = h[3][j];
        for (int i = 0; i < 3; ++i) {
            const float a = h[i][j] * lo[i];
            const float b = h[i][j] * hi[i];
            mn += std::min(a, b);
            mx += std::max(a, b);
        }
        outMin[j] = mn;
        outMax[j] = mx;
    }
    return ox::oxBBox::Make(outMin, outMax);
}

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
    // Sorted by buffer addresses; instances grouped by model, sorted by hash
    // inside each model's range.
    std::vector<tModel> models;
    std::vector<tInstance> instances;
    std::vector<tModel> mergedModels;
    std::vector<tInstance> mergedInstances;
    std::vector<tCandidate> candidates;
    bool changed = false;
    std::vector<ox::oxBBox> boxes;
    ox::oxLinearGenericBVHBuilder builder;

    int findModel(const tModelKey& key) const;
    int findInstance(const tModel& model, std::uint32_t hash, const ox::oxGeometry* geometry,
                     const tPlacement& placement) const;
    void collect(ox::oxSpatial* spatial, std::vector<ox::oxRenderableSpatial*>* visibleSet);
    bool compact();
    void merge();
    void buildModel(tModel& model);
    void generateMaterials(srSceneHierarchy& main, srSceneHierarchy* ghost) const;
    void buildInstanceHierarchy(ox::oxGenericBVHWrapper& wrapper, const srSceneHierarchy& hierarchy);
};

int srStandardSceneHierarchyUpdater::State::findModel(const tModelKey& key) const
{
    const auto it = std::lower_bound(models.begin(), models.end(), key, [](const tModel& model, const tModelKey& k) {
        return modelKey(model.vertices.get(), model.indices.get()) < k;
    });
    if (it == models.end() || modelKey(it->vertices.get(), it->indices.get()) != key)
        return -1;
    return int(it - models.begin());
}

int srStandardSceneHierarchyUpdater::State::findInstance(const tModel& model, std::uint32_t hash,
                                                         const ox::oxGeometry* geometry,
                                                         const tPlacement& placement) const
{
    const auto begin = instances.begin() + model.first;
    const auto end = begin + model.count;
    auto it = std::lower_bound(begin, end, hash, [](const tInstance& i, std::uint32_t h) { return i.hash < h; });
    // A hash hit alone is no proof: two geometries at one spot, or two
    // placements whose hashes collide, would share one record and the other
    // would vanish. Only this geometry at this very placement is its instance.
    for (; it != end && it->hash == hash; ++it)
        if (it->geometry.get() == geometry && samePlacement(it->placement, placement))
            return int(it - instances.begin());
    return -1;
}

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
    const tModelKey key = modelKey(vertices, indices);
    const ox::oxGenericTransformation<float>& world = geometry->getWorldTransform();
    const tPlacement placement = placementEntries(world);
    const std::uint32_t hash = srTransformationHash(world);
    const bool ghost = ghostSelector && ghostSelector->isGhost(geometry);
    const int model = findModel(key);
    const int found = model >= 0 ? findInstance(models[std::size_t(model)], hash, geometry, placement) : -1;
    if (found >= 0) {
        tInstance& instance = instances[std::size_t(found)];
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
    tCandidate candidate{key, {}};
    candidate.instance.geometry = geometry;
    candidate.instance.placement = placement;
    candidate.instance.hash = hash;
    candidate.instance.material = geometry->getMaterialState();
    candidate.instance.objectId = geometry->GetID();
    candidate.instance.cutPlanes = geometry->getExcludedCutPlaneFlags();
    candidate.instance.ghost = ghost;
    candidates.push_back(std::move(candidate));
}

bool srStandardSceneHierarchyUpdater::State::compact()
{
    bool countChanged = false;
    std::size_t next = 0;
    for (tModel& model : models) {
        const unsigned first = unsigned(next);
        for (std::size_t i = model.first; i < std::size_t(model.first) + model.count; ++i) {
            if (!instances[i].seen)
                continue;
            instances[i].seen = false;
            if (next != i)
                instances[next] = std::move(instances[i]);
            ++next;
        }
        const unsigned kept = unsigned(next) - first;
        countChanged |= kept != model.count;
        model.first = first;
        model.count = kept;
    }
    instances.resize(next);
    return countChanged;
}

void srStandardSceneHierarchyUpdater::State::merge()
{
    mergedModels.clear();
    mergedInstances.clear();
    mergedInstances.reserve(instances.size() + candidates.size());
    std::size_t m = 0, c = 0;
    while (m < models.size() || c < candidates.size()) {
        const bool hasModel = m < models.size();
        const bool hasCandidate = c < candidates.size();
        const tModelKey key = hasModel && (!hasCandidate || modelKey(models[m].vertices.get(),
                                                                     models[m].indices.get()) <= candidates[c].key)
                                  ? modelKey(models[m].vertices.get(), models[m].indices.get())
                                  : candidates[c].key;
        tModel model;
        std::size_t o = 0, oldEnd = 0;
        if (hasModel && modelKey(models[m].vertices.get(), models[m].indices.get()) == key) {
            model = std::move(models[m]);
            o = model.first;
            oldEnd = o + model.count;
            ++m;
        } else {
            const ox::oxGeometry& geometry = *candidates[c].instance.geometry;
            model.vertices = geometry.getVertexBuffer();
            model.indices = geometry.getIndexBuffer();
        }
        model.first = unsigned(mergedInstances.size());
        // On equal hashes the candidate comes first.
        while (o < oldEnd || (c < candidates.size() && candidates[c].key == key)) {
            const bool candidateLeft = c < candidates.size() && candidates[c].key == key;
            if (candidateLeft && (o == oldEnd || candidates[c].instance.hash <= instances[o].hash))
                mergedInstances.push_back(std::move(candidates[c++].instance));
            else
                mergedInstances.push_back(std::move(instances[o++]));
        }
        model.count = unsigned(mergedInstances.size()) - model.first;
        // A model left without instances is dropped with its wrapper.
        if (model.count > 0)
            mergedModels.push_back(std::move(model));
    }
    std::swap(models, mergedModels);
    std::swap(instances, mergedInstances);
    mergedModels.clear();
    mergedInstances.clear();
    candidates.clear();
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
    std::unordered_map<const ox::oxMaterialState*, unsigned> indexOf;
    std::vector<const ox::oxMaterialState*> order;
    std::size_t nextMain = 0, nextGhost = 0;
    for (const tInstance& instance : instances) {
        const auto [it, added] = indexOf.emplace(instance.material, unsigned(order.size()));
        if (added)
            order.push_back(instance.material);
        srSceneHierarchy::tInstanceData& record =
            ghost && instance.ghost ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
        record.material = (record.material & ~srSceneHierarchy::kMaterialIndexMask) | srSceneHierarchy::kDrawnFlag |
                          (it->second & srSceneHierarchy::kMaterialIndexMask);
    }
    std::vector<srSceneHierarchy::tMaterialData>& packed = main.editMaterials();
    packed.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        packed[i] = srPackMaterial(order[i]);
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
            boxes.push_back(transformedBox(modelBVH->getNode(0).getBBox(), *instance.transformation));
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
    state.candidates.clear();
    state.changed = false;
    state.collect(state.scene.get(), visibleSet);

    bool rebuild = !state.sceneWrapper || state.changed;
    std::stable_sort(state.candidates.begin(), state.candidates.end(), [](const tCandidate& a, const tCandidate& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.instance.hash != b.instance.hash)
            return a.instance.hash < b.instance.hash;
        return std::less<const void*>()(a.instance.material, b.instance.material);
    });
    for (std::size_t c = 0; c < state.candidates.size() && !rebuild; ++c)
        rebuild = (c == 0 || state.candidates[c].key != state.candidates[c - 1].key) &&
                  state.findModel(state.candidates[c].key) < 0;
    rebuild |= state.compact();
    state.merge();

    // The instance hierarchies index the records rewritten below.
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    main.editSrcModels().assign(state.models.size(), srSceneHierarchy::tSrcModelData{});
    std::size_t ghostCount = 0;
    if (ghost)
        ghostCount = std::size_t(
            std::count_if(state.instances.begin(), state.instances.end(), [](const tInstance& i) { return i.ghost; }));
    main.editInstances().assign(state.instances.size() - ghostCount, srSceneHierarchy::tInstanceData{});
    if (ghost)
        ghost->editInstances().assign(ghostCount, srSceneHierarchy::tInstanceData{});
    std::size_t nextMain = 0, nextGhost = 0;
    for (std::size_t m = 0; m < state.models.size(); ++m) {
        tModel& model = state.models[m];
        if (!model.wrapper)
            state.buildModel(model);
        const ox::oxGenericBVHWrapper& wrapper = *model.wrapper;
        srSceneHierarchy::tSrcModelData& record = main.editSrcModels()[m];
        record.vertexBuffer = model.vertices.get();
        record.indexBuffer = model.indices.get();
        record.bvh = &wrapper.bvh;
        record.leafCornerSlots = wrapper.leafVertices.empty() ? nullptr : wrapper.leafCornerSlots.data();
        record.leafVertices = wrapper.leafVertices.empty() ? nullptr : wrapper.leafVertices.data();
        for (std::size_t p = model.first; p < std::size_t(model.first) + model.count; ++p) {
            const tInstance& instance = state.instances[p];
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
    if (!state.scene || id == 0 || id - 1 >= state.instances.size())
        return nullptr;
    // Through the scene: a geometry removed from it since the frame was
    // drawn is not answered.
    return state.scene->GetObjectByID(std::uint32_t(state.instances[id - 1].objectId));
}

} // namespace sr
