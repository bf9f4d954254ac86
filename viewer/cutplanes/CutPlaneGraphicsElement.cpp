/*
 * Turns the mouse on a handle polygon into slides and turns of its cut plane. Hovering picks the
 * mode and the rotation axis, a press stores the starting pose and a reference point, and moves
 * write to the CutPlaneManager at once, measured from the reference point the last step left. The
 * release then decides: a short path counts as a click and puts the starting pose back, a longer
 * one is pushed as one command. Hover has to come before the press, since nothing later updates
 * the mode or the axis. Events without a use here go on to the 3D view's background handler.
 */
#include "viewer/cutplanes/CutPlaneGraphicsElement.h"

#include "viewer/actions/CutPlaneActions.h"
#include "viewer/commands/CutPlaneCommands.h"
#include "viewer/cutplanes/CutPlaneGraphicsManager.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/view/ox3DView.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsSceneMouseEvent>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QMenu>

#include <cmath>
#include <memory>

namespace kyd {

using Vec3 = Wm4::Vector3<float>;
using Vec4 = Wm4::Vector4<float>;
using Mat3 = Wm4::Matrix3<float>;

namespace {

// A 17 by 15 turning arrow with its hot spot in the middle.
const QCursor& handleRotationCursor()
{
    // Built at the first call and kept. A QPixmap needs the GUI application, so nothing may call
    // this during static initialisation.
    static const QCursor cursor = [] {
        QPixmap picture(17, 15);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // The wide white stroke goes first and the narrow black one over it, which leaves a light
        // rim of 1 pixel on either side ((3.5 - 1.5) / 2). In the other order the white would
        // cover the black.
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.5}, std::pair{QColor(Qt::black), 1.5}}) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree: from 30 degrees, 280 degrees
            // counterclockwise, with a gap of 80 left at the tip.
            painter.drawArc(QRectF(2.5, 2.5, 12.0, 10.0), 30 * 16, 280 * 16);
            painter.setBrush(colour);
            const QPointF tip[] = {QPointF(13.5, 1.0), QPointF(16.0, 6.0), QPointF(10.5, 5.5)};
            painter.drawPolygon(tip, 3);
        }
        painter.end();
        return QCursor(picture, 8, 7);
    }();
    return cursor;
}

// Where the line through origin along direction meets the plane through
// point with the normal; false when it runs parallel to it.
bool linePlaneHit(const Vec3& origin, const Vec3& direction, const Vec3& point, const Vec3& normal, float& t)
{
    // The tolerance applies to the bare dot product, so it means "nearly parallel" only for
    // vectors of about unit length. On false, t keeps its old value.
    const float denominator = normal.Dot(direction);
    if (std::fabs(denominator) <= Wm4::Math<float>::ZERO_TOLERANCE)
        return false;
    // t counts in lengths of direction and is negative behind the origin. From (0,0,10) along
    // (0,0,-2) to the plane z = 0: -10 / -2 gives t = 5.
    t = normal.Dot(point - origin) / denominator;
    return true;
}

// Wm4 sets a vector that is too short to zero instead of dividing by its length, so the result is
// either a unit vector or zero.
Vec3 normalised(Vec3 v)
{
    v.Normalize();
    return v;
}

QPen handlePen(bool selected, qreal width)
{
    QPen pen(selected ? Qt::white : Qt::black);
    pen.setWidthF(width);
    // A cosmetic pen keeps its width in pixels whatever the view's transformation, so the hover
    // widths 1 and 3 look the same at any scale.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

} // namespace

// Keeps the controller and the manager as bare pointers, so both must outlive the handle. Hover
// events are off by default in Qt; without them updateHover would not run and the handle could
// only slide.
CutPlaneGraphicsElement::CutPlaneGraphicsElement(ViewerApp* controller, CutPlaneId id, int planeIndex,
                                                 CutPlaneManager* manager)
    : mCutPlaneId(id), mPlaneIndex(planeIndex), mController(controller), mManager(manager)
{
    setPen(handlePen(false, 1.0));
    // An empty brush does not open a hole for the mouse: the item's shape still covers the inside
    // of the polygon, where the sliding zone lies.
    setBrush(Qt::NoBrush);
    setAcceptHoverEvents(true);
}

