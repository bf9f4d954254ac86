/*
 * Offers the switch of the transformation tool as an action with the shortcut T. A trigger asks
 * the controller for its manager at that moment and gives it the opposite of its present state, so
 * no copy of the mode is kept here that could fall behind.
 */
#include "viewer/actions/ActiveTransformationAction.h"

#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ActiveTransformationAction::ActiveTransformationAction(ViewerApp* controller)
    : kydAction(QStringLiteral("ActiveTransformationAction"),
                QCoreApplication::translate("ActiveTransformationAction", "Active transformation mode")),
      mController(controller)
{
    setStatusTip(
        QCoreApplication::translate("ActiveTransformationAction", "Activate/Deactivate \"Transformation\" mode"));
    setShortcut(QKeySequence(Qt::Key_T));
    connect(this, &QAction::triggered, this, &ActiveTransformationAction::onTriggered);
}

void ActiveTransformationAction::onTriggered()
{
    if (TransformationManager* manager = mController ? mController->getTransformationManager() : nullptr)
        manager->setActive(!manager->isActive());
}

} // namespace kyd
