/*
 * Follows the same path as ShowAction, from takeTargets() into pushVisibilityStep(), but passes
 * the Unghost edit, so the two handlers differ in that value alone.
 */
#include "viewer/actions/UnghostAction.h"

#include "viewer/actions/detail/kydVisibilityStep.h"

#include <QtCore/QCoreApplication>

namespace kyd {

UnghostAction::UnghostAction(ViewerApp* controller)
    : kydInstanceListAction(QStringLiteral("UnghostAction"), QCoreApplication::translate("UnghostAction", "Unghost"),
                            controller)
{
    setStatusTip(QCoreApplication::translate("UnghostAction", "Unghost selected objects"));
    connect(this, &QAction::triggered, this, &UnghostAction::onTriggered);
}

void UnghostAction::onTriggered()
{
    detail::pushVisibilityStep(mController, takeTargets(), detail::VisibilityEdit::Unghost);
}

} // namespace kyd
