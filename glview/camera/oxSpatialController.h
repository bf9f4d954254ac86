#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include "platform/wm4/Wm4Vector3.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QPaintDevice;

namespace ox {

class oxSpatial;

// Moves one scene node from keys and mouse: arrows and page keys translate it
// along its parent's axes, the left and right buttons dragged together turn
// it about its own Z axis. Input is recorded by the event filter and applied
// in the engine's once-per-frame update.
class OX_GLVIEW_API oxSpatialController : public QObject, public oxGenericControllerInterface {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>;

    // Speeds per second: units, and radians per mouse step.
    oxSpatialController(const QPaintDevice* paintDevice, float translationSpeed, float rotationSpeed,
                        QObject* parent = nullptr);
    // No paint device and no speed: such a controller must receive no drags.
    explicit oxSpatialController(QObject* parent = nullptr);
    ~oxSpatialController() override;

    // The system's monotonic time base unless a test gives another.
    void setClock(Clock clock);
    // Not referenced: the caller keeps the node alive while it is set.
    void setControlledSpatial(oxSpatial* spatial);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateController(oxGenericRenderingContext* context) override;
    void clearController() override {}

protected:
    void updateControlled(long dt, float factor, Wm4::Vector3<float>& translation);
    void rotate(float angle, const Wm4::Vector3<float>& axis);
    void mouseRotate(int pixels, long dt, float factor, const Wm4::Vector3<float>& axis);
    float getMouseStep(int pixels) const;
    void forward(float step, Wm4::Vector3<float>& translation);
    void strafe(float step, Wm4::Vector3<float>& translation);

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace ox
