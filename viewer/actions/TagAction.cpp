#include "viewer/actions/TagAction.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/tags/TagEditor.h"

#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

namespace kyd {

TagAction::TagAction(oxDMIApplication* application)
    : kydAction(QStringLiteral("TagAction"), QCoreApplication::translate("TagAction", "Tag")), mApplication(application)
{
    setStatusTip(QCoreApplication::translate("TagAction", "Edit tags for selected instances"));
    connect(this, &QAction::triggered, this, &TagAction::onTriggered);
}

void TagAction::onTriggered()
{
    // The editor lives where the window embeds it (the identity card); the
    // action finds it there and opens its name field for a new tag.
    QWidget* window = mApplication ? mApplication->getMainWindow() : nullptr;
    if (auto* main = qobject_cast<MainWidget*>(window); main && main->getIdCardTool()) {
        main->showIdCardTagInput();
        return;
    }
    TagEditor* editor = window ? window->findChild<TagEditor*>() : nullptr;
    if (!editor)
        return;
    QWidget* top = editor->window();
    top->show();
    top->raise();
    editor->show();
    editor->on_addTagButton_clicked();
}

} // namespace kyd
