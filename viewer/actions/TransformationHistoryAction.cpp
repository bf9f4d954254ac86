#include "viewer/actions/TransformationHistoryAction.h"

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
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    auto* window = dynamic_cast<QWidget*>(gui);
    QWidget* history = window ? window->findChild<QWidget*>(QStringLiteral("TransformationHistoryWidget")) : nullptr;
    if (history)
        history->setVisible(!history->isVisible());
}

} // namespace kyd