void CutPlaneGraphicsElement::setCutPlaneSelected(bool selected)
{
    if (selected == mSelected)
        return;
    mSelected = selected;
    // The current width is carried over, so that a change of selection alters the colour only.
    setPen(handlePen(selected, pen().widthF()));
    setBrush(Qt::NoBrush);
}

void CutPlaneGraphicsElement::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QGraphicsPolygonItem::paint(painter, option, widget);
}

PluginManager* CutPlaneGraphicsElement::application() const
{
    return mController ? mController->getPluginManager() : nullptr;
}

const CutPlaneObject* CutPlaneGraphicsElement::object() const
{
    // Looked up by id at each call instead of being cached, because the plane can be removed while
    // the handle is still handling an event. Callers test for null.
    return mManager ? mManager->getCutPlaneObject(mCutPlaneId) : nullptr;
}

const ox::oxCamera* CutPlaneGraphicsElement::camera() const
{
    const PluginManager* app = application();
    const oxDMRenderer* renderer = app ? app->getDMRenderer() : nullptr;
    const ox::oxEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    return engine ? engine->getCamera() : nullptr;
}

bool CutPlaneGraphicsElement::isPressed() const
{
    // (-1,-1) stands for "no button down": a press stores its position and the release puts the
    // mark back. A press at (0,0) differs from it by 1 and counts as pressed.
    return std::fabs(mPressPosition.x() + 1.0) > 1e-12 || std::fabs(mPressPosition.y() + 1.0) > 1e-12;
}

Vec4 CutPlaneGraphicsElement::planeEquation() const
{
    const CutPlaneObject* plane = object();
    // With no plane, or an index past its planes, the result is the plane x = 0, so callers still
    // get a usable normal.
    if (!plane || mPlaneIndex >= int(plane->getCutPlanes().size()))
        return Vec4(1.0f, 0.0f, 0.0f, 0.0f);
    return plane->getCutPlanes()[size_t(mPlaneIndex)]->getPlaneEquation();
}

void CutPlaneGraphicsElement::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    updateHover(true, event->pos());
}

void CutPlaneGraphicsElement::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    updateHover(true, event->pos());
}

void CutPlaneGraphicsElement::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    updateHover(false, event->pos());
}

