#include "viewer/actions/kydUndoAction.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydUndoAction::kydUndoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydStackStepAction(QStringLiteral("Undo"), QCoreApplication::translate("", "Undo"), QStringLiteral("undo"),
                         application, stack, Way::Back)
{
    setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
}

} // namespace kyd
