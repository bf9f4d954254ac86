/*
 * Turns Ctrl+F into keyboard focus on the GUI's search box: the trigger walks from application to
 * GUI to box to line edit and quietly gives up when a link of that chain is null.
 */
#include "viewer/actions/SearchActivationAction.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtWidgets/QLineEdit>

#include <QtCore/QCoreApplication>

namespace kyd {

SearchActivationAction::SearchActivationAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("SearchActivationAction"),
                QCoreApplication::translate("SearchActivationAction", "Search")),
      mApplication(application)
{
    setStatusTip(QCoreApplication::translate("SearchActivationAction", "Search"));
    setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(this, &QAction::triggered, this, &SearchActivationAction::onTriggered);
}

void SearchActivationAction::onTriggered()
{
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    QWidget* box = gui ? gui->getSearchBox() : nullptr;
    if (!box)
        return;
    // The box may itself be the line edit or a container around one; in the second case a
    // QLineEdit found among its descendants is used.
    auto* field = qobject_cast<QLineEdit*>(box);
    if (!field)
        field = box->findChild<QLineEdit*>();
    if (!field)
        return;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

} // namespace kyd
