#pragma once

#include "kernel/kydKernelApi.h"

#include "glview/camera/oxGenericCameraController.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>

class QGraphicsEllipseItem;
class QGraphicsRectItem;
class QWidget;

namespace kyd {

class oxDMIApplication;

// Walk-through: the look offsets turn the camera towards the point they aim
// at, keeping the horizon level with the model's up axis, and the keyboard
// channels move it along its own axes. While enabled the cursor is hidden
// application-wide and a red dot marks the centre of the view, so enabling
// and disabling must alternate. GUI thread only.
class KYD_KERNEL_API KydLaserSightMode : public QObject, public ox::oxGenericCameraController::CameraMode {
    Q_OBJECT
public:
    using MoveDelta = ox::oxGenericCameraController::MoveDelta;

    KydLaserSightMode(oxDMIApplication* application, const QWidget* widget);
    ~KydLaserSightMode() override;

    // Walk-through has no moves of its own.
    bool updateMovements(int) override { return false; }
    void moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                     const Wm4::Vector3<float>&, int) override
    {
    }
    void moveToFrame(const Wm4::Vector3<float>&, const Wm4::Vector3<float>&, int) override {}
    void setEnabled(bool enabled) override;
    void setCameraNode(ox::oxCameraNode* node) override { mCameraNode = node; }
    // True when the delta asked for a look or a move; false while disabled or
    // without a node.
    bool setDeltaInputs(const MoveDelta& delta) override;

    virtual void moveToCenterOfInterest(const Wm4::Vector3<float>&, int, bool) {}
    virtual bool hasMoved() const { return mMoved; }
    virtual void setHasMoved(bool moved) { mMoved = moved; }
    void setTargetCOI(const Wm4::Vector3<float>&, float) {}

    bool isEnabled() const { return mEnabled; }
    void setLaserSightScreenPosition(const QPointF& position);
    const QPointF& getLaserSightScreenPosition() const { return mScreenPosition; }
    const QGraphicsEllipseItem* getLaserSightDot() const { return mDot; }
    const QGraphicsRectItem* getSpeedBar() const { return mSpeedBar; }

protected:
    // Negative values draw a black bar downwards (at most 20 px), others a
    // white one upwards (at most 80 px).
    void setSpeedFactor(float value);

private:
    // The offset is in fractions of the view from its centre, y down.
    void rotate(const QPointF& offset, const Wm4::Vector3<float>& right, const Wm4::Vector3<float>& up,
                const Wm4::Vector3<float>& direction, bool update);
    QWidget* view() const;

    bool mEnabled = false;
    oxDMIApplication* mApplication;
    ox::oxCameraNode* mCameraNode = nullptr;
    const QWidget* mWidget;
    QPointF mScreenPosition;
    bool mMoved = false;
    QGraphicsEllipseItem* mDot;
    // Deleted by the view's scene with its other items, by the mode only when no scene took it.
    QGraphicsRectItem* mSpeedBar;
};

} // namespace kyd
