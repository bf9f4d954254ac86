#include "kernel/search/SelectionSolver.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/AttributeSelectorVisitor.h"
#include "kernel/selection/ComputeBoxingVisitor.h"
#include "kernel/selection/ComputeMinVolumeVisitor.h"
#include "kernel/selection/oxDMSelection.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "system/oxVariant.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>

namespace kyd {

namespace {

constexpr auto kCancelStep = std::chrono::milliseconds(15);

void sortUnique(std::vector<oxDMInstanceId>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

const InstanceData* liveInstance(const oxDMDatabase& database, oxDMInstanceId id)
{
    const oxDMDatabase::InstanceTable& table = database.getInstanceDataMap();
    if (id.id == 0 || id.id >= table.size())
        return nullptr;
    const InstanceData& record = table[id.id];
    return record.used && record.details ? &record : nullptr;
}

// Whether the node is drawn in the renderer's visible space: below the model
// root, not cut away by a hidden ancestor, and not a ghost in the shown or
// hidden space unless it is selected.
bool isDisplayed(const ox::oxSpatial* node, const ox::oxSpatial* modelRoot, oxDMRenderer::VisibleSpace space)
{
    if (!node || !modelRoot)
        return false;
    const auto* metadata =
        ox::oxStaticCast<const RendererMetaData>(node->findMetadata(RendererMetaData::MetadataTypeId));
    if (!metadata)
        return false;
    bool visible = true;
    const ox::oxSpatial* walk = node;
    for (; walk && walk != modelRoot; walk = walk->getParent())
        if (walk->getCullingMode() == ox::oxSpatial::CULLING_HIDDEN)
            visible = false;
    if (walk != modelRoot)
        return false;
    if (!oxDMRenderer::IsObjectDisplayed(false, visible, metadata, space))
        return false;
    const bool anySpaceButGhost = space == oxDMRenderer::NormalSpace || space == oxDMRenderer::HiddenSpace;
    return !(anySpaceButGhost && metadata->isGhosted() && !metadata->isSelected());
}

} // namespace

SelectionSolver::SelectionSolver(oxDMIApplication* application)
    : mApplication(application), mBoxingVisitor(std::make_unique<ComputeBoxingVisitor>(application)),
      mMinVolumeVisitor(std::make_unique<ComputeMinVolumeVisitor>(application)),
      mAttributeVisitor(std::make_unique<AttributeSelectorVisitor>(application))
{}

SelectionSolver::~SelectionSolver()
{
    mCancel.store(true, std::memory_order_relaxed);
    // The run reads the members below: it must end before they go.
    stopThread();
}

void SelectionSolver::startSolver(const std::vector<oxDMInstanceId>& ids, Qt::KeyboardModifiers modifiers)
{
    std::lock_guard<std::mutex> lock(jobMutex());
    mInput = ids;
    mModifiers = modifiers;
    if (mApplication) {
        const oxDMSelection& selection = mApplication->getSelection();
        mRequestMode = int32_t(selection.getPickingSelectionMode());
        mRequestAttribute = selection.getPickingSelectionAttribute().toStdString();
        mRequestOverlapped = selection.getPickingSelectionBoxingOverlapped();
    }
    mCancel.store(false, std::memory_order_relaxed);
    ++mRequests;
    handOverLocked();
}

void SelectionSolver::cancelSolver()
{
    std::unique_lock<std::mutex> lock(jobMutex());
    while (mSolved != mRequests) {
        mCancel.store(true, std::memory_order_relaxed);
        // Woken as soon as the run ends; the step only bounds each wait.
        mSolvedCondition.wait_for(lock, kCancelStep);
    }
}

bool SelectionSolver::checkSolving()
{
    std::lock_guard<std::mutex> lock(jobMutex());
    return mSolved == mRequests;
}

void SelectionSolver::runImplementation()
{
    std::vector<oxDMInstanceId> input;
    Qt::KeyboardModifiers modifiers;
    uint64_t request = 0;
    {
        std::lock_guard<std::mutex> lock(jobMutex());
        if (mSolved == mRequests)
            return;
        input = mInput;
        modifiers = mModifiers;
        mMode = mRequestMode;
        mAttribute = mRequestAttribute;
        mOverlapped = mRequestOverlapped;
        request = mRequests;
    }

    mLastError.clear();
    mResult.clear();
    mMaterial = MaterialId();
    mMinVolume = 0.0f;
    if (mMode != oxDMSelection::PickingBoxing)
        resetBoxingBoundingVolume();
    switch (mMode) {
    case oxDMSelection::PickingInstance: mResult = input; break;
    case oxDMSelection::PickingComponent: solveComponents(input); break;
    case oxDMSelection::PickingMaterial: solveMaterials(input); break;
    case oxDMSelection::PickingBoxing: solveBoxing(input, modifiers); break;
    case oxDMSelection::PickingMinVolume: solveMinVolume(input); break;
    case oxDMSelection::PickingComponentAttribute:
    case oxDMSelection::PickingInstanceAttribute: solveAttributes(input); break;
    default: break;
    }

    std::lock_guard<std::mutex> lock(jobMutex());
    // A request handed over during the run is the next run's; its input stays.
    if (request == mRequests) {
        mInput.clear();
        mSolved = request;
        mSolvedCondition.notify_all();
    }
}

void SelectionSolver::solveComponents(const std::vector<oxDMInstanceId>& input)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (!manager || !renderer)
        return;
    const oxDMDatabase& database = manager->getDatabase();
    for (const oxDMInstanceId id : input) {
        if (cancelled())
            break;
        const InstanceData* record = liveInstance(database, id);
        if (!record || record->componentId.id == 0) {
            mLastError = QCoreApplication::translate("", "Unable to find component from selected item");
            return;
        }
        for (const oxDMInstanceId sibling : database.getComponentInstanceIds(record->componentId, true))
            if (isDisplayed(manager->getInstanceSpatial(sibling), renderer->getModelRoot(),
                            renderer->getVisibleSpace()))
                mResult.push_back(sibling);
    }
    sortUnique(mResult);
}

void SelectionSolver::solveMaterials(const std::vector<oxDMInstanceId>& input)
{
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    std::set<MaterialId> used;
    for (const oxDMInstanceId id : input) {
        if (cancelled())
            break;
        used.insert(materials ? materials->getViewMaterialIdFromInstance(id) : MaterialId());
    }
    for (const MaterialId material : used) {
        if (cancelled())
            break;
        GetInstanceFromMaterialId(material, mResult, mApplication, &mCancel);
    }
    sortUnique(mResult);
    if (!used.empty())
        mMaterial = *used.begin();
}

void SelectionSolver::solveBoxing(const std::vector<oxDMInstanceId>& input, Qt::KeyboardModifiers modifiers)
{
    if (input.empty()) {
        mBox.setCenter(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        (void)mBox.setBoxExtent(Wm4::Vector3<float>(-1.0f, -1.0f, -1.0f));
    } else {
        const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
        std::vector<ox::oxSpatial*> nodes;
        nodes.reserve(input.size());
        for (const oxDMInstanceId id : input)
            nodes.push_back(manager ? manager->getInstanceSpatial(id) : nullptr);
        Wm4::Vector3<float> minimum, maximum;
        ComputeBestAABB(nodes, minimum, maximum);
        ox::oxBoundingVolume picked;
        picked.setCenter((minimum + maximum) * 0.5f);
        (void)picked.setBoxExtent((maximum - minimum) * 0.5f);
        if (modifiers.testFlag(Qt::ControlModifier))
            mBox.growToContain(picked);
        else
            mBox = picked;
    }
    const Wm4::Vector3<float> center = mBox.getCenter();
    const Wm4::Vector3<float> extent = mBox.getExtent();
    emit boxComputed(center[0], center[1], center[2], extent[0], extent[1], extent[2], mBox.getRadius());
    mBoxingVisitor->getAllInstanceIds(mBox, mOverlapped, mResult);
}

void SelectionSolver::solveMinVolume(const std::vector<oxDMInstanceId>& input)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    float largest = 0.0f;
    for (const oxDMInstanceId id : input)
        if (const ox::oxSpatial* node = manager ? manager->getInstanceSpatial(id) : nullptr)
            largest = std::max(largest, node->getWorldBound().getRadius());
    mMinVolume = largest;
    computeMinVolume();
}

void SelectionSolver::solveAttributes(const std::vector<oxDMInstanceId>& input)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    const oxDMDatabase& database = manager->getDatabase();
    std::set<std::string> values;
    for (const oxDMInstanceId picked : input) {
        if (cancelled())
            break;
        // The nearest instance up the tree that carries the attribute.
        const uint32_t steps = database.getInstanceDataMap().size();
        oxDMInstanceId id = picked;
        std::string value;
        for (uint32_t step = 0; id.id != 0 && value.empty() && step <= steps; ++step) {
            value = getInstanceMetadataValue(id);
            id = database.getParentInstanceId(id);
        }
        if (!value.empty())
            values.insert(value);
    }
    if (!values.empty()) {
        computeAttributes(mAttribute, values);
        return;
    }
    const QString owner = mMode == oxDMSelection::PickingComponentAttribute ? QCoreApplication::translate("", "a component")
                                                                      : QCoreApplication::translate("", "an instance");
    mLastError = QCoreApplication::translate("", "No picked objects contains %1 metadata called \"%2\".")
                     .arg(owner, QString::fromStdString(mAttribute));
}

