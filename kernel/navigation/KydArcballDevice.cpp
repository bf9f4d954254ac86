/*
 * Turns mouse, wheel and touch events into move deltas, and makes turning and zooming fade out
 * once input stops. Qt events enter through eventFilter, which lets the base class track keys and
 * then dispatches to the handlers here; these sum their motion through aggregateMoveDelta. A frame
 * calls beginGetDeltas before it uses the list and endGetDeltas afterwards, which ages it.
 * mDeltasConsumed links the two sides: a finished frame sets it, and the next input clears it
 * together with the fading remains.
 */
#include "kernel/navigation/KydArcballDevice.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include "system/oxSystemUtils.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QWidget>

#include <cmath>

namespace kyd {

KydArcballDevice::KydArcballDevice(oxDMIApplication* application, QObject* parent)
    : KydCommonDevice(application, parent), mTimeBase(&ox::oxSystemUtils::GetTimeBaseMs)
{
}

KydArcballDevice::~KydArcballDevice() = default;

bool KydArcballDevice::eventFilter(QObject* watched, QEvent* event)
{
    if (!mEnabled || !event)
        return false;
    KydCommonDevice::eventFilter(watched, event);
    dispatchPointerEvent(event);
    const QEvent::Type type = event->type();
    // The view must not turn the fingers into mouse clicks as well.
    return type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd;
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
    // Equality, not a bit test: Alt together with Ctrl or Shift still rotates on a right drag
    // instead of panning.
    const bool exactlyAlt = event->modifiers() == Qt::AltModifier;
    const bool left = buttons & Qt::LeftButton;
    const bool rotate = (buttons & Qt::RightButton) && !exactlyAlt;
    const bool panOrZoom = (buttons & Qt::MiddleButton) || ((buttons & Qt::RightButton) && exactlyAlt);
    // A drag that began outside the view has no press to measure from.
    if ((!left && !rotate && !panOrZoom) || mIgnoreDrag) {
        // Moves without a button land here too, so mousePressEvent has to clear the flag before a
        // drag counts.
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
        // Middle and right together zoom by height: 50 pixels down in a view 500 high gives -20,
        // which moves the camera away.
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
    // A usual notch of 120 gives 12, or 1.2 with Ctrl for fine steps.
    delta[5] = float(steps) * ((event->modifiers() & Qt::ControlModifier) ? 0.01f : 0.1f);
    aggregateMoveDelta(delta);
}

namespace {

// Only the motion of the last 60 ms counts: a finger that stopped adds nothing.
template <class History>
void forgetOlderThan60Ms(History& history, int64_t now)
{
    // Entries are in time order, so the loop can stop at the first recent one; a sample exactly 60
    // ms old stays.
    while (!history.empty() && now - history.front().first > 60)
        history.pop_front();
}

template <class T, class History>
T meanOf(const History& history)
{
    T sum{};
    for (const auto& entry : history)
        sum += entry.second;
    return history.empty() ? T{} : sum / double(history.size());
}

} // namespace

void KydArcballDevice::touchEvent(QTouchEvent* event)
{
    if (!mEnabled)
        return;
    // Qt sends the updates and the end of a touch sequence only to a receiver that accepted its
    // begin.
    event->accept();
    switch (event->type()) {
    case QEvent::TouchBegin:
        beginTouchGesture();
        break;
    case QEvent::TouchUpdate: {
        const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
        if (points.size() == 1)
            oneFingerMove(points[0].normalizedPos() - points[0].lastNormalizedPos(), mTimeBase());
        else if (points.size() == 2)
            twoFingerMove(points[0].normalizedPos(), points[1].normalizedPos(), points[0].lastNormalizedPos(),
                          points[1].lastNormalizedPos(), mTimeBase());
        break;
    }
    case QEvent::TouchEnd:
        endTouchGesture();
        break;
    default:
        break;
    }
}

void KydArcballDevice::oneFingerMove(const QPointF& motion, int64_t now)
{
    forgetOlderThan60Ms(mOneFingerHistory, now);
    // Added before averaging, so the mean covers at least this sample; opposite motions can still
    // cancel to null, and then nothing is sent.
    mOneFingerHistory.emplace_back(now, motion);
    const QPointF mean = meanOf<QPointF>(mOneFingerHistory);
    if (mean.isNull())
        return;
    MoveDelta delta;
    delta[3] = float(mean.x());
    delta[4] = float(mean.y());
    aggregateMoveDelta(delta);
    mTouchMoved = true;
}

void KydArcballDevice::twoFingerMove(const QPointF& first, const QPointF& second, const QPointF& lastFirst,
                                     const QPointF& lastSecond, int64_t now)
{
    forgetOlderThan60Ms(mPinchHistory, now);
    forgetOlderThan60Ms(mPanHistory, now);
    // Positive when the fingers spread. If their distance along x grows from 0.1 to 0.2 with y
    // unchanged, pinch is 0.1, and a mean of 0.1 becomes a zoom delta of 50.
    const double pinch = (second - first).manhattanLength() - (lastSecond - lastFirst).manhattanLength();
    mPinchHistory.emplace_back(now, pinch);
    const QPointF midpointMotion = (first + second) / 2.0 - (lastFirst + lastSecond) / 2.0;
    // Only the size of the motion is averaged, to choose between pan and pinch; the pan applied
    // below is the latest midpoint motion itself.
    mPanHistory.emplace_back(now, midpointMotion.manhattanLength());
    const double pinchMean = meanOf<double>(mPinchHistory);
    const double panMean = meanOf<double>(mPanHistory);
    MoveDelta delta;
    // Whichever gesture dominates wins, so a pan does not zoom by jitter.
    if (panMean > 0.001 && panMean > std::fabs(pinchMean)) {
        delta[7] = float(midpointMotion.x());
        delta[8] = float(midpointMotion.y());
    } else if (std::fabs(pinchMean) > 0.001 && std::fabs(pinchMean) >= panMean) {
        delta[5] = float(pinchMean * 500.0);
    }
    mTouchMoved = true;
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
    // Scaling the exponent by elapsed time makes the fade independent of the frame rate: 16 ms
    // gives about 0.904 and 100 ms about 0.531. A zero or negative time keeps the previous factor.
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
        // Pan stops at once, and the key channels start again from zero because held keys add
        // their share on the timer ticks.
        for (const int channel : {0, 1, 2, 7, 8})
            delta[channel] = 0.0f;
        for (const int channel : {3, 4, 5})
            delta[channel] *= mDamping;
        // Without this cut-off the damped values would linger and keep the camera creeping by
        // invisible amounts.
        const bool faded = std::fabs(delta[3]) < 0.0001f && std::fabs(delta[4]) < 0.0001f &&
                           std::fabs(delta[5]) < 0.0001f;
        it = faded ? deltas.erase(it) : it + 1;
    }
}

} // namespace kyd
