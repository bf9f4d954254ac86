/*
 * Manages the cut planes of the application's active view: it creates, places, selects, groups and
 * removes them and sets which geometries they spare. The objects belong to the view's list, and
 * most operations look them up there by id and do nothing when the id is unknown. Their scene
 * nodes come from the one controller held here, so a view switch destroys the nodes of the old
 * view before it makes those of the new one. Changes of placement go through refreshStep, which
 * clears the clip faces at once and rebuilds them after a short delay.
 */
#include "kernel/cutplanes/CutPlaneManager.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/detail/CutPlaneFunctors.h"
#include "kernel/cutplanes/detail/CutPlaneScene.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/tools/GizmoManager.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4Quaternion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

constexpr int kRefreshDelayMs = 250;

} // namespace

// The application must not be null and must outlive the manager, whose destructor still calls it.
// The listeners registered here are taken back there.
CutPlaneManager::CutPlaneManager(oxDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application), mController(std::make_unique<ox::oxCutPlaneManager>()),
      mTimer(new QTimer(this))
{
    mApplication->registerAppEventListener(this);
    if (GizmoManager* gizmo = mApplication->getGizmoManager())
        gizmo->getGizmoController()->install3DManipulatorMotionListener(this);
    connect(mApplication, SIGNAL(activeIllustrateChanged(IllustrateId, IllustrateId)), this,
            SLOT(onActiveIllustrateChanged(IllustrateId, IllustrateId)));
    mTimer->setSingleShot(true);
    mTimer->setInterval(kRefreshDelayMs);
    connect(mTimer, &QTimer::timeout, this, &CutPlaneManager::refreshClipFaces);
}

// Only the active view's objects are visited, as a view switch already destroys the nodes of the
// view it leaves.
CutPlaneManager::~CutPlaneManager()
{
    // The objects outlive the scene controller their bits come from.
    if (auto* objects = editActiveList())
        for (const auto& object : *objects)
            object->destroyCutPlaneNodes();
    if (GizmoManager* gizmo = mApplication->getGizmoManager())
        gizmo->getGizmoController()->uninstall3DManipulatorMotionListener(this);
    mApplication->unregisterAppEventListener(this);
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    if (renderer && renderer->getEngine())
        renderer->getEngine()->removeController(mController.get());
}

// Answers null when there is no active view. The pointer follows the active view of this moment,
// so it must not be kept across a view switch.
std::vector<ox::oxPointer<CutPlaneObject>>* CutPlaneManager::editActiveList()
{
    IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId());
    return view ? &view->editCutPlaneObjects() : nullptr;
}

const std::vector<ox::oxPointer<CutPlaneObject>>* CutPlaneManager::getCutPlaneObjects() const
{
    const IllustrateData* view = mApplication->getIllustrateData(mApplication->getActiveIllustrateId());
    return view ? &view->getCutPlaneObjects() : nullptr;
}

// The answer is a plain pointer that owns nothing: whoever removes the object from the list while
// using it must hold a reference, as removeCutPlane does.
CutPlaneObject* CutPlaneManager::editCutPlaneObject(const CutPlaneId& id)
{
    if (auto* objects = editActiveList())
        for (const auto& object : *objects)
            if (object && object->getId() == id)
                return object.get();
    return nullptr;
}

const CutPlaneObject* CutPlaneManager::getCutPlaneObject(const CutPlaneId& id) const
{
    if (const auto* objects = getCutPlaneObjects())
        for (const auto& object : *objects)
            if (object && object->getId() == id)
                return object.get();
    return nullptr;
}

// The faces are cleared at once because they no longer match the planes, and are rebuilt only when
// things settle. Each call restarts the timer: changes at 0, 100 and 200 ms lead to a single
// rebuild at about 450 ms.
void CutPlaneManager::requestRefreshClipFaces()
{
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->clearClipFaces();
    mTimer->start(kRefreshDelayMs);
}

void CutPlaneManager::refreshClipFaces()
{
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->updateClipFaces();
}

