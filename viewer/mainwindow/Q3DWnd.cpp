/*
 * Turns the mouse, keyboard and drag events of the 3D view into picks, camera navigation, context
 * menus and drops. Mouse events arrive through an event filter on the background handler and go to
 * the press, move, release and double click handlers, which share the press position, the
 * selection band and a few gesture flags. A pick goes through requestPick() and submitPick() to
 * the renderer, together with a listener and its user data. The constructor sets up the view and
 * the band; initialize() then adds the camera and the navigation manager, which the handlers check
 * for before use.
 */
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/actions/CutPlaneExclusionActions.h"
#include "viewer/actions/ShowOnlyAction.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/picking/GotoInstancePickListener.h"
#include "viewer/picking/KydFeatureHoverPickListener.h"
#include "viewer/picking/KydDropMaterialPickListener.h"
#include "viewer/picking/KydDropMaterialUserData.h"
#include "viewer/picking/KydNavigationPickListener.h"
#include "viewer/picking/KydSelectionPickListener.h"
#include "viewer/picking/KydSelectionUserData.h"
#include "viewer/search/SearchBox.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/VisibleVisitor.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/FeatureManager.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/math/oxMathUtils.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtOpenGL/QGLFormat>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kyd {

namespace {

const char* const kMaterialIdFormat = "application/kydMaterial.MaterialId";
const char* const kLibraryIdFormat = "application/kydMaterial.LibraryId";
const char* const kSelectionFormat = "application/oxdmviewer.selection3d";

bool hasMaterial(const QMimeData* data)
{
    return data->hasFormat(kMaterialIdFormat) || data->hasFormat(kLibraryIdFormat);
}

// The material a row of the material editor dragged here: its id in plain
// ASCII digits, within 32 bits, naming a material of the active view; the
// null material for anything else.
MaterialId droppedMaterialId(const QByteArray& bytes, const kydMaterialManager* materials)
{
    constexpr int kMaxDigits = 10; // 4294967295
    if (!materials || bytes.isEmpty() || bytes.size() > kMaxDigits)
        return MaterialId::null;
    // The digit limit above keeps this sum far from overflowing 64 bits: ten digits reach
    // 9999999999 at most. The 32-bit limit is tested after the loop, so 4294967295 passes it and
    // 4294967296 gives the null material.
    uint64_t value = 0;
    for (const char digit : bytes) {
        if (digit < '0' || digit > '9')
            return MaterialId::null;
        value = value * 10 + uint64_t(digit - '0');
    }
    if (value > 0xFFFFFFFFu)
        return MaterialId::null;
    const MaterialId id(static_cast<uint32_t>(value));
    // -2: no material of the view has that id.
    return materials->getViewMaterialType(id) == -2 ? MaterialId::null : id;
}

// Lower case lets dragEnterEvent() compare an extension with a lowered file suffix, so that
// "PART.ABC" matches "abc". collectDroppedFiles() makes its name filters from the same list.
// Without an application the list is empty.
QStringList modelExtensions(const oxDMIApplication* application)
{
    std::vector<QString> extensions;
    if (application)
        application->getModelFileExtensions(extensions);
    QStringList result;
    for (const QString& extension : extensions)
        result << extension.toLower();
    return result;
}

} // namespace

Q3DWnd::Q3DWnd(ViewerApp* controller, oxDMIApplication* application, QWidget* parent)
    : ox::ox3DView(parent), mController(controller), mApplication(application)
{
    if (mApplication)
        mVisibleVisitor = std::make_unique<VisibleVisitor>(mApplication);
    setFrameShape(QFrame::NoFrame);
    // Qt 5 folds high-quality antialiasing into the plain hint.
    setRenderHints(renderHints() | QPainter::Antialiasing | QPainter::TextAntialiasing);

    const QColor band(255, 179, 0, 128);
    QColor fill = band;
    fill.setAlpha(48);
    mSelectionRect = new QGraphicsRectItem();
    mSelectionRect->setPen(QPen(band, 2));
    mSelectionRect->setBrush(QBrush(fill, Qt::SolidPattern));
    // The band only shows a gesture: it must never take the mouse from it.
    mSelectionRect->setAcceptedMouseButtons(Qt::NoButton);
    mSelectionRect->hide();
    // The scene owns the band from here on; the destructor takes it out again before deleting it.
    scene()->addItem(mSelectionRect);

    QGLFormat format;
    format.setAlpha(true);
    format.setProfile(QGLFormat::CompatibilityProfile);
    format.setVersion(4, 1);
    format.setDoubleBuffer(true);
    setOpenGLSupport(true, format);

    setAcceptDrops(true);
    // This is what brings the mouse events to eventFilter(), which compares the watched object
    // with the same cast pointer.
    static_cast<QObject*>(getBackgroundEventHandler())->installEventFilter(this);
}

