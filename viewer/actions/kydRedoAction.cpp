#include "viewer/actions/kydRedoAction.h"

#include <QtCore/QCoreApplication>

namespace kyd {

kydRedoAction::kydRedoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydStackStepAction(QStringLiteral("Redo"), QCoreApplication::translate("", "Redo"), QStringLiteral("redo"),
                         application, stack, Way::Forth)
{
    setToolTip(QCoreApplication::translate("kydRedoAction", "Redo"));
    setStatusTip(QCoreApplication::translate("kydRedoAction", "Redo"));
}

} // namespace kyd
