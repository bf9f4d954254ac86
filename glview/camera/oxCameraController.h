#pragma once

#include "glview/oxGlViewApi.h"

#include "glview/camera/oxCameraFrame.h"

#include "scenegraph/engine/oxCameraControllerInterface.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QPaintDevice;

namespace ox {

class oxCameraUpdater;

// Fly and arcball navigation of an engine's camera node. As an event filter it
// only records input; the engine's once-per-frame update turns the recorded
// state and the elapsed milliseconds into movement, applied through the camera
// updater. It also plays animated moves to a camera frame.
class OX_GLVIEW_API oxCameraController : public QObject, public oxCameraControllerInterface {
    Q_OBJECT
    Q_PROPERTY(ox::oxCameraFrame frame READ frame WRITE setFrame)
    Q_PROPERTY(bool headLocked READ isHeadLocked WRITE setHeadLocked)
    Q_PROPERTY(bool bodyLocked READ isBodyLocked WRITE setBodyLocked)
    Q_PROPERTY(MovementBehaviour movementBehaviour READ getMovementBehaviour WRITE setMovementBehaviour)
public:
    enum MovementBehaviour { Fly = 0, ArcBall = 1 };
    Q_ENUM(MovementBehaviour)

    // Milliseconds of a monotonic time base.
    using Clock = std::function<int64_t()>;

    // Speeds in scene units and radians per millisecond.
    oxCameraController(oxCameraUpdater* updater, const QPaintDevice* paintDevice, float translationSpeed,
                       float rotationSpeed, bool followCameraDirection, MovementBehaviour behaviour,
                       QObject* parent = nullptr);
    // No paint device, no updater, no speed: enough for the meta-object system only.
    explicit oxCameraController(QObject* parent = nullptr);
    ~oxCameraController() override;

    // The system's monotonic time base unless a test gives another.
    void setClock(Clock clock);

    void setCameraNode(oxCameraNode* node) override;
    void updateController(oxGenericRenderingContext* context) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void setEnabled(bool enabled);
    // The next arcball update first places the camera facing the centre.
    virtual void setArcballParameters(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& axis,
                                      float distance);
    const Wm4::Vector3<float>& getCOI() const;

    void setMovementBehaviour(MovementBehaviour behaviour);
    MovementBehaviour getMovementBehaviour() const;
    void followCameraDirection(bool follow);
    void useAllButtonsForArcball(bool all);
    void enableCameraRotationOnMouseLeftClickForFly(bool enable);
    void setRollEnabled(bool enabled);
    void setRoolEnable(bool enabled) { setRollEnabled(enabled); }
    void stopCurrentMove();

    bool isHeadLocked() const;
    bool isBodyLocked() const;

    // A negative duration is the distance over the translation speed.
    // lockHead also animates the orientation.
    void moveTo(const oxCameraFrame& target, int durationMs, bool lockHead);
    void interpolateTo(const oxCameraFrame& target, int durationMs) { moveTo(target, durationMs, true); }

    oxCameraFrame frame() const;
    void setFrame(const oxCameraFrame& frame);

public slots:
    void setHeadLocked(bool locked);
    void lockHead() { setHeadLocked(true); }
    void unlockHead() { setHeadLocked(false); }
    void setBodyLocked(bool locked);
    void lockBody() { setBodyLocked(true); }
    void unlockBody() { setBodyLocked(false); }

signals:
    void lockedMoveFinished();
    void moveToFinished();

protected:
    virtual void updateFly(long dt, float factor, Wm4::Vector3<float>& translation);
    virtual void updateArcBall(long dt, float factor, Wm4::Vector3<float>& translation);

private:
    struct State;

    void clearEvents();
    void rotate(float angle, const Wm4::Vector3<float>& axis);
    void forward(float step, bool follow, Wm4::Vector3<float>& translation);
    void strafe(float step, bool follow, Wm4::Vector3<float>& translation);
    void mouseRotate(int pixels, long dt, float factor, const Wm4::Vector3<float>& axis);
    float getMouseStep(int pixels) const;
    void resetRoll();
    void triggerOrStopUpdate();
    void applyLocation(const Wm4::Vector3<float>& position, bool local);
    void applyAxes(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                   const Wm4::Vector3<float>& right, bool local);

    std::unique_ptr<State> mState;
};

} // namespace ox
