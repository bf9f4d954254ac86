#include "viewer/actions/kydUndoAction.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QUndoStack>

namespace kyd {

kydUndoAction::kydUndoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydAction(QStringLiteral("Undo"), QCoreApplication::translate("", "Undo")),
      mStack(stack),
      mApplication(application)
{
    setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    QIcon icon;
    icon.addFile(QStringLiteral(":/menu/menu/undo.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/menu/menu/undo_hover.png"), QSize(), QIcon::Active, QIcon::Off);
    setIcon(icon);
    if (mStack)
        connect(mStack, &QUndoStack::indexChanged, this, &kydUndoAction::onIndexChanged);
    syncWithStack();
    connect(this, &QAction::triggered, this, &kydUndoAction::onTriggered);
}

void kydUndoAction::syncWithStack()
{
    setEnabled(mStack && mStack->canUndo());
}

void kydUndoAction::onIndexChanged(int)
{
    syncWithStack();
}

void kydUndoAction::onTriggered()
{
    // A step undone under a running load or save would edit what the work
    // is reading or writing.
    if (!isEnabled() || !mStack || (mApplication && !(mApplication->getApplicationStatus() == AppStatus())))
        return;
    if (mStack->canUndo())
        mStack->undo();
}

} // namespace kyd
