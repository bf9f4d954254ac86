#include "viewer/actions/TagAction.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>

namespace kyd {

TagAction::TagAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("TagAction"), QCoreApplication::translate("TagAction", "Tag")), mApplication(application)
{
    setStatusTip(QCoreApplication::translate("TagAction", "Edit tags for selected instances"));
    connect(this, &QAction::triggered, this, &TagAction::onTriggered);
}

void TagAction::onTriggered()
{
    // The identity card with its tag editor is not in the main window yet:
    // until it is, there is nothing to open.
    (void)mApplication;
}

} // namespace kyd