std::string SelectionSolver::getInstanceMetadataValue(const oxDMInstanceId& id)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager || cancelled())
        return std::string();
    const oxDMDatabase& database = manager->getDatabase();
    const InstanceData* instance = liveInstance(database, id);
    if (!instance)
        return std::string();
    const ox::oxVariantMapImpl* attributes = &instance->details->metadata;
    if (mMode == oxDMSelection::PickingComponentAttribute) {
        attributes = nullptr;
        const oxDMDatabase::ComponentTable& components = database.getComponentDataMap();
        const uint32_t component = instance->componentId.id;
        if (component != 0 && component < components.size()) {
            const ComponentData& record = components[component];
            if (record.used && record.details && record.details->metadata)
                attributes = &record.details->metadata->get();
        }
    }
    if (!attributes)
        return std::string();
    const auto entry = attributes->find(mAttribute);
    return entry == attributes->end() ? std::string() : entry->second.toString();
}

void SelectionSolver::computeAttributes(const std::string& name, const std::set<std::string>& values)
{
    mAttributeVisitor->getAllInstanceIds(name, values, mMode == oxDMSelection::PickingComponentAttribute, mResult);
}

void SelectionSolver::computeMinVolume()
{
    mMinVolumeVisitor->getAllInstanceIds(mMinVolume, mResult);
}

