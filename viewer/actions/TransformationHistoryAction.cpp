/*
 * Flips the visibility of the main window's transformation history widget on H. The state is read
 * from the widget at each trigger, so hiding it by other means does not put the action out of
 * step.
 */
#include "viewer/actions/TransformationHistoryAction.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/transformation/TransformationHistoryWidget.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtWidgets/QWidget>

#include <QtCore/QCoreApplication>

namespace kyd {

TransformationHistoryAction::TransformationHistoryAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("TransformationHistoryAction"),
                QCoreApplication::translate("TransformationHistoryAction", "Show/hide transformation history widget")),
      mApplication(application)
{
    setStatusTip(QCoreApplication::translate("TransformationHistoryAction", "Show/hide transformation history widget"));
    setShortcut(QKeySequence(Qt::Key_H));
    connect(this, &QAction::triggered, this, &TransformationHistoryAction::onTriggered);
}

void TransformationHistoryAction::onTriggered()
{
    // The cast yields null both for a missing GUI and for one that is not a MainWidget; either way
    // nothing happens.
    auto* window = dynamic_cast<MainWidget*>(mApplication ? mApplication->getGUI() : nullptr);
    QWidget* history = window ? window->getTransformationHistoryWidget() : nullptr;
    if (history)
        history->setVisible(!history->isVisible());
}

} // namespace kyd
