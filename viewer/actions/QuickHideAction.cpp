/*
 * Hides instances by passing the base class's targets to the shared visibility step with the Hide
 * edit.
 */
#include "viewer/actions/QuickHideAction.h"

#include "viewer/actions/detail/kydVisibilityStep.h"

#include <QtCore/QCoreApplication>

namespace kyd {

// KeyDeleteAction finds this action by the name given here; renaming it would stop Delete from
// hiding.
QuickHideAction::QuickHideAction(ViewerApp* controller)
    : kydInstanceListAction(QStringLiteral("QuickHideAction"), QCoreApplication::translate("quickhideaction", "Hide"),
                            controller)
{
    setStatusTip(QCoreApplication::translate("QuickHideAction", "Quick hide selected objects"));
    connect(this, &QAction::triggered, this, &QuickHideAction::onTriggered);
}

void QuickHideAction::onTriggered()
{
    detail::pushVisibilityStep(mController, takeTargets(), detail::VisibilityEdit::Hide);
}

} // namespace kyd