void CutPlaneManager::refreshStep(CutPlaneObject* object)
{
    if (object)
        object->request3DViewRefresh();
    requestRefreshClipFaces();
}

void CutPlaneManager::refreshCutPlaneView(CutPlaneObject* object)
{
    refreshStep(object);
}

// Creates the object in the active view and selects it. It does nothing without a view, and
// refuses an id already in use, since all lookups here stop at the first object with that id.
void CutPlaneManager::createCutPlaneWithGivenId(const CutPlaneId& id, const Vec3& origin, const CutPlaneType& type,
                                                const Mat3& orientation, const Vec3& extent)
{
    IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId());
    if (!view)
        return;
    if (getCutPlaneObject(id)) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "CutPlaneManager: cut plane id " << id << " is in use already";
        return;
    }
    // Asked for all planes of the type at once and before anything is created, so that a refusal
    // leaves no partly built object behind.
    if (!mController->canInstanciate(CutPlaneObject::PlaneCount(type))) {
        if (kydGUIInterface* gui = mApplication->getGUI())
            gui->showToastMessage(
                QCoreApplication::translate("CutPlaneManager", "Unable to create more cutplane (limit to 16)."),
                QString(), nullptr, nullptr, 2500, 0, false);
        requestRefreshClipFaces();
        return;
    }
    ox::oxPointer<CutPlaneObject> object(new CutPlaneObject(mApplication, id, type));
    // The nodes are made first; the layout, placement, extent and grouping that follow are then
    // set on an object that has them.
    object->instanciateCutPlaneNodes(mController.get());
    object->setLocalPlanesTransform(Mat3::IDENTITY);
    object->initializeCutPlane(origin, orientation);
    if (type == CUTPLANE_SECTION || type == CUTPLANE_BOXING)
        object->setExtent(extent);
    if (type == CUTPLANE_QUARTER)
        object->setCutPlaneGrouped(mController.get(), true);
    view->addCutPlaneObject(object.get());
    // The object must be in the view's list by now, because this loop is what marks it selected.
    // The signal below then carries the new id as the selected one too.
    if (mSelectedId != id) {
        mSelectedId = id;
        for (const auto& other : view->getCutPlaneObjects())
            other->setSelected(other->getId() == id);
        onSelectionChanged();
    }
    emit cutPlaneCreated(id, mSelectedId);
    requestRefreshClipFaces();
}

// The clone has the same id as its source, and no scene nodes are made here; refreshClonedCutPlane
// makes them. A null object gives a null pointer.
ox::oxPointer<CutPlaneObject> CutPlaneManager::cloneCutPlaneObject(const CutPlaneObject* object) const
{
    if (!object)
        return nullptr;
    ox::oxPointer<CutPlaneObject> clone(new CutPlaneObject(mApplication, object->getId(), object->getType()));
    clone->copyCutPlaneData(*object);
    return clone;
}

// Puts an object that already has its nodes back to its stored placement, grouping and exclusions.
// The object must be in the active view's list, because excludeCutPlane finds it there by id.
void CutPlaneManager::placeFromStoredData(CutPlaneObject* object)
{
    object->initializeCutPlane(object->getPositionWorld(), object->getOrientationWorld());
    if (object->getType() == CUTPLANE_QUARTER)
        object->setCutPlaneGrouped(mController.get(), object->isGrouped());
    // The exclusions come last and are written to the geometries again, as the masks are built
    // from the bits of the object's present nodes.
    const std::vector<oxDMInstanceId> excluded = object->getExcludedInstanceIds();
    excludeCutPlane(object->getId(), excluded, true);
}

void CutPlaneManager::refreshClonedCutPlane(CutPlaneObject* object)
{
    if (!object)
        return;
    object->destroyCutPlaneNodes();
    object->instanciateCutPlaneNodes(mController.get());
    placeFromStoredData(object);
}

// Id 0 stands for no selection. No signal is sent from here; removeCutPlane passes the new value
// on in its own signal.
void CutPlaneManager::clearSelection()
{
    mSelectedId = 0;
    if (auto* objects = editActiveList())
        for (const auto& object : *objects)
            object->setSelected(false);
    if (GizmoManager* gizmo = mApplication->getGizmoManager())
        gizmo->hideGizmo();
}

