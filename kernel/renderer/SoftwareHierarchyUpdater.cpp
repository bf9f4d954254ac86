#include "kernel/renderer/SoftwareHierarchyUpdater.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/GenericBVHWrapper.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "addons/bvh/oxBVHTriangleContainer.h"
#include "addons/bvh/oxGenericBVH.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxScene.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include <algorithm>

namespace kyd {

namespace {

struct SwBoxList {
    const std::vector<ox::oxBBox>* boxes;
    unsigned getQuantity() const { return unsigned(boxes->size()); }
    ox::oxBBox getBBox(unsigned i) const { return (*boxes)[i]; }
};

// Indices come from model files: one past the vertices would make the
// rasteriser read outside the vertex data.
bool indicesInRange(const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices)
{
    const int* data = indices.getData();
    const int count = indices.GetIndexQuantity() / 3 * 3;
    const int limit = vertices.GetVertexQuantity();
    for (int i = 0; i < count; ++i)
        if (data[i] < 0 || data[i] >= limit)
            return false;
    return true;
}

} // namespace

SoftwareHierarchyUpdater::SoftwareHierarchyUpdater() = default;

SoftwareHierarchyUpdater::~SoftwareHierarchyUpdater() = default;

bool SoftwareHierarchyUpdater::shouldUpdate()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    ox::oxScene* scene = engine ? engine->getScene() : nullptr;
    return scene && (scene->getDirtinessFlags() & 0x200) != 0;
}

ox::oxObject* SoftwareHierarchyUpdater::getObjectFromId(unsigned id) const
{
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
    mTables.clearCandidates();
    if (visibleSet)
        visibleSet->clear();
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    const std::vector<ox::oxRenderableSpatial*>* source = mGeometrySource;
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
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(spatial);
        if (!geometry || geometry->getGeometryType() != ox::oxBaseGeometry::GT_MESH)
            continue;
        ox::oxVertexBuffer* vertices = geometry->getVertexBuffer();
        ox::oxIndexBuffer* indices = geometry->getIndexBuffer();
        // The rasteriser shades with the vertex normals and draws triangles.
        if (!vertices || !indices || vertices->GetAttributes().GetNormalChannels() <= 0 ||
            indices->GetIndexQuantity() < 3)
            continue;
        if (visibleSet)
            visibleSet->push_back(geometry);
        if (vertices->GetVertexQuantity() <= 0 || !vertices->isCPUResident())
            continue;
        const int model = findSrcModel(vertices, indices);
        if (model >= 0) {
            SrcModel& entry = mTables.editModel(std::size_t(model));
            if (entry.vertexId != vertices->GetID() || entry.indexId != indices->GetID()) {
                entry.vertexId = vertices->GetID();
                entry.indexId = indices->GetID();
                entry.bvh.reset();
                changed = true;
            }
        }
        // Once packed, a model no longer needs its index data: the packed
        // tables are what the rasteriser reads.
        const SrcModel* known = model >= 0 ? &mTables.getModel(std::size_t(model)) : nullptr;
        const bool packed = known && known->bvh && known->bvh->bvh.getNoNodes() > 0;
        if (!indices->isCPUResident() && !packed)
            continue;
        const auto* md =
            ox::oxStaticCast<const RendererMetaData>(geometry->findMetadata(RendererMetaData::MetadataTypeId));
        if (!md && !ownList)
            continue;
        const bool ghost = !ownList && oxDMRenderer::IsObjectGhosted(md, space, false);
        if (space == oxDMRenderer::GhostSpace && !md->isGhosted())
            continue;
        const ox::oxMaterialState* material = !ownList && md->isSelected() ? highlight : geometry->getMaterialState();
        const ox::oxGenericTransformation<float>* placement = &geometry->getWorldTransform();
        const uint32_t hash = TransformHash(*placement);
        const uint64_t instanceId = md ? md->getInstanceId().id : 0;
        const uint32_t cutPlanes = geometry->getExcludedCutPlaneFlags();
        const int index = model >= 0 ? findInstance(model, hash, placement) : -1;
        if (index >= 0) {
            Instance& instance = mTables.editInstance(std::size_t(index));
            instance.seen = true;
            instance.material = material;
            instance.instanceId = instanceId;
            instance.cutPlanes = cutPlanes;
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
        mTables.addCandidate(sr::srMakeModelKey(vertices, indices), instance);
        changed = true;
    }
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
            model.vertices = reinterpret_cast<ox::oxVertexBuffer*>(key.first);
            model.indices = reinterpret_cast<ox::oxIndexBuffer*>(key.second);
            model.vertexId = model.vertices->GetID();
            model.indexId = model.indices->GetID();
            return model;
        },
        false);
}

