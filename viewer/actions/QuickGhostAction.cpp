/*
 * Ghosts instances through the shared visibility step: a trigger passes the base class's targets
 * on to pushVisibilityStep, which gets the controller as well.
 */
#include "viewer/actions/QuickGhostAction.h"

#include "viewer/actions/detail/kydVisibilityStep.h"

#include <QtCore/QCoreApplication>

namespace kyd {

QuickGhostAction::QuickGhostAction(ViewerApp* controller)
    : kydInstanceListAction(QStringLiteral("QuickGhostAction"),
                            QCoreApplication::translate("QuickGhostAction", "Ghost"), controller)
{
    setStatusTip(QCoreApplication::translate("QuickGhostAction", "Ghost selected objects"));
    setShortcut(QKeySequence(Qt::Key_G));
    connect(this, &QAction::triggered, this, &QuickGhostAction::onTriggered);
}

void QuickGhostAction::onTriggered()
{
    // Only the edit value differs from QuickHideAction's trigger, so both follow the same path.
    detail::pushVisibilityStep(mController, takeTargets(), detail::VisibilityEdit::Ghost);
}

} // namespace kyd