void CutPlaneManager::removeCutPlane(CutPlaneId id)
{
    IllustrateData* view = mApplication->editIllustrateData(mApplication->getActiveIllustrateId());
    if (!view)
        return;
    if (CutPlaneObject* object = editCutPlaneObject(id)) {
        // The view may hold the last reference.
        ox::oxPointer<CutPlaneObject> keep(object);
        // The nodes go while the object is still in the list. The selection is cleared before the
        // signal, which thus reports the state after removal: with 3 selected, removing 3 sends
        // (3, 0) and removing 2 sends (2, 3).
        object->destroyCutPlaneNodes();
        view->removeCutPlaneObject(id);
        if (mSelectedId == id)
            clearSelection();
        emit cutPlaneRemoved(id, mSelectedId);
    }
    requestRefreshClipFaces();
}

// Id 0 deselects and hides the gizmo. Choosing the id that is already selected changes nothing and
// sends no signal, even with notify set.
void CutPlaneManager::setSelectedCutPlane(CutPlaneId id, bool notify)
{
    auto* objects = editActiveList();
    if (!objects || id == mSelectedId)
        return;
    mSelectedId = id;
    for (const auto& object : *objects)
        object->setSelected(object->getId() == id);
    if (id != 0)
        onSelectionChanged();
    else if (GizmoManager* gizmo = mApplication->getGizmoManager())
        gizmo->hideGizmo();
    if (notify)
        emit cutPlaneSelectedIdChanged();
}

// Runs after a change of the selected cut plane and, while the manager is active, after each
// change of the application's selection. The gizmo stays only if the manager is active and that
// selection is not empty; otherwise it is hidden.
void CutPlaneManager::onSelectionChanged()
{
    GizmoManager* gizmo = mApplication->getGizmoManager();
    if (!gizmo)
        return;
    if (mActive && !mApplication->getSelection().isEmpty()) {
        // The mode is set only when it differs, so a gizmo already in translate mode is not
        // touched.
        if (gizmo->getGizmoMode() != ox::oxGizmoNode::TRANSLATE)
            gizmo->editGizmoNode()->setMode(ox::oxGizmoNode::TRANSLATE);
        if (gizmo->getCurrentFrameMode() == GizmoManager::Auto)
            gizmo->updateCustomOrientation();
    } else {
        gizmo->hideGizmo();
    }
}

void CutPlaneManager::setActiveCutPlane(CutPlaneId id, bool active)
{
    if (CutPlaneObject* object = editCutPlaneObject(id)) {
        object->setActive(active);
        emit cutPlaneActiveChanged(id, active);
    }
}

void CutPlaneManager::toggleActiveCutPlane(CutPlaneId id)
{
    CutPlaneObject* object = editCutPlaneObject(id);
    if (!object)
        return;
    const bool active = !object->isActive();
    object->setActive(active);
    emit cutPlaneActiveChanged(id, active);
    // Rebuilds at once, without the clearing and the delay of requestRefreshClipFaces. A timer
    // already running still fires afterwards.
    refreshClipFaces();
}

bool CutPlaneManager::isRenderable(CutPlaneId id) const
{
    const CutPlaneObject* object = getCutPlaneObject(id);
    return object && object->isRenderable();
}

void CutPlaneManager::setRenderable(CutPlaneId id, bool renderable)
{
    CutPlaneObject* object = editCutPlaneObject(id);
    if (!object)
        return;
    object->setIsRenderable(renderable);
    emit cutPlaneRenderableChanged(id, renderable);
}

// The common path of origin, orientation, flip and normal changes. It takes a complete world
// placement, so a caller that changes one half passes the object's present value for the other.
void CutPlaneManager::setWorldPlacement(CutPlaneObject* object, const Vec3& origin, const Mat3& rotation)
{
    object->initializeCutPlane(origin, rotation);
    refreshStep(object);
}

