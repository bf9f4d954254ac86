#pragma once

#include "kernel/navigation/KydCommonDevice.h"

#include <QtCore/QPoint>

namespace kyd {

// Walk-through input: while the right button is held, mouse motion gives
// look offsets in fractions of the view from the press point, and the
// cursor is put back there; the wheel picks a forward speed. Every event
// stays with the view. Disabling forgets speed, keys and button, so each
// right-button press starts at rest.
class KYD_KERNEL_API KydLaserSightDevice : public KydCommonDevice {
    Q_OBJECT
public:
    explicit KydLaserSightDevice(oxDMIApplication* application);
    ~KydLaserSightDevice() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void setEnabled(bool enabled) override;
    void clearDeltas() override;
    const std::vector<MoveDelta>& beginGetDeltas(int elapsedMs) override;
    // Nothing carries over to the next frame.
    void endGetDeltas() override;

    const QPoint& getPressPosition() const { return mPressPosition; }
    bool isRightButtonHeld() const { return mRightButtonHeld; }
    int getWheelNotches() const { return mWheelNotches; }
    float getWheelSpeed() const { return mWheelSpeed; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // One finger looks; a second finger walks forward while it rests.
    void touchEvent(QTouchEvent* event) override;

private:
    QPoint mPressPosition{-1, -1};
    bool mRightButtonHeld = false;
    int mWheelNotches = 0;
    float mWheelSpeed = 0.0f;
};

} // namespace kyd
