#include "viewer/actions/ActiveTransformationAction.h"

#include "viewer/shell/ViewerApp.h"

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
    // The transformation tool manager is not part of the controller's tools
    // yet: until it is, the key does nothing.
    (void)mController;
}

} // namespace kyd
