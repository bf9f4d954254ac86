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

class GuiFileActions : public WindowSystem, public ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startToSettings());
        controller = std::make_unique<ViewerApp>(&application());
        ASSERT_TRUE(application().createGui());
        workflow = std::make_unique<IllustrateWorkFlow>(controller.get());
        application().getMainWidget()->initializeMenus();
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
        application().editProject()->setModified(row.modified);
        prompts.asked.clear();
        BoxAnswerer answerer{QString::fromLatin1(row.answer)};
        kydAction* found = action(row.action);
        ASSERT_NE(found, nullptr);
        found->trigger();
        EXPECT_EQ(answerer.count(), row.questions);
        EXPECT_EQ(prompts.asked, *row.dialog ? QStringList{QString::fromLatin1(row.dialog)} : QStringList());
        EXPECT_EQ(application().editProject()->isModified(), row.stillModified);
    }
}

TEST_F(GuiFileActions, TheFileMenuListsThemAndItsOpenEntryOpensTheDialog)
{
    QStringList entries;
    test::answerPopupWith([&] { application().getMainWidget()->on_fileButton_clicked(); },
                          [&](QMenu& menu) -> QAction* {
                              QAction* open = nullptr;
                              for (QAction* entry : menu.actions()) {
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
    kydAction hide(QStringLiteral("QuickHideAction"), QStringLiteral("Hide"));
    ASSERT_TRUE(application().getActionManager()->addAction(&hide));
    application().editProject()->setModified(true);
    application().setApplicationStatus(AppStatus(AppStatusLoading, "loading"));
    for (const kydAction* file : workflow->getActions())
        EXPECT_FALSE(file->isEnabled()) << file->getActionStdName().toStdString();
    EXPECT_FALSE(hide.isEnabled());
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
    const bool hidden = panel->isHidden();
    action("PanelVisibilityAction")->trigger();
    EXPECT_EQ(panel->isHidden(), !hidden);
    action("PanelVisibilityAction")->trigger();
    EXPECT_EQ(panel->isHidden(), hidden);
}

} // namespace
} // namespace kyd::test
