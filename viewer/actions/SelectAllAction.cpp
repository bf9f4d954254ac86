/*
 * Forwards the Ctrl+A trigger to the controller's selectAll(), which does the selecting; this
 * class holds just the pointer to it, and with a null controller triggering the action does
 * nothing.
 */
#include "viewer/actions/SelectAllAction.h"

#include "viewer/shell/ViewerApp.h"

#include <QtCore/QCoreApplication>

namespace kyd {

SelectAllAction::SelectAllAction(ViewerApp* controller)
    : kydAction(QStringLiteral("SelectAllAction"), QCoreApplication::translate("SelectAllAction", "Select all")),
      mController(controller)
{
    setStatusTip(QCoreApplication::translate("SelectAllAction", "Select all objects"));
    setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    connect(this, &QAction::triggered, this, &SelectAllAction::onTriggered);
}

void SelectAllAction::onTriggered()
{
    if (mController)
        mController->selectAll();
}

} // namespace kyd