void SoftwareHierarchyUpdater::PackPerLeafIBuffer(GenericBVHWrapper& wrapper, const ox::oxIndexBuffer& indices)
{
    const ox::oxGenericBVH& bvh = wrapper.bvh;
    const int* index = indices.getData();
    const unsigned triangles = unsigned(indices.GetIndexQuantity() / 3);
    wrapper.packedIndices.assign(std::size_t(triangles) * 3 + 1, 0);
    wrapper.compactVertices.clear();
    if (bvh.getNoNodes() < 1 || !index)
        return;
    // Depth first, first child before second. The rasteriser reads a leaf's
    // vertices up to the first entry of the next leaf in primitive order, so
    // the leaves are packed in that order should the walk ever differ.
    std::vector<std::pair<uint32_t, uint32_t>> leaves;
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const ox::oxGNode& node = bvh.getNode(stack.back());
        stack.pop_back();
        if (node.isLeaf()) {
            if (node.getNoPrimitives() > 0)
                leaves.emplace_back(node.getPrimStartIdx(), node.getNoPrimitives());
            continue;
        }
        stack.push_back(node.getRightChildIdx());
        stack.push_back(node.getLeftChildIdx());
    }
    std::stable_sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr uint32_t kReference = 0x80000000u;
    std::vector<std::pair<uint32_t, uint32_t>> corners;
    for (const auto& [first, count] : leaves) {
        const uint32_t cornerCount = count * 3;
        corners.clear();
        for (uint32_t s = 0; s < cornerCount; ++s) {
            const uint32_t triangle = bvh.getPrimitive(first + s / 3);
            corners.emplace_back(uint32_t(index[std::size_t(triangle) * 3 + s % 3]), s);
        }
        std::sort(corners.begin(), corners.end());
        unsigned* leafSlots = wrapper.packedIndices.data() + std::size_t(first) * 3;
        for (std::size_t k = 0; k < corners.size();) {
            const uint32_t s0 = corners[k].second;
            leafSlots[s0] = corners[k].first;
            std::size_t j = k + 1;
            for (; j < corners.size() && corners[j].first == corners[k].first; ++j)
                leafSlots[corners[j].second] = (3 * first + s0) | kReference;
            k = j;
        }
        for (uint32_t s = 0; s < cornerCount; ++s) {
            const uint32_t value = leafSlots[s];
            if (value & kReference) {
                leafSlots[s] = wrapper.packedIndices[value & ~kReference];
                continue;
            }
            leafSlots[s] = unsigned(wrapper.compactVertices.size());
            wrapper.compactVertices.push_back(value);
        }
    }
    wrapper.packedIndices.back() = unsigned(wrapper.compactVertices.size());
}

void SoftwareHierarchyUpdater::buildModelHierarchy(SrcModel& model)
{
    auto wrapper = std::make_shared<GenericBVHWrapper>();
    model.bvh = wrapper;
    ox::oxVertexBuffer* vertices = model.vertices;
    ox::oxIndexBuffer* indices = model.indices;
    const bool loadVertices = !vertices->hasToLoad();
    const bool loadIndices = !indices->hasToLoad();
    if (loadVertices)
        (void)ox::oxRendererInterface::LoadCPUData(vertices);
    if (loadIndices)
        (void)ox::oxRendererInterface::LoadCPUData(indices);
    if (vertices->isCPUResident() && indices->isCPUResident() && indicesInRange(*vertices, *indices)) {
        const ox::oxBVHTriangleContainer triangles(vertices, indices);
        mBuilder.init(triangles);
        mBuilder.setMaxPrimitivesPerLeaf(mModelLeafSize);
        (void)mBuilder.build(wrapper->bvh, nullptr, mModelGridLevels);
        PackPerLeafIBuffer(*wrapper, *indices);
    }
    if (loadIndices)
        (void)ox::oxRendererInterface::DeleteCPUData(indices, false);
}

void SoftwareHierarchyUpdater::generateMaterials(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost)
{
    sr::srAssignMaterials(
        mTables.getInstances(), [](const Instance& i) { return i.material; },
        [](const Instance& i) { return i.ghost != 0; }, main, ghost);
}

