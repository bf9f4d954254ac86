#include "viewer/actions/kydRedoAction.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QUndoStack>

namespace kyd {

kydRedoAction::kydRedoAction(oxDMIApplication* application, QUndoStack* stack)
    : kydAction(QStringLiteral("Redo"), QCoreApplication::translate("", "Redo")),
      mStack(stack),
      mApplication(application)
{
    setToolTip(QCoreApplication::translate("kydRedoAction", "Redo"));
    setStatusTip(QCoreApplication::translate("kydRedoAction", "Redo"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/menu/menu/redo.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/menu/menu/redo_hover.png"), QSize(), QIcon::Active, QIcon::Off);
    setIcon(icon);
    if (mStack)
        connect(mStack, &QUndoStack::indexChanged, this, &kydRedoAction::onIndexChanged);
    syncWithStack();
    connect(this, &QAction::triggered, this, &kydRedoAction::onTriggered);
}

void kydRedoAction::syncWithStack()
{
    setEnabled(mStack && mStack->canRedo());
}

void kydRedoAction::onIndexChanged(int)
{
    syncWithStack();
}

void kydRedoAction::onTriggered()
{
    // A step redone under a running load or save would edit what the work
    // is reading or writing.
    if (!isEnabled() || !mStack || (mApplication && !(mApplication->getApplicationStatus() == AppStatus())))
        return;
    if (mStack->canRedo())
        mStack->redo();
}

} // namespace kyd