// The order matters. The main widget has to forget the navigation manager while that still exists,
// or it would keep a dangling pointer for its next resize. The band leaves the scene before it is
// deleted, and scene()->clear() comes last to delete the items that remain. The pointers are set
// to null on the way, so that a handler reached during the clearing finds null and not a deleted
// object.
Q3DWnd::~Q3DWnd()
{
    if (mNavigationManager && mMainWidget)
        mMainWidget->unregisterResizeInterface(mNavigationManager.get());
    mNavigationManager.reset();
    mMainWidget = nullptr;
    mController = nullptr;
    mVisibleVisitor.reset();
    if (mSelectionRect) {
        scene()->removeItem(mSelectionRect);
        delete mSelectionRect;
        mSelectionRect = nullptr;
    }
    scene()->clear();
}

oxDMRenderer* Q3DWnd::renderer() const
{
    return mApplication ? mApplication->getDMRenderer() : nullptr;
}

// The navigation manager is made once, however often this runs, while createDefaultCamera() makes
// a new camera at each call that finds the renderer, the engine and the features root. The camera
// comes first, so that it is in place when the navigation manager is initialised.
void Q3DWnd::initialize()
{
    createDefaultCamera();
    if (!mNavigationManager && mApplication) {
        mNavigationManager = std::make_unique<KydNavigationManager>(mApplication, scene(), 1.6f, 0.0025f);
        mNavigationManager->initializeNavigationManager();
        if (mMainWidget)
            mMainWidget->registerResizeInterface(mNavigationManager.get());
        // Gives the manager the present size at once instead of at the next resize event.
        mNavigationManager->onResize(width(), height());
    }
    if (oxDMRenderer* dmRenderer = renderer())
        dmRenderer->setBackgroundEnabled(true);
}

// Needs the renderer, the engine and the root of all features; if one is absent it returns before
// allocating anything, and the engine keeps the camera node it had.
void Q3DWnd::createDefaultCamera()
{
    oxDMRenderer* dmRenderer = renderer();
    ox::oxEngineInterface* engine = getEngine();
    if (!dmRenderer || !engine || !dmRenderer->getAllFeaturesRoot())
        return;
    static const char* const name = "defaultCameraNode_createdAtRuntime";
    auto* camera = new ox::oxCamera();
    auto* node = new ox::oxCameraNode(camera);
    camera->SetName(name);
    node->SetName(name);
    // The second argument is the aspect ratio, 2.0 for a view of 1600 by 800. A view that has no
    // height yet gets 1.0, which avoids a division by zero.
    camera->SetFrustum(27.0f, height() > 0 ? float(width()) / float(height()) : 1.0f, 1.0f, 2.0f);
    dmRenderer->getAllFeaturesRoot()->attachChild(node);
    engine->setCameraNode(node);
    engine->setCameraAxis(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(0.0f, 0.0f, 1.0f),
                          Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), false, false);
    node->UpdateGS(true);
}

bool Q3DWnd::isPickingEnabled() const
{
    return mApplication && mApplication->getSelection().isPickingEnabled();
}

// A press on the loading overlay, on its cancel button or beside it, is
// aimed at the overlay, not at the model under it; so is one that lands after
// the load has ended but before the view has been drawn without the overlay.
bool Q3DWnd::isLoadingShown() const
{
    return mLoadingPainted || (mMainWidget && mMainWidget->isLoadingShown());
}