void SelectionSolver::computeBoxing()
{
    // Called between runs on the GUI thread, which owns the selection's flag.
    const bool overlapped = mApplication && mApplication->getSelection().getPickingSelectionBoxingOverlapped();
    mBoxingVisitor->getAllInstanceIds(mBox, overlapped, mResult);
}

void SelectionSolver::resetBoxingBoundingVolume()
{
    (void)mBox.setBoxExtent(Wm4::Vector3<float>(-1.0f, -1.0f, -1.0f));
}

void SelectionSolver::ComputeBestAABB(const std::vector<ox::oxSpatial*>& nodes, Wm4::Vector3<float>& min,
                                      Wm4::Vector3<float>& max)
{
    ox::oxBoundingVolume united;
    bool first = true;
    for (const ox::oxSpatial* node : nodes) {
        if (!node)
            continue;
        if (first)
            united = node->getWorldBound();
        else
            united.growToContain(node->getWorldBound());
        first = false;
    }
    min = united.getCenter() - united.getExtent();
    max = united.getCenter() + united.getExtent();
}

void SelectionSolver::GetInstanceFromMaterialId(MaterialId material, std::vector<oxDMInstanceId>& out,
                                                oxDMIApplication* application, const std::atomic<bool>* cancel)
{
    const kydMaterialManager* materials = application ? application->getMaterialManager() : nullptr;
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    if (!materials || !manager || !renderer)
        return;
    const oxDMDatabase& database = manager->getDatabase();
    const std::vector<oxDMInstanceId> users = materials->getViewDMInstancesFromMaterial(material);
    for (oxDMInstanceId id : users) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const InstanceData* record = liveInstance(database, id);
        if (!record || record->unreachable)
            id = database.getParentInstanceId(id);
        if (isDisplayed(manager->getInstanceSpatial(id), renderer->getModelRoot(), renderer->getVisibleSpace()))
            out.push_back(id);
    }
}

} // namespace kyd
