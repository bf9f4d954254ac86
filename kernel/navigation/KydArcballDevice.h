#pragma once

#include "kernel/navigation/KydCommonDevice.h"

#include <QtCore/QPoint>

namespace kyd {

// Orbit input: a right drag turns (fractions of a full turn per view width),
// a middle or Alt+right drag pans, a right+middle drag and the wheel zoom.
// Turning and zooming fade out after the input stops; panning and keys stop
// at once. Installed as the event filter of the view's background handler.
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPoint mLastPosition;
    float mDamping = 1.0f;
    bool mInertia = true;
    bool mDeltasConsumed = true;
    // Set by a drag whose press the device did not see, until the next press.
    bool mIgnoreDrag = false;
};

} // namespace kyd