// The click that closes the search results (they hide on the focus change
// its press makes) must not also pick.
bool Q3DWnd::isSearchResultListShown() const
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    const auto* box = qobject_cast<const SearchBox*>(gui ? gui->getSearchBox() : nullptr);
    return box && box->isResultListShown();
}

// Gives the centre in normalised device coordinates, -1 to 1 with y pointing up, and the size as a
// fraction of the view. In a view of 800 by 600, a band at (200, 150) of 100 by 60 pixels has its
// centre pixel at (249, 179), which gives the centre (-0.3775, 0.4033) and the size (0.125, 0.1).
// A rectangle of 3 pixels or less in either direction is treated as a click at x, y.
void Q3DWnd::computePickCoords(const QRect& rect, int x, int y, Wm4::Vector2<float>& center,
                               Wm4::Vector2<float>& size) const
{
    const float w = float(std::max(1, width()));
    const float h = float(std::max(1, height()));
    if (rect.width() > 3 && rect.height() > 3) {
        const int cx = (rect.left() + rect.right()) / 2;
        const int cy = (rect.top() + rect.bottom()) / 2;
        center = Wm4::Vector2<float>(2.0f * float(cx) / w - 1.0f, 1.0f - 2.0f * float(cy) / h);
        size = Wm4::Vector2<float>(float(rect.width()) / w, float(rect.height()) / h);
        return;
    }
    computePickCoords(x, y, center, size);
}

void Q3DWnd::computePickCoords(int x, int y, Wm4::Vector2<float>& center, Wm4::Vector2<float>& size) const
{
    const float w = float(std::max(1, width()));
    const float h = float(std::max(1, height()));
    // The pick pass reads the pixel whose centre (i + 0.5) is nearest: the
    // pixel's corner would read the row above the click.
    center = Wm4::Vector2<float>(2.0f * (float(x) + 0.5f) / w - 1.0f, 1.0f - 2.0f * (float(y) + 0.5f) / h);
    size = Wm4::Vector2<float>(0.0f, 0.0f);
}

// Stores the cursor position in the user data, so that must not be null, and passes both objects
// on. An empty rectangle asks for a pick at the position itself.
void Q3DWnd::requestPick(const QRect& rect, const QPoint& position, KydPickingListener* listener,
                         KydPickingBasicUserData* userData)
{
    userData->x = position.x();
    userData->y = position.y();
    Wm4::Vector2<float> center;
    Wm4::Vector2<float> size;
    computePickCoords(rect, position.x(), position.y(), center, size);
    submitPick(center, size, listener, userData);
}

// Takes over the listener and the user data: they go to the renderer, or are deleted here when
// there is none. Callers allocate both with new and must not use or delete them afterwards.
void Q3DWnd::submitPick(const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& size,
                        KydPickingListener* listener, KydPickingBasicUserData* userData)
{
    if (oxDMRenderer* dmRenderer = renderer()) {
        dmRenderer->requestPicking(center, size, listener, userData);
    } else {
        delete listener;
        delete userData;
    }
}

// Intersects the line of sight through a view pixel with a plane, given as four coefficients whose
// dot product with a point (x, y, z, 1) is zero on the plane. When there is no camera, the line is
// parallel to the plane or the hit lies at infinity, out is left as it was, so callers should give
// it a value beforehand.
void Q3DWnd::projectFromScreen(const QPointF& point, const Wm4::Vector4<float>& plane,
                               Wm4::Vector3<float>& out) const
{
    const ox::oxEngineInterface* engine = getEngine();
    const ox::oxCameraNode* node = engine ? engine->getCameraNode() : nullptr;
    const ox::oxCamera* camera = node ? node->getCamera() : nullptr;
    if (!camera)
        return;
    const float w = float(std::max(1, width()));
    const float h = float(std::max(1, height()));
    const float nx = 2.0f * float(point.x()) / w - 1.0f;
    const float ny = 1.0f - 2.0f * float(point.y()) / h;
    const Wm4::Matrix4<float> unproject = camera->getViewInverse() * camera->getProjectionInverse();
    const Wm4::Vector4<float> p0 = unproject * Wm4::Vector4<float>(nx, ny, -1.0f, 1.0f);
    const Wm4::Vector4<float> p1 = unproject * Wm4::Vector4<float>(nx, ny, 1.0f, 1.0f);
    const float denominator = plane.Dot(p0 - p1);
    if (denominator == 0.0f)
        return;
    // Solves plane.Dot(p0 + t * (p1 - p0)) = 0. With 3 at p0 and -1 at p1 the denominator is 4 and
    // t is 0.75: 3 + 0.75 * (-4) = 0. This holds for homogeneous points, so the division by w can
    // wait until the end. As t is not clamped, the hit may lie before the near plane or beyond the
    // far one.
    const float t = plane.Dot(p0) / denominator;
    const Wm4::Vector4<float> hit = p0 + (p1 - p0) * t;
    if (hit[3] == 0.0f)
        return;
    out = Wm4::Vector3<float>(hit[0] / hit[3], hit[1] / hit[3], hit[2] / hit[3]);
}

