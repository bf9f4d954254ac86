#include "kernel/navigation/KydArcballDevice.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QWidget>

#include <cmath>

namespace kyd {

KydArcballDevice::KydArcballDevice(oxDMIApplication* application, QObject* parent)
    : KydCommonDevice(application, parent)
{
}

KydArcballDevice::~KydArcballDevice() = default;

bool KydArcballDevice::eventFilter(QObject* watched, QEvent* event)
{
    if (!mEnabled || !event)
        return false;
    KydCommonDevice::eventFilter(watched, event);
    dispatchPointerEvent(event);
    return false;
}

void KydArcballDevice::mousePressEvent(QMouseEvent* event)
{
    if (!mEnabled)
        return;
    mLastPosition = event->pos();
    mIgnoreDrag = false;
}

void KydArcballDevice::mouseMoveEvent(QMouseEvent* event)
{
    if (!mEnabled)
        return;
    const Qt::MouseButtons buttons = event->buttons();
    const bool exactlyAlt = event->modifiers() == Qt::AltModifier;
    const bool left = buttons & Qt::LeftButton;
    const bool rotate = (buttons & Qt::RightButton) && !exactlyAlt;
    const bool panOrZoom = (buttons & Qt::MiddleButton) || ((buttons & Qt::RightButton) && exactlyAlt);
    // A drag that began outside the view has no press to measure from.
    if ((!left && !rotate && !panOrZoom) || mIgnoreDrag) {
        mIgnoreDrag = true;
        return;
    }
    const QPoint d = event->pos() - mLastPosition;
    if (d.isNull())
        return;
    mLastPosition = event->pos();

    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* view = gui ? gui->get3DView() : nullptr;
    if (!view || view->width() <= 0 || view->height() <= 0)
        return;
    const float width = float(view->width());
    const float height = float(view->height());
    MoveDelta delta;
    if (panOrZoom && rotate) {
        delta[5] = -200.0f * float(d.y()) / height;
    } else if (panOrZoom) {
        delta[7] = float(d.x()) / width;
        delta[8] = float(d.y()) / height;
    } else if (rotate) {
        // Both over the width: a pixel turns as far across as it does down.
        delta[3] = float(d.x()) / width;
        delta[4] = float(d.y()) / width;
    } else {
        return;
    }
    aggregateMoveDelta(delta);
}

void KydArcballDevice::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (!mEnabled || steps == 0)
        return;
    MoveDelta delta;
    delta[5] = float(steps) * ((event->modifiers() & Qt::ControlModifier) ? 0.01f : 0.1f);
    aggregateMoveDelta(delta);
}

void KydArcballDevice::aggregateMoveDelta(const MoveDelta& delta)
{
    if (mDeltasConsumed) {
        mDeltasConsumed = false;
        clearDeltas();
    }
    KydCommonDevice::aggregateMoveDelta(delta);
}

void KydArcballDevice::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (!enabled) {
        clearDeltas();
        clearKeys();
    }
}

const std::vector<KydArcballDevice::MoveDelta>& KydArcballDevice::beginGetDeltas(int elapsedMs)
{
    if (mInertia && elapsedMs > 0)
        mDamping = std::pow(0.9f, float(elapsedMs) * 0.06f);
    return KydCommonDevice::beginGetDeltas(elapsedMs);
}

void KydArcballDevice::endGetDeltas()
{
    if (!mDeltasConsumed) {
        // The last input is applied once more at the next frame before it fades.
        mDeltasConsumed = true;
        return;
    }
    std::vector<MoveDelta>& deltas = editMoveDeltas();
    if (!mInertia) {
        deltas.clear();
        return;
    }
    for (auto it = deltas.begin(); it != deltas.end();) {
        MoveDelta& delta = *it;
        for (const int channel : {0, 1, 2, 7, 8})
            delta[channel] = 0.0f;
        for (const int channel : {3, 4, 5})
            delta[channel] *= mDamping;
        const bool faded = std::fabs(delta[3]) < 0.0001f && std::fabs(delta[4]) < 0.0001f &&
                           std::fabs(delta[5]) < 0.0001f;
        it = faded ? deltas.erase(it) : it + 1;
    }
}

} // namespace kyd
