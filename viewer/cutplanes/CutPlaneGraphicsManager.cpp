/*
 * Keeps a set of handle polygons for each cut plane in the graphics scene over the 3D view and
 * lays them out again at each updateController call. Signals of the CutPlaneManager create, delete
 * and recolour the items; the update cuts the handle squares in world space, projects them to the
 * screen and draws guide lines for a handle being dragged. The scene owns the items and can vanish
 * with its view, while the maps here hold bare pointers. So the slots and the update go through
 * scene() before they touch an item, as it drops pointers that died with the scene.
 */
#include "viewer/cutplanes/CutPlaneGraphicsManager.h"

#include "viewer/cutplanes/CutPlaneGraphicsElement.h"
#include "viewer/cutplanes/CutPlaneHandleGeometry.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtGui/QPen>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsPolygonItem>
#include <QtWidgets/QGraphicsView>

#include <algorithm>
#include <array>

namespace kyd {

using Vec2 = Wm4::Vector2<float>;
using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;
using Mat3 = Wm4::Matrix3<float>;

namespace {

QPen guidePen(const QColor& colour)
{
    QPen pen(colour);
    pen.setCosmetic(true);
    return pen;
}

// The colours of the handles: white for the selected cut plane.
QPen outlinePen(bool selected)
{
    QPen pen(selected ? Qt::white : Qt::black);
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

} // namespace

// A view that does not exist yet is no failure: scene() returns null and is tried again at later
// uses. The first three signals change single cut planes or the selection, while cutPlanesChanged
// rebuilds the whole set.
CutPlaneGraphicsManager::CutPlaneGraphicsManager(ViewerApp* controller, CutPlaneManager* manager)
    : QObject(nullptr), mController(controller), mManager(manager)
{
    (void)scene();
    if (mManager) {
        connect(mManager, &CutPlaneManager::cutPlaneCreated, this, &CutPlaneGraphicsManager::onCutPlaneObjectCreated);
        connect(mManager, &CutPlaneManager::cutPlaneRemoved, this, &CutPlaneGraphicsManager::onCutPlaneObjectRemoved);
        connect(mManager, &CutPlaneManager::cutPlaneSelectedIdChanged, this,
                &CutPlaneGraphicsManager::onCutPlaneSelectedIdChanged);
        connect(mManager, &CutPlaneManager::cutPlanesChanged, this, &CutPlaneGraphicsManager::onCutPlanesChanged);
    }
}

CutPlaneGraphicsManager::~CutPlaneGraphicsManager()
{
    PluginManager* app = application();
    oxDMRenderer* renderer = app ? app->getDMRenderer() : nullptr;
    // The engine must let go of this object first, or it could still call updateController on it
    // after its end.
    if (ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr)
        engine->removeController(this);
    // Handles point back at the controller and the cut-plane manager: they
    // go with the manager rather than outlive it in the scene.
    if (mScene) {
        // Reached only while the scene lives. If it is gone it has already deleted its items, and
        // deleting them here would free them twice. Deleting a QGraphicsItem also takes it out of
        // its scene.
        clearHandles();
        delete mGuideA;
        delete mGuideB;
    }
}

PluginManager* CutPlaneGraphicsManager::application() const
{
    return mController ? mController->getPluginManager() : nullptr;
}

// Returns the scene of the 3D view, attaching to it at the first call that finds one, or null
// while there is none. A non-null result also means that both guide lines exist.
QGraphicsScene* CutPlaneGraphicsManager::scene()
{
    if (mScene)
        return mScene;
    // A guide line without a scene is the sign that an earlier scene was destroyed. The pointers
    // are only forgotten, not deleted, and a new view's scene can then be taken up below.
    if (mGuideA) {
        // The scene went with its view, and its items with it.
        mGuideA = mGuideB = nullptr;
        mHandles.clear();
        mBoxOutlines.clear();
    }
    PluginManager* app = application();
    kydGUIInterface* gui = app ? app->getGUI() : nullptr;
    QGraphicsView* view = gui ? gui->get3DGraphicsView() : nullptr;
    if (!view || !view->scene())
        return nullptr;
    mScene = view->scene();
    mGuideA = new QGraphicsLineItem;
    mGuideB = new QGraphicsLineItem;
    // The lines start hidden and let mouse buttons through, so they do not take clicks meant for a
    // handle or the view beneath.
    for (QGraphicsLineItem* line : {mGuideA, mGuideB}) {
        line->hide();
        line->setAcceptedMouseButtons(Qt::NoButton);
        mScene->addItem(line);
    }
    return mScene;
}

// The vector is a copy, but the handles in it are not: they are deleted when their plane is
// removed or the set is rebuilt. An unknown id gives an empty vector.
std::vector<CutPlaneGraphicsElement*> CutPlaneGraphicsManager::getHandles(CutPlaneId id) const
{
    const auto found = mHandles.find(id);
    return found == mHandles.end() ? std::vector<CutPlaneGraphicsElement*>() : found->second;
}

void CutPlaneGraphicsManager::createHandles(CutPlaneId id)
{
    QGraphicsScene* target = scene();
    CutPlaneObject* object = mManager ? mManager->editCutPlaneObject(id) : nullptr;
    // An id that already has handles is left alone, so a repeated call cannot leave a second set
    // in the scene.
    if (!object || !target || mHandles.count(id))
        return;
    std::vector<CutPlaneGraphicsElement*> handles;
    const int count = int(CutPlaneObject::PlaneCount(object->getType()));
    for (int k = 0; k < count; ++k) {
        auto* handle = new CutPlaneGraphicsElement(mController, id, k, mManager);
        // addItem hands the ownership to the scene; the map keeps the pointer for updates and
        // early deletion.
        target->addItem(handle);
        handles.push_back(handle);
    }
    mHandles.emplace(id, std::move(handles));
    // A boxing cut plane also gets one outline per face, apart from the handles.
    if (object->getType() != CUTPLANE_BOXING)
        return;
    // Drawn only: clicks and drags go through to the model and the view.
    std::vector<QGraphicsPolygonItem*> faces;
    for (int k = 0; k < count; ++k) {
        auto* face = new QGraphicsPolygonItem;
        face->setAcceptedMouseButtons(Qt::NoButton);
        face->setBrush(Qt::NoBrush);
        face->setPen(outlinePen(false));
        // Below the handles, which updateHandles places at 1 or 2, so that an outline does not
        // cover them.
        face->setZValue(0.5);
        target->addItem(face);
        faces.push_back(face);
    }
    mBoxOutlines.emplace(id, std::move(faces));
}

std::vector<QGraphicsPolygonItem*> CutPlaneGraphicsManager::getBoxOutline(CutPlaneId id) const
{
    const auto found = mBoxOutlines.find(id);
    return found == mBoxOutlines.end() ? std::vector<QGraphicsPolygonItem*>() : found->second;
}

// The pointers must still be live, so callers go through scene() first or test mScene.
void CutPlaneGraphicsManager::clearHandles()
{
    for (auto& [id, handles] : mHandles)
        for (CutPlaneGraphicsElement* handle : handles)
            delete handle;
    mHandles.clear();
    for (auto& [id, faces] : mBoxOutlines)
        for (QGraphicsPolygonItem* face : faces)
            delete face;
    mBoxOutlines.clear();
}

void CutPlaneGraphicsManager::onCutPlaneObjectCreated(int id, int)
{
    createHandles(id);
    // New handles start as unselected, and the created plane may already be the selected one, so
    // the colours are set afresh.
    onCutPlaneSelectedIdChanged();
}

void CutPlaneGraphicsManager::onCutPlaneObjectRemoved(int id, int)
{
    (void)scene();
    const auto found = mHandles.find(id);
    if (found != mHandles.end()) {
        for (CutPlaneGraphicsElement* handle : found->second)
            delete handle;
        mHandles.erase(found);
    }
    if (const auto faces = mBoxOutlines.find(id); faces != mBoxOutlines.end()) {
        for (QGraphicsPolygonItem* face : faces->second)
            delete face;
        mBoxOutlines.erase(faces);
    }
    // The removal may have changed the selection, so the handles that remain are coloured again.
    onCutPlaneSelectedIdChanged();
}

void CutPlaneGraphicsManager::onCutPlaneSelectedIdChanged()
{
    (void)scene();
    const CutPlaneId selected = mManager ? mManager->getSelectedId() : 0;
    // Compares each entry with the one selected id, which also clears the former selection.
    // Without a manager the id is 0. Handles whose state stays the same return early and keep
    // their pen.
    for (const auto& [id, handles] : mHandles)
        for (CutPlaneGraphicsElement* handle : handles)
            handle->setCutPlaneSelected(id == selected);
    for (const auto& [id, faces] : mBoxOutlines)
        for (QGraphicsPolygonItem* face : faces)
            face->setPen(outlinePen(id == selected));
}

void CutPlaneGraphicsManager::onCutPlanesChanged()
{
    (void)scene();
    // Everything goes before the new set is built, because createHandles skips ids that are still
    // in the map. Handle pointers taken earlier are invalid from here on.
    clearHandles();
    PluginManager* app = application();
    // With the active id 0 no handles are made and the view stays empty of them.
    if (app && app->getActiveIllustrateId() != 0 && mManager)
        if (const auto* objects = mManager->getCutPlaneObjects())
            for (const auto& object : *objects)
                createHandles(object->getId());
    onCutPlaneSelectedIdChanged();
}

void CutPlaneGraphicsManager::hideGuideLines()
{
    // Without a scene the guide lines may be null, so this test has to come before their use.
    if (!scene())
        return;
    mGuideA->hide();
    mGuideB->hide();
}

void CutPlaneGraphicsManager::updateController(ox::oxGenericRenderingContext* context)
{
    ox::oxEngineInterface* engine = context ? context->mEngine : nullptr;
    if (!engine || !scene())
        return;
    int width = 0;
    int height = 0;
    engine->getViewport(width, height);
    const ox::oxCamera* camera = engine->getCamera();
    // Hidden at the start of each update and shown again by updateGuideLines only for a selected
    // handle in a drag. Lines of a finished drag thus disappear without further bookkeeping.
    mGuideA->hide();
    mGuideB->hide();
    if (!camera || !mManager)
        return;
    for (const auto& [id, handles] : mHandles)
        updateHandles(mManager->getCutPlaneObject(id), camera, height, handles);
    for (const auto& [id, faces] : mBoxOutlines)
        updateBoxOutline(mManager->getCutPlaneObject(id), camera, faces);
}

void CutPlaneGraphicsManager::updateBoxOutline(const CutPlaneObject* object, const ox::oxCamera* camera,
                                               const std::vector<QGraphicsPolygonItem*>& faces)
{
    PluginManager* app = application();
    // A missing object hides the outline too, whereas updateHandles leaves its handles as they
    // are.
    const bool shown = object && app && object->isRenderable();
    for (size_t k = 0; k < faces.size(); ++k) {
        faces[k]->setVisible(shown);
        if (!shown)
            continue;
        QPolygonF outline;
        // Starts from a square that reaches as far as the largest extent and lets the other planes
        // cut it down to the face.
        for (const Vec3& corner : HandleCorners(*object, int(k), BoxFaceReach(*object), camera)) {
            QPointF point;
            (void)app->projectToScreen(camera, corner, point);
            outline << point;
        }
        // A face cut away completely gives an empty polygon, which removes the outline of the last
        // update.
        faces[k]->setPolygon(outline);
    }
}

float CutPlaneGraphicsManager::BoxFaceReach(const CutPlaneObject& object)
{
    const Vec3 extent = object.getExtent();
    // One reach serves all faces whatever their direction: an extent of (2,5,3) gives 5.
    return std::max({extent.X(), extent.Y(), extent.Z()});
}

// Builds a square around the plane's position and cuts it by the other planes of the object and by
// the camera's near plane. The result is a polygon in world space with its corners in order, or
// empty if the index is out of range or nothing is left. Without a camera the near cut is left
// out.
std::vector<Vec3> CutPlaneGraphicsManager::HandleCorners(const CutPlaneObject& object, int planeIndex,
                                                         float halfSide, const ox::oxCamera* camera)
{
    const auto& planes = object.getCutPlanes();
    if (planeIndex < 0 || planeIndex >= int(planes.size()))
        return {};
    const ox::oxGenericTransformation<float>& world = planes[size_t(planeIndex)]->getWorldTransform();
    const Mat3 R = world.GetRotate();
    const Vec3 T = world.GetTranslate();
    const Vec3 Y = R.GetColumn(1) * halfSide;
    const Vec3 Z = R.GetColumn(2) * halfSide;
    // The corners go round the square; in another order the outline would cross itself. With
    // halfSide 1 and no rotation they are (0,1,1), (0,1,-1), (0,-1,-1) and (0,-1,1) from T.
    // Cutting a convex polygon by a plane adds at most one corner, so the buffers need room for 4
    // plus one per cut.
    std::array<Vec3, kHandleMaxCorners> bufferA{T + Y + Z, T + Y - Z, T - Y - Z, T - Y + Z};
    std::array<Vec3, kHandleMaxCorners> bufferB{};
    Vec3* corners = bufferA.data();
    Vec3* spare = bufferB.data();
    int count = 4;
    auto cut = [&](const Vec4& equation) {
        // The cut reads one buffer and writes the other, then the two change places, so corners
        // points at the newest polygon.
        count = clipPolygonByPlane(corners, count, equation, spare);
        std::swap(corners, spare);
        // Fewer than three corners enclose no area. Zero also ends the loop below and skips the
        // near cut.
        if (count < 3)
            count = 0;
    };
    for (size_t j = 0; j < planes.size() && count > 0; ++j) {
        // The square lies in its own plane, so a cut by it would rest on rounding alone.
        if (int(j) == planeIndex)
            continue;
        const Vec4 equation = planes[j]->getPlaneEquation();
        // The sign chooses the side that is kept: a grouped object uses the neighbour's equation
        // as it stands, others the opposite side.
        cut(object.isGrouped() ? equation : -equation);
    }
    // A corner behind the eye projects to the far side of the view: the
    // polygon keeps only what lies beyond the near plane.
    if (camera && count > 0) {
        const Vec3 D = camera->GetDVector();
        // The equation is positive beyond the near plane. For an eye at the origin looking along
        // (0,0,-1) with DMin 1 it is (0,0,-1,-1): z = -3 gives 2 and stays, z = -0.5 gives -0.5
        // and is cut off.
        cut(Vec4(D.X(), D.Y(), D.Z(), -(D.Dot(camera->GetLocation()) + camera->GetDMin())));
    }
    return std::vector<Vec3>(corners, corners + count);
}

void CutPlaneGraphicsManager::updateHandles(const CutPlaneObject* object, const ox::oxCamera* camera,
                                            int viewportHeight, const std::vector<CutPlaneGraphicsElement*>& handles)
{
    if (!object)
        return;
    const bool shown = object->isRenderable();
    for (CutPlaneGraphicsElement* handle : handles)
        handle->setVisible(shown);
    if (!shown)
        return;
    PluginManager* app = application();
    if (!app)
        return;
    const Vec3 D = camera->GetDVector();
    const auto& planes = object->getCutPlanes();
    // Both sizes are tested, so a plane list that differs in length from the handles is not read
    // past its end.
    for (size_t k = 0; k < handles.size() && k < planes.size(); ++k) {
        CutPlaneGraphicsElement* handle = handles[k];
        const ox::oxGenericTransformation<float>& world = planes[k]->getWorldTransform();
        const Mat3 R = world.GetRotate();
        // Column 0 is the plane's normal. Where handles overlap, the one whose normal points away
        // from the eye lies on top and gets the mouse first.
        handle->setZValue(R.GetColumn(0).Dot(D) > 0.0f ? 2.0 : 1.0);
        // The scale is worked out anew for the plane's distance to the camera and kHandlePixels,
        // and halved because HandleCorners takes half a side.
        const float halfSide =
            ox::oxGizmoNode::ComputeGizmoScale(camera, world.GetTranslate(), kHandlePixels, viewportHeight) * 0.5f;
        QPolygonF outline;
        for (const Vec3& corner : HandleCorners(*object, int(k), halfSide, camera)) {
            QPointF point;
            (void)app->projectToScreen(camera, corner, point);
            outline << point;
        }
        handle->setPolygon(outline);
        // Comes after updateController has hidden the lines, so showing them here lasts until the
        // next update.
        updateGuideLines(*object, *handle, R);
    }
}

void CutPlaneGraphicsManager::updateGuideLines(const CutPlaneObject& object, const CutPlaneGraphicsElement& handle,
                                               const Mat3& rotation)
{
    if (!handle.isCutPlaneSelected() || !handle.isDragging())
        return;
    PluginManager* app = application();
    kydGUIInterface* gui = app ? app->getGUI() : nullptr;
    const QWidget* view = gui ? gui->get3DView() : nullptr;
    const oxDMRenderer* renderer = app->getDMRenderer();
    const ox::oxNode* root = renderer ? renderer->getModelRoot() : nullptr;
    if (!view || !root)
        return;
    const float W = float(view->width());
    const float H = float(view->height());
    // The model's radius serves only as the length of a step along u, long enough in proportion to
    // the model to give a clear direction on the screen.
    const float r = root->getWorldBound().getRadius();
    const Vec3 P = object.getPositionWorld();
    Vec3 u;
    // A slide shows two green lines along the normal, a turn one red line along the axis. In a
    // turn mGuideA stays hidden, as the update left it.
    if (handle.isTranslating()) {
        mGuideA->setPen(guidePen(QColor(30, 192, 30, 255)));
        mGuideB->setPen(guidePen(QColor(30, 192, 30, 255)));
        mGuideA->show();
        mGuideB->show();
        u = rotation.GetColumn(0);
    } else {
        mGuideB->setPen(guidePen(QColor(192, 30, 30, 255)));
        mGuideB->show();
        u = handle.getRotationAxis();
    }
    QPointF p0;
    QPointF p2;
    (void)app->projectToScreen(P, p0);
    (void)app->projectToScreen(P - u * r, p2);
    // The direction is measured on the screen: from (100,100) to (100,40) it is (0,-60),
    // normalised to (0,-1). When u points straight at the eye both points coincide, and the zero
    // vector is set explicitly.
    Vec2 direction(float(p2.x() - p0.x()), float(p2.y() - p0.y()));
    if (direction.Length() <= Wm4::Math<float>::ZERO_TOLERANCE)
        direction = Vec2::ZERO;
    else
        direction.Normalize();
    Vec2 end0;
    Vec2 end1;
    // The ends lie on the view's border, so the line crosses the whole view.
    if (!clipLineToBox(Vec2(float(p0.x()), float(p0.y())), direction, Vec2(W / 2.0f, H / 2.0f),
                       Vec2(W / 2.0f, H / 2.0f), end0, end1))
        return;
    // The two lines of a slide meet at the cut plane's position and run to opposite borders; a
    // turn needs only one line from border to border.
    if (handle.isTranslating()) {
        mGuideA->setLine(QLineF(QPointF(end0.X(), end0.Y()), p0));
        mGuideB->setLine(QLineF(QPointF(end1.X(), end1.Y()), p0));
    } else {
        mGuideB->setLine(QLineF(QPointF(end0.X(), end0.Y()), QPointF(end1.X(), end1.Y())));
    }
}

} // namespace kyd
