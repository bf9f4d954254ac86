// The File menu's document actions on a viewer whose window is the real main
// window: each reaches the document controller's question and dialog, the
// menu lists them, and they wait while the application is busy.

#include "kydBoxAnswerer.h"
#include "kydGuiFixture.h"
#include "kydShellFixture.h"

#include "viewer/mainwindow/KydPanel.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/IllustrateWorkFlow.h"
#include "viewer/shell/ViewerApp.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/document/kydProject.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace kyd::test {
namespace {

// Records the file dialogs asked for and answers them as cancelled.
class RecordingPrompts : public KydUserPrompts {
public:
    QStringList getOpenFileNames(QWidget*, const QString& caption, const QString&, const QString&, bool) override
    {
        asked << caption;
        return {};
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        asked << caption;
        return {};
    }
    QStringList asked;
};

// Gives the save dialog its scripted names and the boxes their scripted
// answers (a closed box once the script ends), recording what was asked.
class NamingPrompts : public KydUserPrompts {
public:
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        // Counted before the script is consulted, so a call beyond the scripted names still shows
        // up in the count, answered with an empty name as if cancelled.
        ++dialogs;
        return names.isEmpty() ? QString() : names.takeFirst();
    }
    QMessageBox::StandardButton showMessage(const QString&, const QString& text, QMessageBox::StandardButtons, QWidget*,
                                            const QString&) override
    {
        questions << text;
        return answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
    }
    QStringList names;
    QList<QMessageBox::StandardButton> answers;
    QStringList questions;
    int dialogs = 0;
};

// Base classes are constructed in the order listed, so WindowSystem is ready before ShellTest. The
// tests share one application and one set of recording prompts, both built up in SetUp.
class GuiFileActions : public WindowSystem, public ShellTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp early and skips the test body, but TearDown still
        // runs; it must therefore cope with a workflow that was never made.
        ASSERT_TRUE(startToSettings());
        controller = std::make_unique<ViewerApp>(&application());
        ASSERT_TRUE(application().createGui());
        // The workflow takes the controller, so it comes after it, and the menus are set up only
        // once both exist.
        workflow = std::make_unique<IllustrateWorkFlow>(controller.get());
        application().getMainWidget()->initializeMenus();
        // The prompts are installed by address. TearDown takes them out again, which happens
        // before the fixture's members are destroyed.
        KydUserPrompts::Install(&prompts);
    }
    void TearDown() override
    {
        KydUserPrompts::Install(nullptr);
        workflow.reset();
    }
    kydAction* action(const char* name)
    {
        return application().getActionManager()->getActionByName(QString::fromLatin1(name));
    }

    RecordingPrompts prompts;
    // Declared before workflow so that, with members destroyed in reverse order, the controller
    // outlives the workflow that was given its pointer.
    std::unique_ptr<ViewerApp> controller;
    std::unique_ptr<IllustrateWorkFlow> workflow;
};

TEST_F(GuiFileActions, EachActionAsksWhatItsControllerSlotAsks)
{
    struct Row {
        const char* name;
        const char* action;
        bool modified;
        const char* answer; // to the save question; empty closes it
        int questions;
        const char* dialog; // the file dialog's title, empty when none opens
        bool stillModified;
    };
    // In "Open, DISCARD" the modified project raises one question, DISCARD lets the open dialog
    // appear, and the cancelled dialog leaves the project modified. "New, DISCARD" opens no dialog
    // and ends with an unmodified project.
    const Row rows[] = {
        {"Open, unmodified", "Open", false, "", 0, "Select a file to open", false},
        {"Open, DISCARD", "Open", true, "DISCARD", 1, "Select a file to open", true},
        {"Open, the question closed", "Open", true, "", 1, "", true},
        {"Import keeps the project and asks nothing", "Import", true, "", 0, "Select a file to import", true},
        {"New, DISCARD", "New", true, "DISCARD", 1, "", false},
        {"Save of a never saved project", "Save", true, "", 0, "Please select a file to save", true},
        {"Save as", "Save as", false, "", 0, "Please select a file to save", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one project and one prompts object, so both are put into a known state
        // before each trigger.
        application().editProject()->setModified(row.modified);
        prompts.asked.clear();
        // Made anew for each row and before the trigger, so its count covers this row only and it
        // is in place when the question opens.
        BoxAnswerer answerer{QString::fromLatin1(row.answer)};
        kydAction* found = action(row.action);
        ASSERT_NE(found, nullptr);
        found->trigger();
        EXPECT_EQ(answerer.count(), row.questions);
        // The first character of the title is tested: a terminating zero means an empty title, for
        // which no dialog at all may have been asked for.
        EXPECT_EQ(prompts.asked, *row.dialog ? QStringList{QString::fromLatin1(row.dialog)} : QStringList());
        EXPECT_EQ(application().editProject()->isModified(), row.stillModified);
    }
}

TEST_F(GuiFileActions, TheFileMenuListsThemAndItsOpenEntryOpensTheDialog)
{
    QStringList entries;
    // The first callback opens the menu; the second inspects it while it is open and returns the
    // entry to choose. The file dialog recorded in prompts.asked then proves that choosing "Open"
    // reaches the controller.
    test::answerPopupWith([&] { application().getMainWidget()->on_fileButton_clicked(); },
                          [&](QMenu& menu) -> QAction* {
                              QAction* open = nullptr;
                              for (QAction* entry : menu.actions()) {
                                  // Separators are actions too, with no text to compare, so they
                                  // are left out of the list.
                                  if (!entry->isSeparator())
                                      entries << entry->text();
                                  if (entry->text() == QLatin1String("Open"))
                                      open = entry;
                              }
                              return open;
                          });
    EXPECT_EQ(entries, (QStringList{"New", "Open", "Import", "Save", "Save as", "Export", "Quit"}));
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("Select a file to open")});
}

