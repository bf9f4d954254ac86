/*
 * Turns look and move deltas into camera changes and draws a red dot and a speed bar in the scene
 * of the 3D view. Input arrives through setDeltaInputs, which updates the bar, lets rotate turn
 * the camera node and then shifts the node along the axes read at the start. setEnabled gates this
 * path and shows or hides both marks together with the cursor.
 */
#include "kernel/navigation/KydLaserSightMode.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"

#include "platform/wm4/Wm4Quaternion.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"

#include <QtGui/QBrush>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <algorithm>

using Wm4::Vector3;

namespace kyd {

namespace {

using Controller = ox::oxGenericCameraController;

QGraphicsScene* sceneOf(QWidget* view)
{
    auto* graphicsView = qobject_cast<QGraphicsView*>(view);
    return graphicsView ? graphicsView->scene() : nullptr;
}

} // namespace

KydLaserSightMode::KydLaserSightMode(oxDMIApplication* application, const QWidget* widget)
    : mApplication(application), mWidget(widget), mDot(new QGraphicsEllipseItem(0.0, 0.0, 6.0, 6.0)),
      mSpeedBar(new QGraphicsRectItem)
{
    mDot->setPen(Qt::NoPen);
    mDot->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    mDot->hide();
    mSpeedBar->hide();
    // Without a graphics view no scene takes the items, and the destructor then deletes both.
    if (QGraphicsScene* scene = sceneOf(view())) {
        scene->addItem(mDot);
        scene->addItem(mSpeedBar);
    }
    setSpeedFactor(0.0f);
}

// Both items are used here, so a scene that took them must still exist. Deleting the dot also
// takes it out of its scene.
KydLaserSightMode::~KydLaserSightMode()
{
    if (!mSpeedBar->scene())
        delete mSpeedBar;
    delete mDot;
}

// Asks the application again on each call; the result is null when the application, its GUI or the
// view is absent.
QWidget* KydLaserSightMode::view() const
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    return gui ? gui->get3DView() : nullptr;
}

void KydLaserSightMode::setEnabled(bool enabled)
{
    // Qt stacks override cursors, so a repeated enable would push a second blank one that a single
    // disable could not remove.
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    mDot->setVisible(enabled);
    mSpeedBar->setVisible(enabled);
    QWidget* widget = view();
    if (enabled) {
        if (widget) {
            const QRect area = widget->rect();
            // QRect::right() is left + width - 1 and the division is on integers: an 800 x 600
            // view gives (399, 299).
            setLaserSightScreenPosition(
                QPointF((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
            widget->setCursor(Qt::BlankCursor);
        }
        QApplication::setOverrideCursor(Qt::BlankCursor);
        setSpeedFactor(0.0f);
        return;
    }
    if (widget)
        widget->setCursor(Qt::ArrowCursor);
    QApplication::restoreOverrideCursor();
}

void KydLaserSightMode::setLaserSightScreenPosition(const QPointF& position)
{
    mScreenPosition = position;
    // The item's origin is the corner of its 6 x 6 box, so a dot meant for (399, 299) is placed at
    // (396, 296).
    mDot->setPos(position - mDot->rect().center());
}

bool KydLaserSightMode::setDeltaInputs(const MoveDelta& delta)
{
    if (!mEnabled || !mCameraNode)
        return false;
    const Vector3<float> p = mCameraNode->getLocalTranslate();
    const Vector3<float> d = mCameraNode->getLocalDVector();
    const Vector3<float> r = mCameraNode->getLocalRVector();
    const Vector3<float> u = mCameraNode->getLocalUVector();
    // Comes before the motion tests, so a delta without look or step still refreshes the bar.
    setSpeedFactor(delta[5]);
    bool result = false;
    if (delta[3] != 0.0f || delta[4] != 0.0f) {
        rotate(QPointF(delta[3], delta[4]), r, u, d, false);
        result = true;
    }
    if (delta[0] != 0.0f || delta[1] != 0.0f || delta[2] != 0.0f) {
        // The axes read before the turn: a look and a step in one frame go where the camera faced.
        Controller::setCameraLocation(mCameraNode, p + d * delta[0] + r * delta[1] + u * delta[2], false, true);
        result = true;
    }
    return result;
}

void KydLaserSightMode::rotate(const QPointF& offset, const Vector3<float>& right, const Vector3<float>&,
                               const Vector3<float>& direction, bool update)
{
    const ox::oxCamera* camera = mCameraNode ? mCameraNode->getCamera() : nullptr;
    if (!mEnabled || !camera)
        return;
    // The offset's y runs down and the ray's runs up: (0.1, 0.2) aims at (0.6, 0.3) of the view.
    Vector3<float> origin, dir;
    // Outside the view there is nothing to aim at; an orthographic ray is the view direction and turns nothing.
    if (!camera->getPickRay(0.5f + float(offset.x()), 0.5f - float(offset.y()), origin, dir))
        return;
    const Vector3<float>& d = direction;
    // Below about 0.08 degrees the directions count as equal and the camera keeps its axes.
    if (1.0f - d.Dot(dir) <= 1e-6f)
        return;
    // With h halfway between the unit vectors d and dir, d.h is the cosine of half the angle and d
    // x h is the axis times its sine. That is the quaternion of the full turn, obtained without
    // trigonometry.
    Vector3<float> h = d + dir;
    h.Normalize();
    const Vector3<float> axis = d.Cross(h);
    const Wm4::Quaternion<float> q(d.Dot(h), axis.X(), axis.Y(), axis.Z());
    const oxDMManager* model = mApplication ? mApplication->getDMManager() : nullptr;
    const Vector3<float> worldUp = model ? model->getReferenceAxe() : Vector3<float>::UNIT_Z;

    const Vector3<float> r1 = q.Rotate(right);
    // Removing the part along the up axis takes out the roll the turn may bring. Up and right are
    // then rebuilt from dir, since r2 need not be perpendicular to it.
    Vector3<float> r2 = r1 - worldUp * r1.Dot(worldUp);
    r2.Normalize();
    Vector3<float> newUp = r2.Cross(dir);
    newUp.Normalize();
    Vector3<float> newRight = dir.Cross(newUp);
    newRight.Normalize();
    Controller::setCameraAxes(mCameraNode, dir, newUp, newRight, false, update);
    if (KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr)
        navigation->followCamera(dir, newUp, newRight);
}

void KydLaserSightMode::setSpeedFactor(float value)
{
    mSpeedBar->setPen(Qt::NoPen);
    float height;
    if (value < 0.0f) {
        mSpeedBar->setBrush(QBrush(Qt::black, Qt::SolidPattern));
        // A value of -50 gives 10 px, and the 20 px limit is reached at -100; on the other side 50
        // gives 40 px and 100 the full 80.
        height = std::min(-0.2f * value, 20.0f);
    } else {
        mSpeedBar->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // A negative height grows the bar upwards from its corner.
        height = std::max(-0.8f * value, -80.0f);
    }
    mSpeedBar->setRect(0.0, 0.0, 1.0, height);
    // The corner is recomputed from the view's current size, so after a resize the bar moves at
    // the next call.
    if (const QWidget* widget = view())
        mSpeedBar->setPos(widget->width() - 20, widget->height() - 57);
}

} // namespace kyd
