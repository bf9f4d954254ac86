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
#include <unordered_map>

namespace kyd {

namespace {

constexpr std::uintptr_t kSeenMark = 1;

struct SwBoxList {
    const std::vector<ox::oxBBox>* boxes;
    unsigned getQuantity() const { return unsigned(boxes->size()); }
    ox::oxBBox getBBox(unsigned i) const { return (*boxes)[i]; }
};

using ModelKey = std::pair<std::uintptr_t, std::uintptr_t>;

ModelKey modelKey(const ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices)
{
    return {reinterpret_cast<std::uintptr_t>(vertices), reinterpret_cast<std::uintptr_t>(indices)};
}

const ox::oxGenericTransformation<float>* placementOf(std::uintptr_t word)
{
    return reinterpret_cast<const ox::oxGenericTransformation<float>*>(word & ~kSeenMark);
}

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
    if (id == 0 || id > mInstanceIds.size())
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
    Wm4::Matrix4<float> m;
    placement.GetHomogeneous(m);
    const Wm4::Vector3<float>& lo = box.getMinPoint();
    const Wm4::Vector3<float>& hi = box.getMaxPoint();
    Wm4::Vector3<float> outMin, outMax;
    for (int i = 0; i < 3; ++i) {
        float mn = m[3][i];
        float mx = m[3][i];
        for (int j = 0; j < 3; ++j) {
            const float a = m[j][i] * lo[j];
            const float b = m[j][i] * hi[j];
            mn += std::min(a, b);
            mx += std::max(a, b);
        }
        outMin[i] = mn;
        outMax[i] = mx;
    }
    return ox::oxBBox::Make(outMin, outMax);
}

int SoftwareHierarchyUpdater::findSrcModel(const ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices) const
{
    const auto key = modelKey(vertices, indices);
    const auto it = std::lower_bound(mModels.begin(), mModels.end(), key, [](const SrcModel& model, const auto& k) {
        return modelKey(model.vertices, model.indices) < k;
    });
    if (it == mModels.end() || modelKey(it->vertices, it->indices) != key)
        return -1;
    return int(it - mModels.begin());
}

int SoftwareHierarchyUpdater::findInstance(int model, uint32_t hash,
                                           const ox::oxGenericTransformation<float>* placement) const
{
    const auto [first, count] = mRanges[std::size_t(model)];
    const auto begin = mHashes.begin() + first;
    const auto end = begin + count;
    // Two placements may share a hash (a collision, or two geometries at
    // one spot): only the entry of this very placement is its instance.
    for (auto it = std::lower_bound(begin, end, hash); it != end && *it == hash; ++it) {
        const std::size_t index = std::size_t(it - mHashes.begin());
        if (placementOf(mTransformations[index]) == placement)
            return int(index);
    }
    return -1;
}

void SoftwareHierarchyUpdater::markInstance(unsigned index)
{
    mTransformations[index] |= kSeenMark;
}

bool SoftwareHierarchyUpdater::checkAndUnmarkInstance(unsigned index)
{
    const bool seen = (mTransformations[index] & kSeenMark) != 0;
    mTransformations[index] &= ~kSeenMark;
    return seen;
}

bool SoftwareHierarchyUpdater::BVHFirstUpdatePass(std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    mPending.clear();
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
            SrcModel& entry = mModels[std::size_t(model)];
            if (entry.vertexId != vertices->GetID() || entry.indexId != indices->GetID()) {
                entry.vertexId = vertices->GetID();
                entry.indexId = indices->GetID();
                entry.bvh.reset();
                changed = true;
            }
        }
        // Once packed, a model no longer needs its index data: the packed
        // tables are what the rasteriser reads.
        const bool packed =
            model >= 0 && mModels[std::size_t(model)].bvh && mModels[std::size_t(model)].bvh->bvh.getNoNodes() > 0;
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
            const auto i = std::size_t(index);
            markInstance(unsigned(i));
            mMaterials[i] = material;
            mInstanceIds[i] = instanceId;
            mCutPlanes[i] = cutPlanes;
            if (mGhosts[i] != uint8_t(ghost)) {
                mGhosts[i] = uint8_t(ghost);
                changed = true;
            }
            continue;
        }
        mPending.push_back({vertices, indices, placement, material, instanceId, hash, cutPlanes, uint8_t(ghost)});
        changed = true;
    }
    std::stable_sort(mPending.begin(), mPending.end(), [](const Pending& a, const Pending& b) {
        const auto ka = modelKey(a.vertices, a.indices);
        const auto kb = modelKey(b.vertices, b.indices);
        if (ka != kb)
            return ka < kb;
        if (a.hash != b.hash)
            return a.hash < b.hash;
        return reinterpret_cast<std::uintptr_t>(a.material) < reinterpret_cast<std::uintptr_t>(b.material);
    });
    return changed;
}

