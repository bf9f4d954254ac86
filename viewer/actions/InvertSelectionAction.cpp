#include "viewer/actions/InvertSelectionAction.h"

#include "viewer/shell/ViewerApp.h"

#include <QtCore/QCoreApplication>

namespace kyd {

// The controller is kept as a bare pointer and must outlive the action.
InvertSelectionAction::InvertSelectionAction(ViewerApp* controller)
    : kydAction(QStringLiteral("InvertSelectionAction"),
                QCoreApplication::translate("InvertSelectionAction", "Invert selection")),
      mController(controller)
{
    setStatusTip(QCoreApplication::translate("InvertSelectionAction", "Invert current selection"));
    setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    connect(this, &QAction::triggered, this, &InvertSelectionAction::onTriggered);
}

void InvertSelectionAction::onTriggered()
{
    if (mController)
        mController->onInvertSelection();
}

} // namespace kyd