void CutPlaneManager::setCutPlaneOrigin(CutPlaneId id, const Vec3& worldOrigin)
{
    if (CutPlaneObject* object = editCutPlaneObject(id))
        setWorldPlacement(object, worldOrigin, object->getOrientationWorld());
}

void CutPlaneManager::setCutPlaneOrientation(CutPlaneId id, const Mat3& worldRotation)
{
    if (CutPlaneObject* object = editCutPlaneObject(id))
        setWorldPlacement(object, object->getPositionWorld(), worldRotation);
}

// The position is passed on unchanged, so the plane turns around in place. A second flip restores
// the former orientation, apart from rounding.
void CutPlaneManager::flipNormal(CutPlaneId id)
{
    if (CutPlaneObject* object = editCutPlaneObject(id))
        setWorldPlacement(object, object->getPositionWorld(), FlippedOrientation(*object));
}

Mat3 CutPlaneManager::FlippedOrientation(const CutPlaneObject& object)
{
    // The axis is the first scene plane's third axis in the object's frame:
    // once the plane was turned to another axis, the object's own axes are
    // no longer the plane's.
    const auto& layout = object.getLocalPlanesTransforms();
    Vec3 axis = layout.empty() ? Vec3::UNIT_Z : layout.front().GetRotate().GetColumn(2);
    // The formula below gives a rotation only for an axis of length 1.
    axis.Normalize();
    Mat3 halfTurn;
    // The half turn about a unit axis a is 2 * a * aT - I. For the axis (0, 0, 1) it is the
    // diagonal matrix (-1, -1, 1): X and Y are reversed and Z stays.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            halfTurn[row][column] = 2.0f * axis[row] * axis[column] - (row == column ? 1.0f : 0.0f);
    // Multiplied on the right because the axis is given in the object's frame, not in world space.
    return object.getOrientationWorld() * halfTurn;
}

// The normal must have length 1, or the sum with X would not halve the angle between them.
Mat3 CutPlaneManager::AlignXTo(const Vec3& normal)
{
    // The rotation by 180 degrees about the bisector of X and the normal;
    // opposite vectors have no bisector and turn about an axis normal to X.
    const Vec3 x = Vec3::UNIT_X;
    Vec3 bisector = x + normal;
    float w = 0.0f;
    Vec3 axis;
    if (bisector.Normalize() > 1e-6f) {
        // The cosine of half the angle, and below it the axis scaled by the sine of that half:
        // together the quaternion that turns X onto the normal. For the normal (0, 1, 0) both w
        // and the axis's Z are 0.7071, a turn of 90 degrees about Z.
        w = x.Dot(bisector);
        axis = x.Cross(bisector);
    } else {
        // With w at 0 this is a half turn about Z, which takes X to -X.
        axis = Vec3(0.0f, 0.0f, 1.0f);
    }
    Wm4::Quaternion<float> q(w, axis.X(), axis.Y(), axis.Z());
    Mat3 rotation;
    q.ToRotationMatrix(rotation);
    return rotation;
}

// The new orientation is built from the normal alone, so any earlier turn of the object about its
// normal is lost.
void CutPlaneManager::setNormalToPlane(CutPlaneId id, const Vec3& normal)
{
    if (CutPlaneObject* object = editCutPlaneObject(id))
        setWorldPlacement(object, object->getPositionWorld(), AlignXTo(normal));
}

void CutPlaneManager::setLocalPlanesTransforms(CutPlaneId id,
                                               const std::vector<ox::oxGenericTransformation<float>>& transforms)
{
    if (CutPlaneObject* object = editCutPlaneObject(id)) {
        object->setLocalPlanesTransforms(transforms);
        refreshStep(object);
    }
}

void CutPlaneManager::setLocalPlanesTransform(CutPlaneId id, const Mat3& base)
{
    if (CutPlaneObject* object = editCutPlaneObject(id)) {
        object->setLocalPlanesTransform(base);
        refreshStep(object);
    }
}