unsigned SoftwareHierarchyUpdater::countNoMissingSrcModels() const
{
    unsigned count = 0;
    for (std::size_t i = 0; i < mPending.size(); ++i) {
        const bool sameAsPrevious =
            i > 0 && mPending[i - 1].vertices == mPending[i].vertices && mPending[i - 1].indices == mPending[i].indices;
        if (!sameAsPrevious && findSrcModel(mPending[i].vertices, mPending[i].indices) < 0)
            ++count;
    }
    return count;
}

void SoftwareHierarchyUpdater::updateBuffers(unsigned newModels, unsigned totalInstances)
{
    std::vector<SrcModel> models;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    models.reserve(mModels.size() + newModels);
    ranges.reserve(mModels.size() + newModels);
    std::vector<std::uintptr_t> transformations;
    std::vector<uint32_t> hashes;
    std::vector<const ox::oxMaterialState*> materials;
    std::vector<uint64_t> instanceIds;
    std::vector<uint32_t> cutPlanes;
    std::vector<uint8_t> ghosts;
    transformations.reserve(totalInstances);
    hashes.reserve(totalInstances);
    materials.reserve(totalInstances);
    instanceIds.reserve(totalInstances);
    cutPlanes.reserve(totalInstances);
    ghosts.reserve(totalInstances);
    const auto takeOld = [&](std::size_t i) {
        transformations.push_back(mTransformations[i]);
        hashes.push_back(mHashes[i]);
        materials.push_back(mMaterials[i]);
        instanceIds.push_back(mInstanceIds[i]);
        cutPlanes.push_back(mCutPlanes[i]);
        ghosts.push_back(mGhosts[i]);
    };
    const auto takePending = [&](const Pending& p) {
        transformations.push_back(reinterpret_cast<std::uintptr_t>(p.transformation));
        hashes.push_back(p.hash);
        materials.push_back(p.material);
        instanceIds.push_back(p.instanceId);
        cutPlanes.push_back(p.cutPlanes);
        ghosts.push_back(p.ghost);
    };

    std::size_t m = 0;
    std::size_t p = 0;
    while (m < mModels.size() || p < mPending.size()) {
        const bool hasOld = m < mModels.size();
        const bool hasPending = p < mPending.size();
        const auto oldKey = hasOld ? modelKey(mModels[m].vertices, mModels[m].indices) : ModelKey{};
        const auto pendingKey = hasPending ? modelKey(mPending[p].vertices, mPending[p].indices) : ModelKey{};
        const uint32_t first = uint32_t(hashes.size());
        if (hasOld && (!hasPending || oldKey <= pendingKey)) {
            const auto [oldFirst, oldCount] = mRanges[m];
            std::size_t o = oldFirst;
            const std::size_t oldEnd = std::size_t(oldFirst) + oldCount;
            const bool merge = hasPending && oldKey == pendingKey;
            while (o < oldEnd ||
                   (merge && p < mPending.size() && modelKey(mPending[p].vertices, mPending[p].indices) == oldKey)) {
                const bool pendingLeft =
                    merge && p < mPending.size() && modelKey(mPending[p].vertices, mPending[p].indices) == oldKey;
                if (pendingLeft && (o == oldEnd || mPending[p].hash <= mHashes[o]))
                    takePending(mPending[p++]);
                else
                    takeOld(o++);
            }
            models.push_back(std::move(mModels[m]));
            ++m;
        } else {
            SrcModel model;
            model.vertices = mPending[p].vertices;
            model.indices = mPending[p].indices;
            model.vertexId = model.vertices->GetID();
            model.indexId = model.indices->GetID();
            while (p < mPending.size() && modelKey(mPending[p].vertices, mPending[p].indices) == pendingKey)
                takePending(mPending[p++]);
            models.push_back(std::move(model));
        }
        ranges.emplace_back(first, uint32_t(hashes.size()) - first);
    }
    mModels = std::move(models);
    mRanges = std::move(ranges);
    mTransformations = std::move(transformations);
    mHashes = std::move(hashes);
    mMaterials = std::move(materials);
    mInstanceIds = std::move(instanceIds);
    mCutPlanes = std::move(cutPlanes);
    mGhosts = std::move(ghosts);
    mPending.clear();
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
    std::unordered_map<const ox::oxMaterialState*, unsigned> indexOf;
    std::vector<const ox::oxMaterialState*> order;
    std::vector<sr::srSceneHierarchy::tInstanceData>& mainRecords = main.editInstances();
    std::size_t nextMain = 0;
    std::size_t nextGhost = 0;
    for (std::size_t i = 0; i < mMaterials.size(); ++i) {
        const auto [it, added] = indexOf.emplace(mMaterials[i], unsigned(order.size()));
        if (added)
            order.push_back(mMaterials[i]);
        sr::srSceneHierarchy::tInstanceData& record =
            ghost && mGhosts[i] ? ghost->editInstances()[nextGhost++] : mainRecords[nextMain++];
        record.material = (record.material & ~sr::srSceneHierarchy::kMaterialIndexMask) |
                          sr::srSceneHierarchy::kDrawnFlag | (it->second & sr::srSceneHierarchy::kMaterialIndexMask);
    }
    std::vector<sr::srSceneHierarchy::tMaterialData>& packed = main.editMaterials();
    packed.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        packed[i] = PackMaterial(order[i]);
}

