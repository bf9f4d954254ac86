/*
 * Steps the gizmo's reference frame on by one per trigger, reading the current mode from the gizmo
 * manager, so this class keeps no count of its own.
 */
#include "viewer/actions/ToggleTransformationModeAction.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/tools/GizmoManager.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ToggleTransformationModeAction::ToggleTransformationModeAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("ToggleTransformationModeAction"),
                QCoreApplication::translate("ToggleTransformationModeAction", "Toggle transformation mode")),
      mApplication(application)
{
    setStatusTip(
        QCoreApplication::translate("ToggleTransformationModeAction", "Change to next transformation orientation"));
    setShortcut(QKeySequence(int(Qt::ALT) | int(Qt::Key_T)));
    connect(this, &QAction::triggered, this, &ToggleTransformationModeAction::onTriggered);
}

void ToggleTransformationModeAction::onTriggered()
{
    GizmoManager* gizmos = mApplication ? mApplication->getGizmoManager() : nullptr;
    if (!gizmos)
        return;
    // The remainder wraps the step: mode 1 gives 2, and mode 4 gives 5 % 5 = 0. This relies on the
    // modes being numbered 0 to 4.
    const int next = (int(gizmos->getCurrentFrameMode()) + 1) % 5;
    gizmos->setCurrentFrameMode(GizmoManager::tFrameMode(next));
}

} // namespace kyd