void SoftwareHierarchyUpdater::buildTopLevel(ox::oxGenericBVH& bvh, const sr::srSceneHierarchy& hierarchy)
{
    std::vector<ox::oxBBox> boxes;
    boxes.reserve(hierarchy.getNoInstances());
    for (const sr::srSceneHierarchy::tInstanceData& instance : hierarchy.getInstances()) {
        const GenericBVHWrapper* wrapper = mTables.getModel(instance.srcModel).bvh.get();
        if (wrapper && wrapper->bvh.getNoNodes() > 0)
            boxes.push_back(InstanceWorldBox(wrapper->bvh.getNode(0).getBBox(), *instance.transformation));
        else
            boxes.emplace_back();
    }
    // No instance leaves a single root with an empty box.
    mBuilder.init(SwBoxList{&boxes});
    mBuilder.setMaxPrimitivesPerLeaf(mTopLevelLeafSize);
    (void)mBuilder.build(bvh, nullptr, mTopLevelGridLevels);
}

bool SoftwareHierarchyUpdater::updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost,
                                                    std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    const bool changed = BVHFirstUpdatePass(visibleSet);
    const unsigned newModels = countNoMissingSrcModels();
    bool rebuild = !mMainBVH || changed || newModels != 0;

    // Instances not seen in this update are dropped; models stay.
    rebuild |= mTables.dropUnseen();
    updateBuffers();

    // The top-level hierarchies index the records rewritten below.
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    std::vector<sr::srSceneHierarchy::tSrcModelData>& models = main.editSrcModels();
    models.resize(mTables.getNoModels());
    const std::vector<Instance>& instances = mTables.getInstances();
    std::size_t ghostCount = 0;
    if (ghost)
        ghostCount = std::size_t(
            std::count_if(instances.begin(), instances.end(), [](const Instance& i) { return i.ghost != 0; }));
    main.editInstances().resize(instances.size() - ghostCount);
    if (ghost)
        ghost->editInstances().resize(ghostCount);
    std::size_t nextMain = 0;
    std::size_t nextGhost = 0;
    for (std::size_t k = 0; k < mTables.getNoModels(); ++k) {
        SrcModel& model = mTables.editModel(k);
        // A model left without triangles (index data missing or out of
        // range) is tried again once its data is there.
        if (!model.bvh || (model.bvh->bvh.getNoNodes() == 0 && model.indices->isCPUResident()))
            buildModelHierarchy(model);
        const GenericBVHWrapper& wrapper = *model.bvh;
        sr::srSceneHierarchy::tSrcModelData& record = models[k];
        record = sr::srSceneHierarchy::tSrcModelData{};
        record.vertexBuffer = model.vertices;
        record.indexBuffer = model.indices;
        record.bvh = &wrapper.bvh;
        record.leafCornerSlots = wrapper.compactVertices.empty() ? nullptr : wrapper.packedIndices.data();
        record.leafVertices = wrapper.compactVertices.empty() ? nullptr : wrapper.compactVertices.data();
        const auto range = mTables.getRange(k);
        for (std::size_t l = range.first; l < std::size_t(range.first) + range.count; ++l) {
            sr::srSceneHierarchy::tInstanceData& instance =
                ghost && instances[l].ghost ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
            instance.srcModel = unsigned(k);
            instance.id = unsigned(l + 1);
            instance.excludedCutPlanes = instances[l].cutPlanes;
            instance.material = sr::srSceneHierarchy::kDrawnFlag;
            instance.transformation = instances[l].transformation;
        }
    }
    generateMaterials(main, ghost);
    if (ghost) {
        ghost->editSrcModels() = main.editSrcModels();
        ghost->editMaterials() = main.editMaterials();
    }
    if (rebuild) {
        if (!mMainBVH)
            mMainBVH = std::make_unique<ox::oxGenericBVH>();
        if (!mGhostBVH)
            mGhostBVH = std::make_unique<ox::oxGenericBVH>();
        buildTopLevel(*mMainBVH, main);
        if (ghost)
            buildTopLevel(*mGhostBVH, *ghost);
        else
            buildTopLevel(*mGhostBVH, sr::srSceneHierarchy());
        ++mTopLevelBuilds;
    }
    main.setSceneBVH(mMainBVH.get());
    if (ghost)
        ghost->setSceneBVH(mGhostBVH.get());
    return true;
}

} // namespace kyd
