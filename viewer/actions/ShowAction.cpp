/*
 * Runs one visibility edit per trigger: takeTargets() supplies the instances and
 * pushVisibilityStep() receives them with the controller and the Show edit, so the handler builds
 * no command itself.
 */
#include "viewer/actions/ShowAction.h"

#include "viewer/actions/detail/kydVisibilityStep.h"

#include <QtCore/QCoreApplication>

namespace kyd {

ShowAction::ShowAction(ViewerApp* controller)
    : kydInstanceListAction(QStringLiteral("ShowAction"), QCoreApplication::translate("ShowAction", "Show"), controller)
{
    setStatusTip(QCoreApplication::translate("ShowAction", "Show selected objects"));
    connect(this, &QAction::triggered, this, &ShowAction::onTriggered);
}

void ShowAction::onTriggered()
{
    detail::pushVisibilityStep(mController, takeTargets(), detail::VisibilityEdit::Show);
}

} // namespace kyd
