/*
 * Configures the shared stack action to step forward; enabling and stepping stay in the base
 * class.
 */
#include "viewer/actions/kydRedoAction.h"

#include "viewer/widgets/kydMenuIcon.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydRedoAction::kydRedoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydStackStepAction(QStringLiteral("Redo"), QCoreApplication::translate("", "Redo"),
                         menuIcon(QStringLiteral(":/menu/menu/redo.png"), QStringLiteral(":/menu/menu/redo_hover.png")),
                         application, stack, Way::Forth)
{
    // Looked up under the kydRedoAction context, unlike the action's text, which uses an empty
    // one.
    setToolTip(QCoreApplication::translate("kydRedoAction", "Redo"));
    setStatusTip(QCoreApplication::translate("kydRedoAction", "Redo"));
}

} // namespace kyd