void CutPlaneManager::toggleCutPlaneGrouped(CutPlaneId id)
{
    CutPlaneObject* object = editCutPlaneObject(id);
    if (!object)
        return;
    // Only quarter planes can change their grouping; for the other types the call does no more
    // than refresh.
    if (object->getType() == CUTPLANE_QUARTER)
        object->setCutPlaneGrouped(mController.get(), !object->isGrouped());
    refreshStep(object);
}

// Sets or clears the given bits on the geometry of an instance, or on all geometries collected
// below it when it is a node. An instance without a scene object is passed over.
void CutPlaneManager::applyExclusionMask(oxDMInstanceId id, uint16_t bits, bool exclude)
{
    const oxDMManager* manager = mApplication->getDMManager();
    ox::oxSpatial* object = manager ? manager->getInstanceSpatial(id) : nullptr;
    if (!object)
        return;
    std::vector<ox::oxGeometry*> geometries;
    if (auto* geometry = dynamic_cast<ox::oxGeometry*>(object)) {
        geometries.push_back(geometry);
    } else {
        ox::oxMeshUtils::GetNodeFunctor<ox::oxGeometry> collect(geometries, false, true);
        ox::oxSceneGraphVisitor(collect).apply(object);
    }
    for (ox::oxGeometry* geometry : geometries) {
        // The other bits belong to other cut planes and must survive. With mask 0101 and bits
        // 0010, excluding gives 0111 and taking the exclusion back gives 0101 again.
        const uint16_t mask = geometry->getExcludedCutPlaneFlags();
        geometry->setExcludedCutPlaneFlags(exclude ? uint16_t(mask | bits) : uint16_t(mask & ~bits));
    }
}

void CutPlaneManager::excludeCutPlane(CutPlaneId id, const std::vector<oxDMInstanceId>& ids, bool exclude)
{
    // An empty list ends here, before the refresh, so a caller that needs one in that case must
    // request it itself.
    if (ids.empty() || id == 0)
        return;
    CutPlaneObject* object = editCutPlaneObject(id);
    if (!object)
        return;
    // The caller may hand in the object's own list, which the update changes.
    const std::vector<oxDMInstanceId> changed = ids;
    // The object's list is the lasting record, from which placeFromStoredData sets the masks
    // again; the masks on the geometries follow from it.
    object->setExcludedInstanceIds(changed, exclude);
    const uint16_t bits = object->getInternalCutPlaneIds();
    for (const oxDMInstanceId instance : changed)
        applyExclusionMask(instance, bits, exclude);
    refreshStep(object);
}

void CutPlaneManager::clearExcludedGeometries(CutPlaneId id)
{
    CutPlaneObject* object = editCutPlaneObject(id);
    const oxDMManager* manager = mApplication->getDMManager();
    if (!object)
        return;
    // The stored list and the scene masks are cleared independently: without a manager the list
    // stays as it is, and without a model root the masks do.
    if (manager) {
        std::vector<oxDMInstanceId> leaves;
        manager->getAllInstanceIds(leaves, false, true);
        object->setExcludedInstanceIds(leaves, false);
    }
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    // Walks the whole model instead of the instance ids, so geometries are reached whether or not
    // an id leads to them.
    if (renderer && renderer->getModelRoot()) {
        detail::SetExcludedGeometryFlag clear(0, object->getInternalCutPlaneIds());
        ox::oxSceneGraphVisitor(clear).apply(renderer->getModelRoot());
    }
}