void Q3DWnd::projectFromScreen(const QPoint& point, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& out) const
{
    projectFromScreen(QPointF(point), plane, out);
}

bool Q3DWnd::projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const
{
    const ox::oxEngineInterface* engine = getEngine();
    const ox::oxCameraNode* node = engine ? engine->getCameraNode() : nullptr;
    return projectToScreen(node ? node->getCamera() : nullptr, point, out);
}

// Without a camera out stays untouched. With one it is written even when the result is false, so
// the result has to be tested and not the point.
bool Q3DWnd::projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point, QPointF& out) const
{
    if (!camera)
        return false;
    Wm4::Vector2<float> pixel;
    const bool inside =
        ox::oxMathUtils::ProjectToScreen(point, camera->getView(), camera->getProjection(), width(), height(), pixel, false);
    out = QPointF(pixel[0], pixel[1]);
    return inside;
}

// Returning true swallows an event, returning false lets the background handler have it as well.
// With mouse interaction disabled the four mouse events are swallowed; otherwise they are handled
// here first and then passed on. Other events of the handler go through unchanged.
bool Q3DWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != static_cast<QObject*>(getBackgroundEventHandler()))
        return ox::ox3DView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    if (!mMouseInteractionEnabled)
        return true;
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        onMousePress(mouse);
        break;
    case QEvent::MouseButtonRelease:
        onMouseRelease(mouse);
        break;
    case QEvent::MouseButtonDblClick:
        onMouseDoubleClick(mouse);
        break;
    default:
        onMouseMove(mouse);
        break;
    }
    return false;
}

// Starts a gesture by clearing the drag flag and arming the band. A middle or right press without
// the left button held goes to the navigation manager and leaves the pick state alone.
void Q3DWnd::onMousePress(QMouseEvent* event)
{
    mDragged = false;
    mRubberBandArmed = true;
    if (mNavigationManager && event->button() != Qt::LeftButton && !(event->buttons() & Qt::LeftButton)) {
        mNavigationManager->mousePressEvent(event);
        return;
    }
    // Only a left press with no other button down can become a pick. Pressing a second button
    // during a left click comes through here too and clears the flag, so the release that follows
    // selects nothing.
    mPickPressed = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && isPickingEnabled() &&
                   !isLoadingShown();
    if (mPickPressed) {
        mPressPosition = event->pos();
        mSelectionRect->setRect(QRectF(mPressPosition, QSizeF(0, 0)));
    }
}