void SoftwareHierarchyUpdater::buildTopLevel(ox::oxGenericBVH& bvh, const sr::srSceneHierarchy& hierarchy)
{
    std::vector<ox::oxBBox> boxes;
    boxes.reserve(hierarchy.getNoInstances());
    for (const sr::srSceneHierarchy::tInstanceData& instance : hierarchy.getInstances()) {
        const GenericBVHWrapper* wrapper = mModels[instance.srcModel].bvh.get();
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
    std::size_t next = 0;
    for (std::size_t m = 0; m < mModels.size(); ++m) {
        auto& [first, count] = mRanges[m];
        const uint32_t newFirst = uint32_t(next);
        for (std::size_t i = first; i < std::size_t(first) + count; ++i) {
            if (!checkAndUnmarkInstance(unsigned(i)))
                continue;
            mTransformations[next] = mTransformations[i];
            mHashes[next] = mHashes[i];
            mMaterials[next] = mMaterials[i];
            mInstanceIds[next] = mInstanceIds[i];
            mCutPlanes[next] = mCutPlanes[i];
            mGhosts[next] = mGhosts[i];
            ++next;
        }
        const uint32_t kept = uint32_t(next) - newFirst;
        if (kept != count)
            rebuild = true;
        first = newFirst;
        count = kept;
    }
    mHashes.resize(next);
    mCutPlanes.resize(next);
    mTransformations.resize(next);
    mMaterials.resize(next);
    mInstanceIds.resize(next);
    mGhosts.resize(next);

    updateBuffers(newModels, unsigned(next + mPending.size()));

    // The top-level hierarchies index the records rewritten below.
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    std::vector<sr::srSceneHierarchy::tSrcModelData>& models = main.editSrcModels();
    models.resize(mModels.size());
    std::size_t ghostCount = 0;
    if (ghost)
        ghostCount = std::size_t(std::count_if(mGhosts.begin(), mGhosts.end(), [](uint8_t g) { return g != 0; }));
    main.editInstances().resize(mGhosts.size() - ghostCount);
    if (ghost)
        ghost->editInstances().resize(ghostCount);
    std::size_t nextMain = 0;
    std::size_t nextGhost = 0;
    for (std::size_t k = 0; k < mModels.size(); ++k) {
        SrcModel& model = mModels[k];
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
        const auto [first, count] = mRanges[k];
        for (std::size_t l = first; l < std::size_t(first) + count; ++l) {
            sr::srSceneHierarchy::tInstanceData& instance =
                ghost && mGhosts[l] ? ghost->editInstances()[nextGhost++] : main.editInstances()[nextMain++];
            instance.srcModel = unsigned(k);
            instance.id = unsigned(l + 1);
            instance.excludedCutPlanes = mCutPlanes[l];
            instance.material = sr::srSceneHierarchy::kDrawnFlag;
            instance.transformation = placementOf(mTransformations[l]);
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