void CutPlaneManager::selectGeometries(CutPlaneId id, bool excluded)
{
    const CutPlaneObject* object = getCutPlaneObject(id);
    const oxDMRenderer* renderer = mApplication->getDMRenderer();
    const oxDMManager* manager = mApplication->getDMManager();
    if (!object || !renderer || !renderer->getModelRoot() || !manager)
        return;
    detail::SelectExcludedGeometryFunctor collect(object->getInternalCutPlaneIds(), excluded);
    ox::oxSceneGraphVisitor(collect).apply(renderer->getModelRoot());
    std::vector<oxDMInstanceId> ids;
    for (const ox::oxGeometry* geometry : collect.geometries()) {
        // A geometry may carry no instance of its own, so the search climbs to the nearest
        // ancestor whose metadata names a reachable one. A geometry without such an ancestor adds
        // nothing, and several below one instance add its id several times.
        for (const ox::oxSpatial* node = geometry; node; node = node->getParent()) {
            const auto* metadata =
                dynamic_cast<const RendererMetaData*>(node->findMetadata(RendererMetaData::MetadataTypeId));
            if (metadata && manager->isReachableInstance(metadata->getInstanceId())) {
                ids.push_back(metadata->getInstanceId());
                break;
            }
        }
    }
    // Handed over even when no instance was found.
    mApplication->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

void CutPlaneManager::setIsActive(bool active)
{
    // Without this test a repeated activation would connect the slot twice, and each selection
    // change would then run it twice.
    if (active == mActive)
        return;
    mActive = active;
    GizmoManager* gizmo = mApplication->getGizmoManager();
    if (active) {
        connect(&mApplication->editSelection(), &oxDMSelection::changed, this, &CutPlaneManager::onSelectionChanged);
        if (gizmo)
            gizmo->setGizmoDisabled();
    } else {
        disconnect(&mApplication->editSelection(), &oxDMSelection::changed, this,
                   &CutPlaneManager::onSelectionChanged);
        if (gizmo)
            gizmo->setGizmoEnabled();
    }
    // Called by hand because the selection itself has not changed. It reads mActive, which
    // therefore has to be set above; on deactivation it hides the gizmo.
    onSelectionChanged();
    emit cutPlaneManagerActiveChanged(active);
}

// The application must already report the current view as the active one, since
// placeFromStoredData and clearSelection reach the objects through the active view.
void CutPlaneManager::onActiveIllustrateChanged(IllustrateId current, IllustrateId previous)
{
    if (IllustrateData* old = mApplication->editIllustrateData(previous))
        for (const auto& object : old->getCutPlaneObjects())
            object->destroyCutPlaneNodes();
    // Counted afresh for each view: it ends as the highest id among the objects placed below, 5
    // for the ids 2, 5 and 3.
    mIdCounter = 0;
    IllustrateData* view = mApplication->editIllustrateData(current);
    if (view) {
        // Copied: excluding through the manager looks the objects up in this list.
        const std::vector<ox::oxPointer<CutPlaneObject>> objects = view->getCutPlaneObjects();
        for (const auto& object : objects) {
            object->setApplication(mApplication);
            // The nodes must exist before the placement, which works on them and on their bits.
            if (!object->instanciateCutPlaneNodes(mController.get())) {
                // Half a box would cut what the whole one keeps.
                object->destroyCutPlaneNodes();
                continue;
            }
            placeFromStoredData(object.get());
            mIdCounter = std::max(mIdCounter, object->getId());
        }
        if (mSelectedId != 0)
            clearSelection();
    }
    // One signal stands for the whole change of list, and it is sent even when there is no new
    // view.
    emit cutPlanesChanged();
    // Objects with exclusions have requested this already; the restarted timer makes one rebuild
    // of them all.
    requestRefreshClipFaces();
}

void CutPlaneManager::onAppEvent(kydAppEvent)
{}

// Follows the gizmo during a drag. It leaves the clip faces alone: they are cleared when the drag
// starts and requested again when it ends, so that no step of the drag pays for a rebuild.
void CutPlaneManager::on3DManipulatorMoved(ox::oxGizmoNode*)
{
    if (CutPlaneObject* object = editCutPlaneObject(mSelectedId))
        object->refreshTransformAndPlaneData();
}

void CutPlaneManager::onTranslateManipulatorStart()
{
    if (oxDMRenderer* renderer = mApplication->getDMRenderer())
        renderer->clearClipFaces();
}

void CutPlaneManager::onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>&)
{
    // Takes over the final position before the rebuild is scheduled, so that the faces are built
    // from the planes as they were left.
    if (CutPlaneObject* object = editCutPlaneObject(mSelectedId))
        object->refreshTransformAndPlaneData();
    requestRefreshClipFaces();
}

} // namespace kyd
