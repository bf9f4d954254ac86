#pragma once

#include "kernel/navigation/KydCommonDevice.h"

#include <QtCore/QPoint>
#include <QtCore/QPointF>

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace kyd {

// Orbit input: a right drag turns (fractions of a full turn per view width),
// a middle or Alt+right drag pans, a right+middle drag and the wheel zoom.
// Turning and zooming fade out after the input stops; panning and keys stop
// at once. One finger turns, two fingers pan or pinch-zoom, each smoothed
// over the last 60 ms of motion; touch events are consumed. Installed as the
// event filter of the view's background handler.
class KYD_KERNEL_API KydArcballDevice : public KydCommonDevice {
    Q_OBJECT
public:
    KydArcballDevice(oxDMIApplication* application, QObject* parent);
    ~KydArcballDevice() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // A new input drops whatever inertia is still fading.
    void aggregateMoveDelta(const MoveDelta& delta) override;
    void setEnabled(bool enabled) override;
    const std::vector<MoveDelta>& beginGetDeltas(int elapsedMs) override;
    void endGetDeltas() override;

    float getDamping() const { return mDamping; }
    // Milliseconds of a steady clock; the system time base unless replaced.
    void setTimeBase(std::function<int64_t()> timeBase) { mTimeBase = std::move(timeBase); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void touchEvent(QTouchEvent* event) override;

private:
    template <class T>
    using History = std::deque<std::pair<int64_t, T>>;

    void oneFingerMove(const QPointF& motion, int64_t now);
    void twoFingerMove(const QPointF& first, const QPointF& second, const QPointF& lastFirst,
                       const QPointF& lastSecond, int64_t now);

    History<QPointF> mOneFingerHistory;
    History<double> mPinchHistory;
    History<double> mPanHistory;
    std::function<int64_t()> mTimeBase;
    QPoint mLastPosition;
    float mDamping = 1.0f;
    bool mInertia = true;
    bool mDeltasConsumed = true;
    // Set by a drag whose press the device did not see, until the next press.
    bool mIgnoreDrag = false;
};

} // namespace kyd
