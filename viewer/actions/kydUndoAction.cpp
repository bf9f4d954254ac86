/*
 * Configures the shared stack action to step back and binds its shortcut here; the base class does
 * the stepping and checks the application's status first.
 */
#include "viewer/actions/kydUndoAction.h"

#include "viewer/widgets/kydMenuIcon.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydUndoAction::kydUndoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydStackStepAction(QStringLiteral("Undo"), QCoreApplication::translate("", "Undo"),
                         menuIcon(QStringLiteral(":/menu/menu/undo.png"), QStringLiteral(":/menu/menu/undo_hover.png")),
                         application, stack, Way::Back)
{
    setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
}

} // namespace kyd