TEST_F(GuiFileActions, NothingActsWhileTheApplicationIsBusy)
{
    // An action the workflow does not own, to show that being busy disables registered actions
    // beyond the file actions. It lives on the stack, so it has to leave the manager before the
    // test ends.
    kydAction hide(QStringLiteral("QuickHideAction"), QStringLiteral("Hide"));
    ASSERT_TRUE(application().getActionManager()->addAction(&hide));
    application().editProject()->setModified(true);
    application().setApplicationStatus(AppStatus(AppStatusLoading, "loading"));
    for (const kydAction* file : workflow->getActions())
        EXPECT_FALSE(file->isEnabled()) << file->getActionStdName().toStdString();
    EXPECT_FALSE(hide.isEnabled());
    // A default AppStatus is the idle state, which must enable the actions again.
    application().setApplicationStatus(AppStatus());
    for (const kydAction* file : workflow->getActions())
        EXPECT_TRUE(file->isEnabled()) << file->getActionStdName().toStdString();
    EXPECT_TRUE(hide.isEnabled());
    application().getActionManager()->removeAction(&hide);
}

TEST_F(GuiFileActions, ThePanelActionTwiceLeavesThePanelAsItWas)
{
    const KydPanel* panel = application().getMainWidget()->getKydPanel();
    ASSERT_NE(panel, nullptr);
    // The starting state is read, not assumed, so the test holds whether the panel begins shown or
    // hidden.
    const bool hidden = panel->isHidden();
    action("PanelVisibilityAction")->trigger();
    EXPECT_EQ(panel->isHidden(), !hidden);
    action("PanelVisibilityAction")->trigger();
    EXPECT_EQ(panel->isHidden(), hidden);
}

} // namespace
} // namespace kyd::test

namespace kyd::test {
namespace {

// The dialog asks before it returns an existing name; a name the viewer
// completes with the project suffix was never asked about.
TEST_F(GuiFileActions, SaveAsReplacesAProjectUnderTheCompletedNameOnlyWhenTheUserSaysSo)
{
    struct Row {
        const char* name;
        QStringList typed; // relative to the folder
        QList<QMessageBox::StandardButton> answers;
        int questions;
        int dialogs;
        const char* written; // the name the save gets, empty when none
    };
    // Typing "old" is completed to "old.qor3d", which exists, so the user is asked. No brings the
    // dialog back, where "new" is free: one question and two dialogs. Typing "old.qor3d" in full
    // raises no question here, because a real dialog would have asked already.
    const Row rows[] = {
        {"yes replaces it", {"old"}, {QMessageBox::Yes}, 1, 1, "old.qor3d"},
        {"no asks for another name", {"old", "new"}, {QMessageBox::No}, 1, 2, "new.qor3d"},
        {"the box closed saves nothing", {"old"}, {}, 1, 1, ""},
        {"a free name asks nothing", {"new"}, {}, 0, 1, "new.qor3d"},
        {"a name typed whole was the dialog's to ask about", {"old.qor3d"}, {}, 0, 1, "old.qor3d"},
    };
    const QByteArray before("not touched");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row keeps a file saved by one row from making a name taken in
        // the next.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        {
            // The inner block closes the file, and so flushes it, before the save action can touch
            // it.
            QFile old(folder.filePath(QStringLiteral("old.qor3d")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(old.write(before), before.size());
        }
        NamingPrompts naming;
        for (const QString& typed : row.typed)
            naming.names << folder.filePath(typed);
        naming.answers = row.answers;
        // naming lives only for this row, so the fixture's prompts are put back right after the
        // trigger, before it is destroyed.
        KydUserPrompts::Install(&naming);
        kydAction* saveAs = action("Save as");
        ASSERT_NE(saveAs, nullptr);
        saveAs->trigger();
        KydUserPrompts::Install(&prompts);

        EXPECT_EQ(naming.questions.size(), row.questions);
        // front() needs a non-empty list, and several rows expect no question.
        if (!naming.questions.isEmpty()) {
            EXPECT_TRUE(naming.questions.front().contains(QLatin1String("old.qor3d")))
                << naming.questions.front().toStdString();
        }
        EXPECT_EQ(naming.dialogs, row.dialogs);
        // Whatever the save then does, the project the user kept stays.
        if (qstrcmp(row.written, "old.qor3d") != 0) {
            QFile old(folder.filePath(QStringLiteral("old.qor3d")));
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), before);
        }
    }
}

} // namespace
} // namespace kyd::test