void Q3DWnd::onMouseMove(QMouseEvent* event)
{
    event->ignore();
    if (event->buttons() == Qt::LeftButton) {
        // While measuring, a drag aims at features, it does not select.
        const MeasurementsSelector* measurements = mController ? mController->getMeasurementsSelector() : nullptr;
        if (!mRubberBandArmed || !isPickingEnabled() || (measurements && measurements->isActive()))
            return;
        // Sized by the pointer's travel, so that a 5 pixel drag spans 5 pixels.
        const QPoint travel = event->pos() - mPressPosition;
        const QRect band(QPoint(std::min(mPressPosition.x(), event->pos().x()),
                                std::min(mPressPosition.y(), event->pos().y())),
                         QSize(std::abs(travel.x()), std::abs(travel.y())));
        mSelectionRect->setRect(band);
        // Both sides have to pass the minimum before the band appears. Once visible it stays so
        // until the release, even if the pointer comes back; a band shrunk to 3 pixels or less is
        // then picked as a point.
        if (band.width() > kBandMinimumPixels && band.height() > kBandMinimumPixels)
            mSelectionRect->show();
    } else {
        // Movement without a button sets this flag too, but each press clears it, so at a release
        // it tells whether such a move came since the last press. The middle button leaves the
        // band armed; any other move in this branch disarms it until the next press.
        mDragged = true;
        if (!(event->buttons() & Qt::MiddleButton))
            mRubberBandArmed = false;
    }
    FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    if (!features)
        return;
    // With a button held, or with nothing to pick, the features get the bare position and no pick
    // is made. Only a free move over pickable features costs a hover pick.
    if (event->buttons() != Qt::NoButton || !features->hasPickableFeatures()) {
        features->onMouseMove(event->buttons(), event->pos().x(), event->pos().y(), nullptr);
        return;
    }
    mHoverPosition = event->pos();
    requestHoverPick();
}

// At most one hover pick is on its way. If the pointer moves from A to B while the pick for A is
// pending, the call for B returns early but mHoverPosition already holds B. The answer for A then
// finds the two positions different and asks for B. Once the pointer rests they are equal and the
// chain ends.
void Q3DWnd::requestHoverPick()
{
    const oxDMRenderer* dmRenderer = renderer();
    // A click's pending pick must not be replaced; a pending hover pick
    // asks again on its answer when the pointer has moved on meanwhile.
    if (!dmRenderer || dmRenderer->isPickPending())
        return;
    FeatureManager* features = mApplication ? mApplication->getFeatureManager() : nullptr;
    if (!features)
        return;
    mHoverAsked = mHoverPosition;
    // The answer may come after this view has been destroyed; the guarded pointer is null by then
    // and the callback does nothing.
    QPointer<Q3DWnd> self(this);
    requestPick(QRect(), mHoverPosition, new KydFeatureHoverPickListener(features, [self] {
                    if (self)
                        self->onHoverAnswered();
                }),
                new KydPickingBasicUserData());
}

void Q3DWnd::onHoverAnswered()
{
    if (mHoverPosition != mHoverAsked)
        requestHoverPick();
}

void Q3DWnd::onMouseRelease(QMouseEvent* event)
{
    // The band's visibility and rectangle and the gesture flags are read before the lines below
    // reset them. A left release also uses up mPickPressed, so one press leads to one pick at
    // most.
    const bool bandShown = mSelectionRect->isVisible();
    const bool dragged = mDragged;
    const bool pickPressed = event->button() == Qt::LeftButton ? std::exchange(mPickPressed, false) : mPickPressed;
    const QRect band = mSelectionRect->rect().toRect();
    mSelectionRect->hide();
    mRubberBandArmed = false;

    if (event->button() != Qt::LeftButton && !(event->buttons() & Qt::LeftButton) && mNavigationManager)
        mNavigationManager->mouseReleaseEvent(event);
    event->ignore();
    // With several buttons down, only the release of the last one can act as a click. The drag
    // flag is kept until then, so a drag made with two buttons does not end in a context menu.
    if (event->buttons() != Qt::NoButton)
        return;
    mDragged = false;

    const QPoint position = event->pos();
    if (event->button() == Qt::LeftButton) {
        if (!pickPressed || !isPickingEnabled() || isSearchResultListShown())
            return;
        QRect pickRect(position, QSize(0, 0));
        // A visible band is picked as a rectangle. Otherwise the pointer may have strayed only a
        // little from the press: 3 pixels across and 2 down count as 5 against the limit. A longer
        // drag that never showed the band selects nothing.
        if (bandShown)
            pickRect = band;
        else if ((position - mPressPosition).manhattanLength() > kClickSlopPixels)
            return;
        // The listener takes a feature in sight at the cursor before the
        // surface: only the pick knows what is in sight.
        FeatureManager* features = mApplication->getFeatureManager();
        // isPickingEnabled() is false without an application, which is why mApplication is used
        // unchecked in this branch.
        auto* data = new KydSelectionUserData();
        data->modifiers = event->modifiers();
        data->exactInstance =
            mApplication->getSelection().getPickingSelectionMode() == oxDMSelection::PickingMaterial;
        requestPick(pickRect, position, new KydSelectionPickListener(mApplication, features), data);
    } else if (event->button() == Qt::RightButton) {
        if (!dragged)
            showContextMenu(event->globalPos());
    } else if (event->button() == Qt::MiddleButton) {
        // A middle click picks only in arc ball mode; after a middle drag the gesture was
        // navigation and nothing more happens.
        if (!dragged && mNavigationManager &&
            mNavigationManager->getNavigationMode() == KydNavigationManager::ArcBall) {
            requestPick(QRect(), position, new KydNavigationPickListener(mApplication),
                        new KydPickingBasicUserData());
        }
    }
}