void CutPlaneGraphicsElement::updateHover(bool hovered, const QPointF& position)
{
    // While a button is down the mode and axis stay frozen. Otherwise a slide whose pointer
    // crosses the border zone would change into a turn halfway.
    if (!mSelected || isPressed())
        return;
    QPen wider = pen();
    wider.setWidthF(hovered ? 3.0 : 1.0);
    setPen(wider);
    if (!hovered) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QPolygonF outline = polygon();
    if (outline.size() < 2)
        return;
    // The mean of the corners is the centre, and the inner zone is the outline shrunk to 75
    // percent around it. For a square from 0 to 100 the centre is 50 and the zone runs from 12.5
    // to 87.5: (50,50) slides, (50,10) turns.
    QPointF centroid(0.0, 0.0);
    for (const QPointF& point : outline)
        centroid += point;
    centroid /= qreal(outline.size());
    QPolygonF inner;
    for (const QPointF& point : outline)
        inner << centroid + (point - centroid) * 0.75;
    if (inner.containsPoint(position, Qt::OddEvenFill)) {
        mTranslating = true;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    mTranslating = false;
    int nearest = 0;
    qreal nearestDistance = std::numeric_limits<qreal>::max();
    // Edge i runs from corner i - 1 to corner i. Adding the size before the modulo keeps the index
    // from going negative: with 4 corners, edge 0 joins corner 3 to corner 0.
    for (int i = 0; i < outline.size(); ++i) {
        const QPointF a = outline[(i + outline.size() - 1) % outline.size()];
        const QPointF b = outline[i];
        const QPointF edge = b - a;
        const qreal length = std::hypot(edge.x(), edge.y());
        const QPointF offset = position - a;
        // The cross product over the edge length is the distance to the endless line through the
        // edge. Two corners in one place have no such line, so the distance to the corner is
        // taken.
        const qreal distance = length > 0.0 ? std::fabs(edge.x() * offset.y() - edge.y() * offset.x()) / length
                                            : std::hypot(offset.x(), offset.y());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
    }
    // The two ends of the nearest edge are brought from the screen back onto the plane, which
    // gives the edge's direction in the world. Only this direction is kept; the turn itself goes
    // about the cut plane's position.
    if (PluginManager* app = application()) {
        const Vec4 plane = planeEquation();
        Vec3 first;
        Vec3 second;
        app->projectFromScreen(outline[(nearest + outline.size() - 1) % outline.size()], plane, first);
        app->projectFromScreen(outline[nearest], plane, second);
        const Vec3 axis = second - first;
        // An edge too short to give a direction leaves the former axis in place, so the axis stays
        // a unit vector.
        if (axis.Length() > Wm4::Math<float>::ZERO_TOLERANCE)
            mRotationAxis = normalised(axis);
    }
    setCursor(handleRotationCursor());
}

bool CutPlaneGraphicsElement::pickRay(const QPointF& position, Vec3& origin, Vec3& direction) const
{
    const PluginManager* app = application();
    kydGUIInterface* gui = app ? app->getGUI() : nullptr;
    const QGraphicsView* view = gui ? gui->get3DGraphicsView() : nullptr;
    const ox::oxCamera* eye = camera();
    // A view without size would lead to a division by zero below.
    if (!view || !eye || view->width() <= 0 || view->height() <= 0)
        return false;
    // Aims at the middle of the pixel and turns y upwards. In a view 100 pixels high, row 0 gives
    // 0.995 and row 99 gives 0.005. The item position is taken as a view pixel as it stands.
    const QPoint pixel = position.toPoint();
    const float x = (float(pixel.x()) + 0.5f) / float(view->width());
    const float y = (float(view->height() - pixel.y()) - 0.5f) / float(view->height());
    return eye->getPickRay(x, y, origin, direction);
}

void CutPlaneGraphicsElement::slidingNormals(const Mat3& orientation, const Vec3& normal, Vec3& u, Vec3& w) const
{
    // Column 1 serves as the helper unless it lies within about 18 degrees of the normal (cosine
    // over 0.95), where the cross product would be too short to trust. With an identity
    // orientation and normal (1,0,0), u becomes (0,0,-1) and w (0,-1,0), both at right angles to
    // the normal.
    Vec3 a = orientation.GetColumn(1);
    if (std::fabs(a.Dot(normal)) > 0.95f)
        a = orientation.GetColumn(2);
    u = normalised(a.Cross(normal));
    w = normalised(u.Cross(normal));
}

void CutPlaneGraphicsElement::beginDrag(const QPointF& position)
{
    mDragging = true;
    const CutPlaneObject* plane = object();
    if (!plane)
        return;
    // The pose before the drag is needed twice at the release: to take back the small moves of a
    // click, and as the "before" state of the command.
    mPressOrigin = plane->getPositionWorld();
    mPressRotation = plane->getOrientationWorld();
    Vec3 O;
    Vec3 D;
    if (!pickRay(position, O, D))
        return;
    const Vec3& T = mPressOrigin;
    if (mTranslating) {
        const Vec4 equation = planeEquation();
        const Vec3 n = normalised(Vec3(equation[0], equation[1], equation[2]));
        Vec3 u;
        Vec3 w;
        slidingNormals(plane->getOrientationLocal(), n, u, w);
        // Of the two planes the one the ray meets more squarely wins, because on a plane seen
        // edge-on a small mouse move would jump far. With |w.D| = 0.2 and |u.D| = 0.9 the second
        // is taken. Starting at -1 lets u win when w is not hit in front of the eye.
        float facing = -1.0f;
        float t = 0.0f;
        if (linePlaneHit(O, D, T, w, t) && t >= 0.0f) {
            mSlidingPlane = 0;
            // The hit is dropped onto the normal line through the origin, so that sideways motion
            // does not count. With T = 0 and n = (1,0,0), a hit at (3,5,2) gives (3,0,0).
            mReferencePoint = T + n * ((O + D * t - T).Dot(n));
            facing = std::fabs(w.Dot(D));
        }
        if (linePlaneHit(O, D, T, u, t) && t >= 0.0f && std::fabs(u.Dot(D)) > facing) {
            mSlidingPlane = 1;
            mReferencePoint = T + n * ((O + D * t - T).Dot(n));
        }
        return;
    }
    float t = 0.0f;
    // For a turn the reference is the point hit on the plane through the origin at right angles to
    // the axis; computeRotation measures its angle from there.
    if (linePlaneHit(O, D, T, mRotationAxis, t))
        mReferencePoint = O + D * t;
}

// Returns the step since the last call, not since the press, and moves the reference point on. A
// pointer that goes from 2 to 5 and then to 6 along the normal yields steps of 3 and 1. Calling it
// twice for one event would give zero the second time.
Vec3 CutPlaneGraphicsElement::computeTranslation(const QPointF& position)
{
    const CutPlaneObject* plane = object();
    Vec3 O;
    Vec3 D;
    if (!plane || !pickRay(position, O, D))
        return Vec3::ZERO;
    const Vec4 equation = planeEquation();
    const Vec3 n = normalised(Vec3(equation[0], equation[1], equation[2]));
    Vec3 u;
    Vec3 w;
    slidingNormals(plane->getOrientationWorld(), n, u, w);
    const Vec3& sliding = mSlidingPlane == 0 ? w : u;
    float t = 0.0f;
    if (!linePlaneHit(O, D, mPressOrigin, sliding, t))
        return Vec3::ZERO;
    const Vec3 hit = O + D * t;
    // The line stays anchored at the press origin while the plane itself moves, so the points
    // compared lie on one fixed line.
    const Vec3 q = mPressOrigin + n * ((hit - mPressOrigin).Dot(n));
    if (n.Dot(q - mReferencePoint) == 0.0f)
        return Vec3::ZERO;
    const Vec3 move = q - mReferencePoint;
    mReferencePoint = q;
    return move;
}

Mat3 CutPlaneGraphicsElement::computeRotation(const QPointF& position, bool free)
{
    const CutPlaneObject* plane = object();
    Vec3 O;
    Vec3 D;
    if (!plane || !pickRay(position, O, D))
        return Mat3::IDENTITY;
    const Vec3 T = plane->getPositionWorld();
    const Vec3& a = mRotationAxis;
    float t = 0.0f;
    if (!linePlaneHit(O, D, T, a, t))
        return Mat3::IDENTITY;
    const Vec3 x = O + D * t;
    // Both directions lie in the plane at right angles to the axis. atan2 of their sine and cosine
    // gives the signed angle from the reference to the pointer, from -180 to 180 degrees.
    const Vec3 e1 = normalised(x - T);
    const Vec3 e0 = normalised(mReferencePoint - T);
    float angle = std::atan2(a.Dot(e0.Cross(e1)), e0.Dot(e1));
    if (!free) {
        // Half steps of mouse turn count whole steps: every 7.5 degrees of
        // turn turns the plane by 15.
        const float halfSteps = std::trunc(angle / (kSnapStep * 0.5f));
        // Below 7.5 degrees the reference point stays, so slow motion adds up until a step is due.
        // A turn of 8 degrees gives 1 and turns by 15, one of 20 gives 2 and turns by 30.
        if (halfSteps == 0.0f)
            return Mat3::IDENTITY;
        angle = halfSteps * kSnapStep;
    }
    if (angle == 0.0f)
        return Mat3::IDENTITY;
    // The next turn is counted from the present pointer, also after a snapped step.
    mReferencePoint = x;
    Mat3 rotation;
    rotation.FromAxisAngle(a, angle);
    return rotation;
}

void CutPlaneGraphicsElement::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Stored for any button, since the release needs it to tell a click from a drag and
    // updateHover to hold still.
    mPressPosition = event->pos();
    event->ignore();
    if (mSelected && event->button() == Qt::LeftButton) {
        beginDrag(event->pos());
        setCursor(mTranslating ? QCursor(Qt::ClosedHandCursor) : handleRotationCursor());
        event->accept();
    }
    // passOn accepts the event. Qt then keeps this item as the mouse grabber, so the moves and the
    // release that follow arrive here as well and can be passed on.
    if (!event->isAccepted())
        passOn(event, QEvent::MouseButtonPress);
}

