/*
 * Routes left presses, left releases and mouse moves from Qt to the gizmo controller and returns
 * the controller's answer, where true makes Qt stop the event. Without a controller, and for other
 * buttons or event types, it returns false and the event goes on to its usual receiver.
 */
#include "manipulation/events/oxGizmoEventsListener.h"

#include "manipulation/drag/oxGizmoController.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QMouseEvent>

namespace ox {

oxGizmoEventsListener::oxGizmoEventsListener(oxEngineInterface* engine) : QObject(nullptr), mEngine(engine)
{}

oxGizmoEventsListener::~oxGizmoEventsListener() = default;

bool oxGizmoEventsListener::eventFilter(QObject*, QEvent* event)
{
    if (!mController || !event)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Without an engine the controller gets a size of 0 by 0 and a null camera; without a
        // camera node only the camera is null.
        int width = 0, height = 0;
        const oxCamera* camera = nullptr;
        if (mEngine) {
            mEngine->getViewport(width, height);
            if (const oxCameraNode* node = mEngine->getCameraNode())
                camera = node->getCamera();
        }
        return mController->setMousePressed(camera, mouse->pos().x(), mouse->pos().y(), width, height);
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        return mController->setMouseReleased(mouse->pos().x(), mouse->pos().y());
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // There is no button test here, because Qt reports NoButton for a move.
        return mController->setMousePos(mouse->pos().x(), mouse->pos().y());
    }
    default: return false;
    }
}

} // namespace ox