// The second press of a double click arrives here and not in onMousePress(), so the band stays
// disarmed and mPickPressed stays false from the first release. The distance test compares with
// the first press, so two clicks far apart do not count as one double click.
void Q3DWnd::onMouseDoubleClick(QMouseEvent* event)
{
    if ((event->pos() - mPressPosition).manhattanLength() > kClickSlopPixels || isLoadingShown())
        return;
    // The release after a double click must not select what was just framed.
    const int away = QApplication::startDragDistance();
    // A point outside the view puts any release inside it at least twice the drag distance away:
    // with 10, even a release at (0, 0) is 20 from (-10, -10).
    mPressPosition = QPoint(-away, -away);
    requestPick(QRect(), event->pos(), new GotoInstancePickListener(mApplication), new KydPickingBasicUserData());
}

// Builds the menu afresh from the current selection, the visible space and the selected cut plane.
// QMenu::addAction() does not take ownership of an existing action, so deleting the menu leaves
// the action manager's actions alive. A name the manager does not know is left out, and without a
// manager the menu is empty.
std::unique_ptr<QMenu> Q3DWnd::buildContextMenu() const
{
    auto menu = std::make_unique<QMenu>();
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    if (!actions)
        return menu;
    const std::vector<oxDMInstanceId> selected = mApplication->getSelection().getInstances();
    QVariantList targets;
    for (const oxDMInstanceId& id : selected)
        targets << QVariant::fromValue<qulonglong>(qulonglong(id.id));
    auto add = [&](const char* name) -> QAction* {
        kydAction* action = actions->getActionByName(QString::fromLatin1(name));
        if (action)
            menu->addAction(action);
        return action;
    };

    if (!selected.empty()) {
        const oxDMRenderer* dmRenderer = renderer();
        switch (dmRenderer ? dmRenderer->getVisibleSpace() : oxDMRenderer::VisibleSpace(0)) {
        case 0:
            add("QuickHideAction");
            add("QuickGhostAction");
            break;
        case 1:
            add("ShowAction");
            break;
        case 2:
            add("UnghostAction");
            break;
        default:
            break;
        }
        menu->addSeparator();
        if (kydAction* showOnly = actions->getActionByName(QStringLiteral("ShowOnly"))) {
            // The action gets the selection as it is now, directly if it is a ShowOnlyAction and
            // through a dynamic property if it is not.
            if (auto* given = dynamic_cast<ShowOnlyAction*>(showOnly))
                given->setInstances(selected);
            else
                showOnly->setProperty("targetInstances", targets);
            menu->addAction(showOnly);
        }
    }
    add("ShowAllAction");
    menu->addSeparator();
    add("SelectAllAction");
    if (!selected.empty())
        add("InvertSelectionAction");

    const oxDMRenderer* dmRenderer = renderer();
    const CutPlaneManager* cutPlanes = dmRenderer ? dmRenderer->getCutPlaneManager() : nullptr;
    if (cutPlanes && cutPlanes->getSelectedId() != 0) {
        menu->addSeparator();
        // Both entries appear whenever a cut plane is selected, but stay disabled while no
        // instance is. The plane's id is handed over together with the instances, so the action
        // works on the pair seen when the menu was built.
        for (const char* name : {"ExcludeCutplaneAction", "IncludeCutplaneAction"}) {
            if (QAction* action = add(name)) {
                if (auto* exclusion = dynamic_cast<kydCutPlaneExclusionAction*>(action))
                    exclusion->setInstances(selected, cutPlanes->getSelectedId());
                action->setEnabled(!selected.empty());
            }
        }
    }
    menu->addSeparator();
    add("MaterialEditorAction");
    if (!selected.empty()) {
        menu->addSeparator();
        add("TagAction");
    }
    return menu;
}