void CutPlaneGraphicsElement::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const CutPlaneObject* plane = object();
    if (!mSelected || !(event->buttons() & Qt::LeftButton) || !mDragging || !plane || !mManager) {
        passOn(event, QEvent::MouseMove);
        return;
    }
    if (mTranslating) {
        const Vec3 move = computeTranslation(event->pos());
        mManager->setCutPlaneOrigin(mCutPlaneId, plane->getPositionWorld() + move);
    } else {
        const Mat3 turn = computeRotation(event->pos(), event->modifiers() & Qt::AltModifier);
        // The turn stands on the left because its axis is in world coordinates. Alt gives the free
        // turn without steps.
        mManager->setCutPlaneOrientation(mCutPlaneId, turn * plane->getOrientationWorld());
    }
    event->accept();
}

void CutPlaneGraphicsElement::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Read before it is cleared: the rest of the method needs to know whether this press had begun
    // a drag.
    const bool dragged = mDragging;
    mDragging = false;
    event->ignore();
    mSlidingPlane = -1;
    setCursor(Qt::ArrowCursor);
    if (dragged && mController)
        if (CutPlaneGraphicsManager* graphics = mController->getCutPlaneGraphicsManager())
            graphics->hideGuideLines();
    PluginManager* app = application();
    const CutPlaneObject* plane = object();
    if ((event->pos() - mPressPosition).manhattanLength() <= QApplication::startDragDistance()) {
        // A click may still have moved the plane by a few pixels, and those moves were written at
        // once. The stored pose takes them back, so no command is needed.
        if (dragged && mManager) {
            mManager->setCutPlaneOrigin(mCutPlaneId, mPressOrigin);
            mManager->setCutPlaneOrientation(mCutPlaneId, mPressRotation);
        }
        if (event->button() == Qt::LeftButton && mManager) {
            // A click on the selected cut plane sets 0, which means none selected.
            mManager->setSelectedCutPlane(mManager->getSelectedId() == mCutPlaneId ? 0 : mCutPlaneId, true);
            event->accept();
        } else if (event->button() == Qt::RightButton && plane) {
            const std::unique_ptr<QMenu> menu(createCutPlaneContextMenu(app, mCutPlaneId, plane->getType(), true));
            // The menu's run may remove this handle with its plane: nothing
            // of it is used after exec.
            event->accept();
            // Done here as well because this branch returns before the common reset below.
            mPressPosition = QPointF(-1.0, -1.0);
            if (menu)
                menu->exec(QCursor::pos());
            return;
        }
    } else if (dragged && plane && app && mManager &&
               (plane->getPositionWorld() != mPressOrigin || plane->getOrientationWorld() != mPressRotation)) {
        // The plane already stands in its final pose. Storing both poses makes the whole drag one
        // step, however many moves it took.
        ox::oxGenericTransformation<float> before;
        before.SetRotate(mPressRotation);
        before.SetTranslate(mPressOrigin);
        ox::oxGenericTransformation<float> after;
        after.SetRotate(plane->getOrientationWorld());
        after.SetTranslate(plane->getPositionWorld());
        app->pushCommand(new TransformCutPlaneCommand(mManager, mCutPlaneId, before, after));
    }
    mPressPosition = QPointF(-1.0, -1.0);
    if (!event->isAccepted())
        passOn(event, QEvent::MouseButtonRelease);
}

