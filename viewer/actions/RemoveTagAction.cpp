/*
 * Deletes a tag by pushing a RemoveTagCommand, leaving the change itself to the command. The name
 * set through setTagName stays after a trigger, so set it anew before deleting another tag.
 */
#include "viewer/actions/RemoveTagAction.h"

#include "viewer/commands/ViewContentCommands.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>

namespace kyd {

RemoveTagAction::RemoveTagAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("RemoveTagAction"), QCoreApplication::translate("RemoveTagAction", "Delete")),
      mApplication(application)
{
    setStatusTip(QCoreApplication::translate("TagAction", "Delete tag"));
    connect(this, &QAction::triggered, this, &RemoveTagAction::onTriggered);
}

void RemoveTagAction::onTriggered()
{
    if (mApplication)
        mApplication->pushCommand(new RemoveTagCommand(mApplication, mTag));
}

} // namespace kyd