// exec() blocks until the menu closes, so the signal has to be sent before it, and the local
// pointer keeps the menu alive for that long.
void Q3DWnd::showContextMenu(const QPoint& globalPosition)
{
    std::unique_ptr<QMenu> menu = buildContextMenu();
    emit contextMenuShown();
    menu->exec(globalPosition);
}

void Q3DWnd::keyPressEvent(QKeyEvent* event)
{
    QGraphicsView::keyPressEvent(event);
}

void Q3DWnd::keyReleaseEvent(QKeyEvent* event)
{
    // Asks for the actual state of the keyboard: letting go of Shift while Ctrl is still held
    // keeps the cursor.
    if (QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier)
        setCursor(Qt::ArrowCursor);
    QGraphicsView::keyReleaseEvent(event);
}

void Q3DWnd::resizeEvent(QResizeEvent* event)
{
    ox::ox3DView::resizeEvent(event);
    if (mMainWidget)
        mMainWidget->on3DResized(width(), height());
    if (oxDMRenderer* dmRenderer = renderer())
        dmRenderer->updateVisibleSpaceBackground();
}

void Q3DWnd::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse right clicks are handled on release, where a drag can be told apart.
    if (event->reason() == QContextMenuEvent::Keyboard)
        showContextMenu(event->globalPos());
}

// A material is accepted at once. Files need an idle application and at least one local folder or
// file with a model extension; the first match settles it, whatever else is dragged along.
void Q3DWnd::dragEnterEvent(QDragEnterEvent* event)
{
    if (!(event->mouseButtons() & Qt::LeftButton))
        return;
    const QMimeData* data = event->mimeData();
    bool accept = hasMaterial(data);
    if (!accept && data->hasUrls() && mMainWidget && mMainWidget->isApplicationIdle()) {
        const QStringList extensions = modelExtensions(mApplication);
        for (const QUrl& url : data->urls()) {
            const QFileInfo info(url.toLocalFile());
            if (!url.isLocalFile())
                continue;
            if (info.isDir() || extensions.contains(info.suffix().toLower())) {
                accept = true;
                break;
            }
        }
    }
    if (accept) {
        // acceptProposedAction() also sets the drop action to the proposed one, so the copy action
        // has to be set after it or it would be overwritten.
        event->acceptProposedAction();
        event->setDropAction(Qt::CopyAction);
    }
}

void Q3DWnd::dragMoveEvent(QDragMoveEvent* event)
{
    if (!(event->mouseButtons() & Qt::LeftButton))
        return;
    if (event->mimeData()->hasUrls() || hasMaterial(event->mimeData()))
        event->acceptProposedAction();
}

// A file dropped by itself is taken whatever its extension; the filters apply only to what is
// found inside folders. URLs that are not local give an empty path and are skipped.
QStringList Q3DWnd::collectDroppedFiles(const QList<QUrl>& urls) const
{
    QStringList filters;
    for (const QString& extension : modelExtensions(mApplication))
        filters << QStringLiteral("*.") + extension;
    QStringList files;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Breadth first: a folder's own files come before its subfolders'.
        QStringList folders{path};
        // Each pass takes the first folder and appends its subfolders at the end. For a folder
        // holding a, s1/b, s1/deep/d and s2/c the result is a, b, c, d. Links to folders are not
        // followed, so a link back to a parent cannot keep the loop running.
        while (!folders.isEmpty()) {
            const QDir folder(folders.takeFirst());
            const QFileInfoList entries =
                folder.entryInfoList(filters, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& entry : entries)
                files << entry.filePath();
            const QFileInfoList subfolders =
                folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QFileInfo& subfolder : subfolders)
                folders << subfolder.filePath();
        }
        QApplication::restoreOverrideCursor();
    }
    return files;
}

