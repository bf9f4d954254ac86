#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"

#include "softrenderer/engine/srGhostGeometrySelector.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSourceModelTables.h"
#include "softrenderer/engine/srUpdaterCore.h"

#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"

#include <algorithm>
#include <map>
#include <utility>

namespace sr {

namespace {

struct tModel {
    // Held: a buffer freed while its tables live would let a new buffer at
    // the same address inherit the wrong hierarchy.
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    std::unique_ptr<srSourceModelTables> tables;
    unsigned index = 0;
    bool used = false;
};

struct tInstance {
    // Held: the instance records point at its world transformation.
    ox::oxPointer<ox::oxGeometry> geometry;
    const tModel* model = nullptr;
    bool ghost = false;
};

struct tBoxList {
    std::vector<ox::oxBBox> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    ox::oxBBox getBBox(unsigned i) const { return boxes[i]; }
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
    ox::oxPointer<ox::oxSpatial> scene;
    std::map<std::pair<const void*, const void*>, tModel> models;
    std::vector<tInstance> instances;
    ox::oxGenericBVH sceneBVH;
    ox::oxGenericBVH ghostBVH;

    void collect(ox::oxSpatial* spatial, std::vector<ox::oxRenderableSpatial*>* visibleSet);
    void buildSceneBVH(ox::oxGenericBVH& bvh, const srSceneHierarchy& hierarchy) const;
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
    tModel& model = models[{vertices, indices}];
    if (!model.tables) {
        model.vertices = vertices;
        model.indices = indices;
        model.tables = std::make_unique<srSourceModelTables>();
        model.tables->build(*vertices, *indices);
    }
    model.used = true;
    instances.push_back({ox::oxPointer<ox::oxGeometry>(geometry), &model,
                         ghostSelector && ghostSelector->isGhost(geometry)});
}

void srStandardSceneHierarchyUpdater::State::buildSceneBVH(ox::oxGenericBVH& bvh,
                                                           const srSceneHierarchy& hierarchy) const
{
    tBoxList list;
    for (const srSceneHierarchy::tInstanceData& instance : hierarchy.getInstances()) {
        const ox::oxGenericBVH* modelBVH = hierarchy.getSrcModel(instance.srcModel).bvh;
        if (modelBVH && modelBVH->getNoNodes() > 0)
            list.boxes.push_back(transformedBox(modelBVH->getNode(0).getBBox(), *instance.transformation));
        else
            list.boxes.emplace_back();
    }
    ox::oxGenericBVHBuilder builder(list);
    builder.build(bvh);
}

srStandardSceneHierarchyUpdater::srStandardSceneHierarchyUpdater()
    : mState(std::make_unique<State>())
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

bool srStandardSceneHierarchyUpdater::updateSceneHierarchy(srSceneHierarchy& main, srSceneHierarchy* ghost,
                                                           std::vector<ox::oxRenderableSpatial*>* visibleSet)
{
    State& state = *mState;
    if (visibleSet)
        visibleSet->clear();
    // The hierarchies still point at the previous instances while they are
    // replaced: they are detached first.
    main.setSceneBVH(nullptr);
    if (ghost)
        ghost->setSceneBVH(nullptr);
    for (auto& [key, model] : state.models)
        model.used = false;
    state.instances.clear();
    state.collect(state.scene.get(), visibleSet);
    for (auto it = state.models.begin(); it != state.models.end();)
        it = it->second.used ? std::next(it) : state.models.erase(it);

    std::vector<srSceneHierarchy::tSrcModelData>& models = main.editSrcModels();
    models.clear();
    for (auto& [key, model] : state.models) {
        model.index = unsigned(models.size());
        srSceneHierarchy::tSrcModelData record;
        model.tables->fill(record, *model.vertices, *model.indices);
        models.push_back(record);
    }
    std::vector<const ox::oxMaterialState*> materialStates;
    main.editInstances().clear();
    if (ghost)
        ghost->editInstances().clear();
    for (std::size_t p = 0; p < state.instances.size(); ++p) {
        const tInstance& instance = state.instances[p];
        const ox::oxMaterialState* material = instance.geometry->getMaterialState();
        auto found = std::find(materialStates.begin(), materialStates.end(), material);
        const unsigned materialIndex = unsigned(found - materialStates.begin());
        if (found == materialStates.end())
            materialStates.push_back(material);
        srSceneHierarchy::tInstanceData record;
        record.srcModel = instance.model->index;
        record.id = unsigned(p + 1);
        record.excludedCutPlanes = instance.geometry->getExcludedCutPlaneFlags();
        record.material = srSceneHierarchy::kDrawnFlag | materialIndex;
        record.transformation = &instance.geometry->getWorldTransform();
        (ghost && instance.ghost ? ghost : &main)->editInstances().push_back(record);
    }
    std::vector<srSceneHierarchy::tMaterialData>& materials = main.editMaterials();
    materials.clear();
    for (const ox::oxMaterialState* material : materialStates)
        materials.push_back(srPackMaterial(material));
    if (ghost) {
        ghost->editSrcModels() = main.editSrcModels();
        ghost->editMaterials() = materials;
    }
    state.buildSceneBVH(state.sceneBVH, main);
    main.setSceneBVH(&state.sceneBVH);
    if (ghost) {
        state.buildSceneBVH(state.ghostBVH, *ghost);
        ghost->setSceneBVH(&state.ghostBVH);
    }
    return true;
}

ox::oxObject* srStandardSceneHierarchyUpdater::getObjectFromId(unsigned id) const
{
    const State& state = *mState;
    if (!state.scene || id == 0 || id - 1 >= state.instances.size())
        return nullptr;
    // Through the scene: a geometry removed from it since the frame was
    // drawn is not answered.
    return state.scene->GetObjectByID(uint32_t(state.instances[id - 1].geometry->GetID()));
}

} // namespace sr
