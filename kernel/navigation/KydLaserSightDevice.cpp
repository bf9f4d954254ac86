/*
 * Steers a walk-through: mouse motion with the right button held turns the view, the wheel sets a
 * forward or backward speed, one finger turns and a second adds forward motion. Turns are stored
 * as deltas at once, while the wheel speed is kept as state and becomes a forward delta in
 * beginGetDeltas, on frames with the right button held. endGetDeltas empties the list, so nothing
 * fades out afterwards. Disabling runs clearDeltas, which also resets wheel, button and keys.
 */
#include "kernel/navigation/KydLaserSightDevice.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsView>

#include <cmath>
#include <cstdlib>

namespace kyd {

KydLaserSightDevice::KydLaserSightDevice(oxDMIApplication* application) : KydCommonDevice(application, nullptr) {}

KydLaserSightDevice::~KydLaserSightDevice() = default;

bool KydLaserSightDevice::eventFilter(QObject* watched, QEvent* event)
{
    if (!event)
        return false;
    KydCommonDevice::eventFilter(watched, event);
    dispatchPointerEvent(event);
    // The view still handles every event: walk-through only watches them.
    return false;
}

void KydLaserSightDevice::mousePressEvent(QMouseEvent* event)
{
    if (mEnabled && (event->buttons() & Qt::RightButton)) {
        mRightButtonHeld = true;
        mPressPosition = event->globalPos();
    }
}

void KydLaserSightDevice::mouseReleaseEvent(QMouseEvent* event)
{
    // buttons() holds what is still down, so releasing another button does not stop the walk.
    if (mEnabled && !(event->buttons() & Qt::RightButton))
        mRightButtonHeld = false;
}

void KydLaserSightDevice::mouseMoveEvent(QMouseEvent* event)
{
    if (!mEnabled)
        return;
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    const QGraphicsView* view = gui ? gui->get3DGraphicsView() : nullptr;
    // The offset is measured over size - 1 pixels: a view narrower or lower
    // than 2 pixels has no room to aim in.
    if (!view || view->width() < 2 || view->height() < 2)
        return;
    const QPoint global = event->globalPos();
    // A fraction of the view: 80 pixels in a view 801 wide gives 0.1.
    const float vx = float(global.x() - mPressPosition.x()) / float(view->width() - 1);
    const float vy = float(global.y() - mPressPosition.y()) / float(view->height() - 1);
    // Moving the cursor back below can raise a move event of its own; its offset is zero and it
    // ends here.
    if (vx == 0.0f && vy == 0.0f)
        return;
    if (!(event->buttons() & Qt::LeftButton) && (event->buttons() & Qt::RightButton)) {
        MoveDelta delta;
        delta[3] = vx;
        delta[4] = vy;
        aggregateMoveDelta(delta);
    }
    // Back to the press point, so the next offset is measured from it again and the cursor never wanders.
    if (mPressPosition.x() >= 1 && mPressPosition.y() >= 1)
        QCursor::setPos(mPressPosition);
    else
        mPressPosition = global;
}

void KydLaserSightDevice::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (!mEnabled || steps == 0)
        return;
    // Notches add up over time: three forward and one back leave 2. Integer division drops turns
    // smaller than 120.
    mWheelNotches += steps / 120;
    if (mWheelNotches == 0) {
        mWheelSpeed = 0.0f;
        return;
    }
    // Logarithmic: the first notch walks, the next ones soon cross a large model.
    const float magnitude = 150.0f * std::log(1.085f * float(std::abs(mWheelNotches))) / std::log(1.085f);
    // One notch gives 150, two about 1424; the sign of the count picks forward or backward. Zero
    // was handled above, as its logarithm is undefined.
    mWheelSpeed = mWheelNotches > 0 ? magnitude : -magnitude;
}

void KydLaserSightDevice::touchEvent(QTouchEvent* event)
{
    if (!mEnabled)
        return;
    switch (event->type()) {
    case QEvent::TouchBegin:
        event->accept();
        beginTouchGesture();
        break;
    case QEvent::TouchUpdate: {
        const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
        MoveDelta delta;
        // Qt lists the primary touch point first.
        if (!points.isEmpty()) {
            const QPointF d = points.first().normalizedPos() - points.first().lastNormalizedPos();
            if (!d.isNull()) {
                delta[3] = float(d.x());
                delta[4] = float(d.y());
                mTouchMoved = true;
            }
        }
        if (points.size() == 2) {
            const KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
            // Two fingers walk forward at the navigation speed while the primary finger still
            // turns; the base class scales this channel by the frame time.
            delta[0] += navigation ? navigation->getTranslationSpeed() : 0.0f;
            mTouchMoved = true;
        }
        aggregateMoveDelta(delta);
        break;
    }
    case QEvent::TouchEnd:
        endTouchGesture();
        break;
    default:
        break;
    }
}

void KydLaserSightDevice::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (!enabled)
        clearDeltas();
}

void KydLaserSightDevice::clearDeltas()
{
    KydCommonDevice::clearDeltas();
    mWheelNotches = 0;
    mWheelSpeed = 0.0f;
    mRightButtonHeld = false;
    clearKeys();
}

const std::vector<KydLaserSightDevice::MoveDelta>& KydLaserSightDevice::beginGetDeltas(int elapsedMs)
{
    KydCommonDevice::beginGetDeltas(elapsedMs);
    if (mRightButtonHeld) {
        MoveDelta forward;
        // At 150 per second, a 20 ms frame and a units factor of 1, this adds 3.
        forward[0] = mWheelSpeed * (mApplication ? mApplication->getAppUnitsFactor() : 1.0f) * float(elapsedMs) /
                     1000.0f;
        // Added after the scaling: the wheel speed is already in display units per second.
        aggregateMoveDelta(forward);
    }
    return getMoveDeltas();
}

void KydLaserSightDevice::endGetDeltas()
{
    // The qualified call is needed: this class's clearDeltas would also drop the wheel speed, the
    // button state and the held keys after each frame and so stop the walk.
    KydCommonDevice::clearDeltas();
}

} // namespace kyd