void CutPlaneGraphicsElement::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        PluginManager* app = application();
        if (MainWidget* window = app ? app->getMainWidget() : nullptr)
            if (SceneGraphTreeWidget* tree = window->getSceneGraphTreeWidget())
                tree->scrollToCutPlane(mCutPlaneId);
        // Selects outright where a click toggles, since the first click of the pair may just have
        // deselected the plane.
        if (mManager)
            mManager->setSelectedCutPlane(mCutPlaneId, true);
    }
    passOn(event, QEvent::MouseButtonDblClick);
}

void CutPlaneGraphicsElement::passOn(QGraphicsSceneMouseEvent* event, QEvent::Type type)
{
    PluginManager* app = application();
    kydGUIInterface* gui = app ? app->getGUI() : nullptr;
    auto* view = gui ? qobject_cast<ox::ox3DView*>(gui->get3DView()) : nullptr;
    auto* target = view ? static_cast<QObject*>(view->getBackgroundEventHandler()) : nullptr;
    event->accept();
    if (!target)
        return;
    // The view's handler expects view pixels, so the scene position is mapped back. sendEvent
    // delivers before it returns, which is why the event can live on the stack.
    QMouseEvent forwarded(type, QPointF(view->mapFromScene(event->scenePos())), QPointF(event->screenPos()),
                          event->button(), event->buttons(), event->modifiers());
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(target, &forwarded);
}

} // namespace kyd
