/*
 * Turns the M key and the menu entry into a tool change on the application, or into nothing when
 * there is none.
 */
#include "viewer/actions/MaterialEditorAction.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>

namespace kyd {

MaterialEditorAction::MaterialEditorAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("MaterialEditorAction"),
                QCoreApplication::translate("MaterialEditorAction", "Material editor")),
      mApplication(application)
{
    setStatusTip(QCoreApplication::translate("ActiveTransformationAction", "Show/Hide material editor"));
    // A bare letter: a focused text field claims it first, so typing an m there does not switch
    // tools.
    setShortcut(QKeySequence(Qt::Key_M));
    connect(this, &QAction::triggered, this, &MaterialEditorAction::onTriggered);
}

void MaterialEditorAction::onTriggered()
{
    // 5 is the Materials tool of the illustrate tool bar.
    if (mApplication)
        mApplication->setActiveTool(5);
}

} // namespace kyd