void Q3DWnd::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // A library material has no id in the project yet: it is accepted while
    // dragging but applies nothing here. A drop from another program carries
    // its own numbers, not this project's materials.
    if (hasMaterial(data) && !data->hasFormat(kLibraryIdFormat) && event->source()) {
        const MaterialId id = droppedMaterialId(data->data(kMaterialIdFormat),
                                                mApplication ? mApplication->getMaterialManager() : nullptr);
        // The null material also stands for an absent application or material manager, so no pick
        // is made without them.
        if (id != MaterialId::null) {
            auto* userData = new KydDropMaterialUserData();
            userData->materialId = id;
            userData->exactInstance = true;
            requestPick(QRect(), event->pos(), new KydDropMaterialPickListener(mApplication), userData);
        }
    }
    if (data->hasUrls()) {
        const QStringList files = collectDroppedFiles(data->urls());
        if (mMainWidget)
            mMainWidget->handleDroppedFiles(files, mapToGlobal(event->pos()));
    }
}

void Q3DWnd::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawBackground(painter, rect);
}

// Drawn last on every paint, unlike the background, which the view may keep.
void Q3DWnd::drawForeground(QPainter* painter, const QRectF& rect)
{
    // Remembers what this paint showed. isLoadingShown() therefore stays true after the load has
    // ended, until a paint without the indicator has run.
    mLoadingPainted = mMainWidget && mMainWidget->isLoadingShown();
    QGraphicsView::drawForeground(painter, rect);
}

void Q3DWnd::triggerStats()
{
    ox::oxEngineInterface* engine = getEngine();
    ox::oxStatisticsCollector* stats = engine ? engine->getStatCollector() : nullptr;
    if (!stats)
        return;
    // Steps through the levels 0, 1, 2, 3 and back to 0.
    stats->setInfoLevel(ox::oxStatisticsCollector::InfoLevel((int(stats->getInfoLevel()) + 1) % 4));
}

void Q3DWnd::centerCamera()
{
    oxDMRenderer* dmRenderer = renderer();
    if (!mNavigationManager || !mVisibleVisitor || !dmRenderer || !dmRenderer->getModelRoot())
        return;
    ox::oxBoundingVolume volume;
    // With nothing visible the volume stays invalid and the camera is left where it is.
    mVisibleVisitor->computeVisibleBoundingBox(dmRenderer->getModelRoot(), volume);
    if (volume.isValid())
        mNavigationManager->centerCamera(volume);
}

// Starts a drag of the selected instances and returns only when it has ended, because exec()
// blocks. The drag object takes over the mime data, and Qt deletes the drag itself afterwards.
void Q3DWnd::onTimerDrag()
{
    if (!mApplication || mApplication->getSelection().isEmpty())
        return;
    mSelectionRect->hide();
    const std::vector<oxDMInstanceId>& selected = mApplication->getSelection().getInstances();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The count comes first, then the ids, each as 32 bits in QDataStream's default big-endian
    // order: instances 5 and 9 give the numbers 2, 5, 9 in 12 bytes. A reader has to follow the
    // same order.
    stream << quint32(selected.size());
    for (const oxDMInstanceId& id : selected)
        stream << quint32(id.id);
    mime->setData(kSelectionFormat, bytes);
    drag->setMimeData(mime);
    if (mMainWidget)
        emit mMainWidget->highlightContainerOnDrag(mime);
    // The view must not be a target of its own drag, so drops are off until exec() returns. The
    // signal sent with null afterwards marks the end of the drag for its receivers.
    setAcceptDrops(false);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    setAcceptDrops(true);
    if (mMainWidget)
        emit mMainWidget->highlightContainerOnDrag(nullptr);
}

} // namespace kyd
