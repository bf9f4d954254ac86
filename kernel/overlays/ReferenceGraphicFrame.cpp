/*
 * Draws the three world axes in a corner of the 3D view and a dot at the centre of interest. The
 * constructor creates the items, then registers the object with the engine, whose calls to
 * updateController place them. Each update builds a temporary camera from the engine camera's axes
 * and the navigation camera's frustum, projects the axes through it and shifts the result into the
 * corner. The dot is projected separately, without that camera or shift.
 */
#include "kernel/overlays/ReferenceGraphicFrame.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/camera/oxGenericCameraController.h"
#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtGui/QFont>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>
#include <QtWidgets/QGraphicsView>

namespace kyd {

namespace {

using Vec3 = Wm4::Vector3<float>;

// The same colours as the orientation cube's faces across each axis.
const QColor kAxisColours[3] = {QColor(217, 50, 80), QColor(64, 179, 64), QColor(45, 35, 220)};
const char* const kAxisNames[3] = {"X", "Y", "Z"};

// Axis length on screen, and the origin's distance from the left and bottom edges.
constexpr float kAxisPixels = 32.0f;
constexpr qreal kMargin = 64.0;

// Null when any link from application to engine is absent, so construction and destruction both
// work without an engine.
ox::oxEngineInterface* engineOf(const oxDMIApplication* application)
{
    oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    return renderer ? renderer->getEngine() : nullptr;
}

} // namespace

ReferenceGraphicFrame::ReferenceGraphicFrame(QGraphicsScene* scene, oxDMIApplication* application)
    : mApplication(application), mMarker(new QGraphicsEllipseItem(0.0, 0.0, 7.0, 7.0))
{
    QPen pen;
    pen.setWidthF(1.8);
    QFont font(QStringLiteral("Euclid Flex B"));
    font.setItalic(false);
    for (int axis = 0; axis < 3; ++axis) {
        mLines[axis] = new QGraphicsLineItem;
        mLabels[axis] = new QGraphicsTextItem;
        if (scene) {
            scene->addItem(mLines[axis]);
            scene->addItem(mLabels[axis]);
        }
        pen.setColor(kAxisColours[axis]);
        mLines[axis]->setPen(pen);
        mLabels[axis]->setDefaultTextColor(kAxisColours[axis]);
        mLabels[axis]->setFont(font);
        // Above the lines, which keep the default Z value of 0, so an axis does not strike through
        // a letter.
        mLabels[axis]->setZValue(1.0);
        mLabels[axis]->setPlainText(QString::fromLatin1(kAxisNames[axis]));
    }
    mMarker->setPen(QPen(QColor(235, 235, 235)));
    mMarker->setBrush(QBrush(QColor(18, 38, 170), Qt::SolidPattern));
    // Stays hidden until an update finds a centre of interest to show.
    mMarker->hide();
    mMarker->setPos(0.0, 0.0);
    // The dot goes into the scene of the 3D view itself, which need not be the scene passed in.
    // Without such a view it belongs to no scene and is still deleted by the destructor.
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    if (QGraphicsView* view = gui ? qobject_cast<QGraphicsView*>(gui->get3DView()) : nullptr)
        if (view->scene())
            view->scene()->addItem(mMarker);

    setPriority(42);
    // Registered last, when the lines, labels and marker that an update touches all exist.
    if (ox::oxEngineInterface* engine = engineOf(mApplication))
        engine->installController(this);
}

ReferenceGraphicFrame::~ReferenceGraphicFrame()
{
    // Deleting a graphics item also takes it out of its scene, so no removeItem call is needed.
    delete mMarker;
    if (ox::oxEngineInterface* engine = engineOf(mApplication))
        engine->removeController(this);
    for (int axis = 0; axis < 3; ++axis) {
        delete mLines[axis];
        delete mLabels[axis];
    }
}

void ReferenceGraphicFrame::updateController(ox::oxGenericRenderingContext*)
{
    ox::oxEngineInterface* engine = engineOf(mApplication);
    const ox::oxCameraNode* node = engine ? engine->getCameraNode() : nullptr;
    KydNavigationManager* navigation = mApplication->getNavigationManager();
    const ox::oxGenericCameraController* controller = navigation ? navigation->getCameraController() : nullptr;
    const ox::oxCameraNode* navigated = controller ? controller->getCameraNode() : nullptr;
    kydGUIInterface* gui = mApplication->getGUI();
    const QWidget* view = gui ? gui->get3DView() : nullptr;
    // Leaves lines, labels and dot as the previous update placed them. A view of zero height has
    // no pixel scale to compute the axis length from.
    if (!node || !navigated || !navigated->getCamera() || !view || view->height() <= 0)
        return;

    const Vec3 d = node->getLocalDVector();
    const Vec3 u = node->getLocalUVector();
    const Vec3 r = node->getLocalRVector();
    // A camera at the origin turned like the view's: the trihedron shows
    // only how the world is turned, never where the camera is.
    const ox::oxCamera& source = *navigated->getCamera();
    ox::oxCamera camera;
    camera.SetLocation(Vec3::ZERO);
    camera.SetAxes(d, u, r);
    camera.SetFrustum(source.GetRMin(), source.GetRMax(), source.GetUMin(), source.GetUMax(), source.GetDMin(),
                      source.GetDMax());
    camera.setPerspective(source.isPerspective());
    // Comes after location, axes, frustum and projection type are set, since the projections below
    // use this camera.
    camera.updateMatrices();

    // The point straight ahead at the near distance, so the trihedron starts on the near plane
    // whatever the view direction.
    const Vec3 origin = d * source.GetDMin();
    const float length = ox::oxGizmoNode::ComputeGizmoScale(&camera, origin, kAxisPixels, view->height());
    QPointF projectedOrigin;
    (void)mApplication->projectToScreen(&camera, origin, projectedOrigin);
    const QRect rect = view->rect();
    // Moves the projected origin to the corner. In a view 600 high, bottom() is 599, so the target
    // is (64, 535); an origin projected to (400, 300) gives a shift of (-336, 235). The axis ends
    // get the same shift, which keeps lengths and angles.
    const QPointF shift = QPointF(rect.left() + kMargin, rect.bottom() - kMargin) - projectedOrigin;
    const QPointF o = projectedOrigin + shift;
    for (int axis = 0; axis < 3; ++axis) {
        // The world axis in the camera's frame: the same end for an orthonormal frame.
        const Vec3 v = axis == 0 ? r : axis == 1 ? u : d;
        // For X, v is r, and its products with r, u and d are 1, 0 and 0, so the end lies at
        // origin + (length, 0, 0). The camera's turn then shows through the projection alone.
        const Vec3 end = origin + Vec3(v.Dot(r), v.Dot(u), v.Dot(d)) * length;
        QPointF projectedEnd;
        (void)mApplication->projectToScreen(&camera, end, projectedEnd);
        const QPointF e = projectedEnd + shift;
        mLines[axis]->setLine(QLineF(o, e));
        // The label sits 55 % of the drawn length beyond the end: an axis from (64, 535) to (96,
        // 535) has its label centred at x = 113.6. An axis seen end-on has almost no drawn length,
        // and its label falls on the origin.
        const QPointF labelCentre = e + 0.55 * (e - o);
        mLabels[axis]->setPos(labelCentre - mLabels[axis]->boundingRect().center());
    }

    QPointF centre;
    // The point is projected only while the navigation shows it; a failed projection hides the dot
    // instead of leaving it at an old place.
    if (navigation->isTargetCOIVisible() && mApplication->projectToScreen(navigation->getTargetCoi(), centre)) {
        // setPos places the item's local origin, so half of the 7 x 7 ellipse is taken off: a
        // centre of (100, 50) gives (96.5, 46.5).
        mMarker->setPos(centre - mMarker->rect().center());
        mMarker->show();
    } else {
        mMarker->hide();
    }
}

} // namespace kyd
