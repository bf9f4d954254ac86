#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include <QObject>

namespace ox {

class oxEngineInterface;
class oxGizmoController;

// Event filter for the object of the 3D view that receives its mouse
// events: left presses and releases and every move go to the gizmo
// controller, and those the gizmo takes (a left press on a handle, then the
// moves and the release of that drag) stop there, so that camera navigation
// never sees them. Other buttons, the wheel, keys and hover moves pass on.
// The owner deletes it before the engine and the controller. GUI thread only.
class OX_3DMANIPULATION_API oxGizmoEventsListener : public QObject {
    Q_OBJECT
public:
    // The engine gives the viewport size and the camera of presses.
    explicit oxGizmoEventsListener(oxEngineInterface* engine);
    ~oxGizmoEventsListener() override;

    void setController(oxGizmoController* controller) { mController = controller; }
    oxGizmoController* getController() const { return mController; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    oxGizmoController* mController = nullptr;
    oxEngineInterface* mEngine = nullptr;
};

} // namespace ox
