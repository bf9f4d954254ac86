// The Help menu's actions, the about box, the shortcut list and the settings
// panels of the main window, with a stand-in for the desktop that records
// what the viewer asks it to open.

#include "kydGuiFixture.h"
#include "kydViewerLook.h"

#include "viewer/actions/HelpActions.h"
#include "viewer/actions/kydRedoAction.h"
#include "viewer/actions/kydUndoAction.h"
#include "viewer/mainwindow/MainWidget.h"
#include "viewer/shell/AboutWidget.h"
#include "viewer/shell/KydControlCenterWorkflow.h"
#include "viewer/shell/KydDesktop.h"
#include "viewer/shell/KydViewerFolders.h"
#include "viewer/widgets/ShortcutWidget.h"

#include "controlcenter/column/KydControlCenter.h"
#include "controlcenter/panels/KydSettingsPanel.h"
#include "controlcenter/panels/SettingsDialog.h"
#include "kernel/application/kydActionManager.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QUndoStack>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace kyd::test {
namespace {

// The main window is the application's GUI, as in the viewer.
class WindowApplication : public RecordingApplication {
public:
    // Not owned. It is null until the fixture sets it, so getGUI and getMainWindow return null
    // while the MainWidget constructor runs.
    MainWidget* window = nullptr;
    kydGUIInterface* getGUI() const override { return window; }
    QWidget* getMainWindow() override { return window; }
};

// Builds a real main window on a recording application, with the Help actions registered and the
// desktop replaced by an opener that only records. The setup is in the constructor, where gtest's
// ASSERT macros cannot be used because they return, hence the EXPECTs.
class GuiHelp : public ::testing::Test {
protected:
    GuiHelp()
    {
        ensureWindowSystem();
        // The opener keeps a pointer to this fixture, so the destructor must clear it.
        // mDesktopOpens is read at each call, which lets a test switch to a failing desktop at any
        // point; the address is recorded even when the opener reports failure.
        KydDesktop::SetOpener([this](const QUrl& url) {
            mOpened.push_back(url);
            return mDesktopOpens;
        });
        mWindow = std::make_unique<MainWidget>(nullptr, &mApplication);
        mApplication.window = mWindow.get();
        mWindow->setupGui();
        // The actions are registered before initializeMenus, so the menus can find them. Moving
        // the unique_ptr into mActions does not move the action itself, so the pointer given to
        // the manager stays valid.
        for (std::unique_ptr<kydAction>& action : CreateHelpActions(&mApplication)) {
            EXPECT_TRUE(mApplication.getActionManager()->addAction(action.get()));
            mActions.push_back(std::move(action));
        }
        mWindow->initializeMenus();
        mWindow->resize(900, 700);
        // Away from the screen's origin local and global coordinates differ, so the centring test
        // would notice a position computed without mapToGlobal.
        mWindow->move(37, 21);
        mWindow->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
    }
    // The order matters: the opener loses its pointer to the fixture first, then the actions leave
    // the manager, then the window goes. The actions themselves die later with mActions, so they
    // outlive the window whose menus show them.
    ~GuiHelp() override
    {
        KydDesktop::SetOpener({});
        for (auto& action : mActions)
            mApplication.getActionManager()->removeAction(action.get());
        mWindow.reset();
    }
    kydAction* action(const char* name) { return mApplication.getActionManager()->getActionByName(name); }
    // Runs trigger while a timer looks at the modal dialog once it shows,
    // then closes it.
    void whileModal(QDialog* dialog, const std::function<void()>& trigger, const std::function<void()>& look)
    {
        // trigger does not return while the modal dialog is open, so the looking has to happen
        // from a timer that fires inside the dialog's own event loop.
        bool seen = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (seen || !dialog->isVisible())
                return;
            // Set before look runs, because look may process events and let the timer fire again;
            // without this the callback would enter itself.
            seen = true;
            look();
            // Rejecting ends the dialog's event loop, which lets trigger return.
            dialog->reject();
        });
        timer.start();
        trigger();
        timer.stop();
        EXPECT_TRUE(seen) << "the dialog showed";
    }

    // Declared first and so destroyed last: the window and the actions are given its address.
    WindowApplication mApplication;
    std::unique_ptr<MainWidget> mWindow;
    std::vector<std::unique_ptr<kydAction>> mActions;
    std::vector<QUrl> mOpened;
    bool mDesktopOpens = true;
};

TEST_F(GuiHelp, PagesAndTheManualReachTheDesktopAndFailuresShowTheirToast)
{
    QSignalSpy toasts(mWindow.get(), &MainWidget::toastRequested);
    mApplication.getGlobalSettings().setValue("Pages/makerHost", "www.example.test");
    mApplication.getGlobalSettings().setValue("Pages/communityHost", "forum.example.test");
    const QString manual = KydViewerFolders::GetDataFolder() + "documentation/3DTrelk Qor User Manual.pdf";
    // The first three addresses combine a host from the settings above with a fixed path and
    // query; the manual is a local file address. Support and Tutorials use makerHost, Community
    // uses communityHost.
    const struct {
        const char* action;
        QString url;
    } rows[] = {
        {"Support", "https://www.example.test/3d-trelk-support/"
                    "?utm_source=IHM&utm_medium=hyperlien&utm_campaign=support&utm_content=751"},
        {"Community", "https://forum.example.test/r/3DTrelkQor/"
                      "?utm_source=IHM&utm_medium=hyperlien&utm_campaign=community&utm_content=17107"},
        {"Tutorials", "https://www.example.test/3d-trelk-qor-tutorials/"
                      "?utm_source=IHM&utm_medium=hyperlien&utm_campaign=tutorials&utm_content=58609"},
        {"User manual", QUrl::fromLocalFile(manual).toString()},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so exactly one address per trigger can be checked and index 0
        // belongs to this row.
        mOpened.clear();
        action(row.action)->trigger();
        ASSERT_EQ(mOpened.size(), 1u) << "case " << row.action;
        EXPECT_EQ(mOpened[0].toString(), row.url) << "case " << row.action;
    }
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_TRUE(QFile::exists(manual)) << "written at build time";

    // From here the opener reports failure, and each failed opening must raise one toast. A
    // toast's first argument is its text, the second an integer checked as 2500.
    mDesktopOpens = false;
    action("Support")->trigger();
    action("User manual")->trigger();
    ASSERT_EQ(toasts.count(), 2);
    EXPECT_EQ(toasts[0][0].toString(), "Unable to open the page " + rows[0].url);
    EXPECT_EQ(toasts[0][1].toInt(), 2500);
    EXPECT_EQ(toasts[1][0].toString(), "Error: failed to open the documentation (missing PDF viewer software?)");

    mOpened.clear();
    mApplication.getGlobalSettings().remove("Pages/makerHost");
    mDesktopOpens = true;
    action("Tutorials")->trigger();
    EXPECT_TRUE(mOpened.empty()) << "no host configured: nothing is opened";
    ASSERT_EQ(toasts.count(), 3);
    EXPECT_TRUE(toasts[2][0].toString().startsWith("Unable to open the page https:///3d-trelk-qor-tutorials/"));
}

TEST_F(GuiHelp, F1OpensTheManualFromAnyFocusedWidget)
{
    // The window owns the line edit, so it needs no delete.
    auto* edit = new QLineEdit(mWindow.get());
    edit->show();
    edit->setFocus();
    // Qt matches window shortcuts only in the active window, so the window is activated before the
    // key is sent. The key goes to the line edit, not to the window, to show that a focused child
    // does not swallow F1.
    QApplication::setActiveWindow(mWindow.get());
    QTest::keyClick(edit, Qt::Key_F1);
    ASSERT_EQ(mOpened.size(), 1u);
    EXPECT_TRUE(mOpened[0].toLocalFile().endsWith("/documentation/3DTrelk Qor User Manual.pdf"));
}

TEST_F(GuiHelp, TheAboutBoxShowsVersionAndPlatformAndKeepsItsLinksSafe)
{
    AboutWidget* about = mWindow->getAboutWidget();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->findChild<QLabel*>("applicationVersion")->text(), oxDMIApplication::GetKernelVersion());
    EXPECT_EQ(about->findChild<QLabel*>("platform")->text(), "64-bit");
    EXPECT_EQ(about->size(), QSize(720, 360));
    // The box has no parent widget, although the window hands it out.
    EXPECT_EQ(about->parent(), nullptr);

    QSignalSpy toasts(mWindow.get(), &MainWidget::toastRequested);
    about->show();
    // The opener records the address and then reports failure, so one click checks the toast as
    // well as the file that was asked for.
    mDesktopOpens = false;
    QTest::mouseClick(about->findChild<QPushButton*>("librariesButton"), Qt::LeftButton);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][1].toInt(), 2500);
    EXPECT_TRUE(about->isVisible()) << "the box stays";
    ASSERT_EQ(mOpened.size(), 1u);
    EXPECT_EQ(mOpened[0].toLocalFile(),
              KydViewerFolders::GetDataFolder() + "documentation/3DTrelk Qor Third Party Software Licenses.pdf");
    EXPECT_TRUE(QFile::exists(mOpened[0].toLocalFile())) << "written at build time";
    about->hide();

    QTemporaryDir folder;
    const QString fifo = folder.filePath("pipe");
    // A FIFO exists and has a name like a file, but reading it can block until something writes to
    // it, so the log button must not pass it on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString file = folder.filePath("log.txt");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    QFile::link(fifo, folder.filePath("link-to-pipe"));
    // Only the regular file may reach the desktop. The link row shows that the target's type
    // decides, not the link itself.
    const struct {
        const char* name;
        QString setting;
        bool opens;
    } rows[] = {
        {"a regular file", file, true},         {"a folder", folder.path(), false},
        {"a FIFO", fifo, false},                {"a link to a FIFO", folder.filePath("link-to-pipe"), false},
        {"a missing file", folder.filePath("none"), false}, {"empty", QString(), false},
    };
    for (const auto& row : rows) {
        mOpened.clear();
        // The same box serves all rows, so the button has to read the setting at the click.
        // mDesktopOpens is still false here, which does not matter because the opener records
        // before it answers.
        mApplication.getSettings().setValue("Logging/logFile", row.setting);
        QTest::mouseClick(about->findChild<QPushButton*>("displayLogButton"), Qt::LeftButton);
        EXPECT_EQ(mOpened.size(), row.opens ? 1u : 0u) << "case " << row.name;
        if (row.opens && !mOpened.empty()) {
            EXPECT_EQ(mOpened[0].toLocalFile(), row.setting) << "case " << row.name;
        }
    }
}

TEST_F(GuiHelp, AboutAndTheShortcutListOpenCentredOnTheWindowAndNotTwice)
{
    // In global coordinates, since a top-level dialog's pos() is global too.
    const QPoint centre = mWindow->mapToGlobal(mWindow->rect().center());
    for (const char* name : {"About", "Shortcut"}) {
        // The two boxes have different types, so both are cast to QDialog to give the conditional
        // one type.
        QDialog* dialog = std::string(name) == "About" ? static_cast<QDialog*>(mWindow->getAboutWidget())
                                                       : static_cast<QDialog*>(mWindow->getShortcutWidget());
        int nested = 0;
        whileModal(
            dialog, [&] { action(name)->trigger(); },
            [&] {
                // The dialog's centre must lie on the window's centre: a box of 720 by 360 starts
                // 360 to the left of it and 180 above. Halves are integer divisions.
                EXPECT_EQ(dialog->pos(), QPoint(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2))
                    << name;
                const QPoint before = dialog->pos();
                action(name)->trigger(); // visible: returns at once, does not move it
                // Reached only if the second trigger returned while the dialog was open; a nested
                // modal run would have held it there.
                ++nested;
                EXPECT_EQ(dialog->pos(), before) << name;
            });
        EXPECT_EQ(nested, 1) << name;
        EXPECT_FALSE(dialog->isVisible()) << name;
    }
}

TEST_F(GuiHelp, TheShortcutListFollowsTheRegisteredActionsOnceWithEveryKeyShownWhole)
{
    // The typefaces and sizes the user sees the keys in.
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    // These actions live on the stack and are taken out of the manager at the end of the test,
    // before they are destroyed.
    kydAction open(QStringLiteral("Open"), QStringLiteral("Open"));
    open.setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    open.setStatusTip(QStringLiteral("Open files"));
    // It gets no shortcut, so its expected row has an empty key column: " | Ghost the selection".
    kydAction quickGhost(QStringLiteral("QuickGhostAction"), QStringLiteral("Ghost"));
    quickGhost.setStatusTip(QStringLiteral("Ghost the selection"));
    // Undo has no status tip; redo has two keys, as the main window gives them.
    QUndoStack stack;
    kydUndoAction undo(&mApplication, &stack);
    kydRedoAction redo(&mApplication, &stack);
    redo.setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    ASSERT_TRUE(mApplication.getActionManager()->addAction(&open));
    ASSERT_TRUE(mApplication.getActionManager()->addAction(&quickGhost));
    ASSERT_TRUE(mApplication.getActionManager()->addAction(&undo));
    ASSERT_TRUE(mApplication.getActionManager()->addAction(&redo));

    ShortcutWidget* list = mWindow->getShortcutWidget();
    // Turns the list into comparable text: a row that is itself a QLabel is a section heading and
    // gets "# ", any other row holds a key label and a description label. It asks for the rows at
    // each call, so it also serves after the second show.
    const auto rows = [list] {
        QStringList lines;
        for (QWidget* row : list->getRows()) {
            if (auto* title = qobject_cast<QLabel*>(row))
                lines << "# " + title->text();
            else
                lines << row->findChild<QLabel*>("shortcut")->text() + " | " +
                             row->findChild<QLabel*>("description")->text();
        }
        return lines;
    };
    list->show();
    // Registered actions appear among fixed lines. F1 comes from the fixture's Help actions, Undo
    // falls back to its text for want of a status tip, and Redo's two keys share one row. A
    // section without rows, such as Authoring, keeps its heading.
    const QStringList expected = {
        "# General",
        "Ctrl+O | Open files",
        "F1 | Open user manual",
        "Ctrl+Z | Undo",
        "Ctrl+Y, Ctrl+Shift+Z | Redo",
        "# Selection",
        "Ctrl | Maintain pressed while selecting objects to add them to the current selection",
        "Tab | Show only selected objects if pressed",
        "Delete | Hide selected objects",
        " | Ghost the selection",
        "# Rendering",
        "R | Switch between wireframe and shaded rendering",
        "B | Toggle backface culling",
        "# Authoring",
        "# Search",
        "Up | Select search result up",
        "Down | Select search result down",
        "Ctrl+A | Select all results",
    };
    EXPECT_EQ(rows(), expected);
    // -1 means that no key has been measured yet; each later key is compared with the width of the
    // one before it.
    int column = -1;
    for (QWidget* row : list->getRows()) {
        const QLabel* key = row->findChild<QLabel*>("shortcut");
        // Headings have no child named "shortcut" and are skipped.
        if (!key)
            continue;
        // A QLabel clips text wider than its contents, so the text's width in the label's own font
        // has to fit.
        EXPECT_LE(key->fontMetrics().horizontalAdvance(key->text()), key->contentsRect().width())
            << key->text().toStdString() << " is cut";
        EXPECT_TRUE(column == -1 || key->width() == column) << "one column for all keys";
        column = key->width();
    }
    list->hide();
    list->show();
    EXPECT_EQ(rows(), expected) << "a second show adds nothing";
    list->hide();
    for (kydAction* action : std::initializer_list<kydAction*>{&open, &quickGhost, &undo, &redo})
        mApplication.getActionManager()->removeAction(action);
}

TEST_F(GuiHelp, TheWorkflowListsTheFourPanelsInBothPlacesOnceEitherShowsUntilItGoes)
{
    KydControlCenter* centre = mWindow->getKydControlCenter();
    auto* dialog = qobject_cast<SettingsDialog*>(mWindow->getSettingsDialog());
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(dialog, nullptr);
    const auto names = [](const std::vector<KydSettingsPanel*>& panels) {
        QStringList list;
        for (const KydSettingsPanel* panel : panels)
            list << panel->getPanelName();
        return list;
    };
    const QStringList expected = {"GENERAL", "IMPORT", "EXPORT", "PRIVACY"};
    // The column first: the dialog then shows pages that were in before its
    // showing, and sizes and places itself as it did when every start made
    // them. Shown first, it must end where that showing ended.
    const struct {
        const char* name;
        std::function<void()> show;
        std::function<void()> hide;
    } rows[] = {
        {"the column", [&] { centre->show(); }, [&] { centre->hide(); }},
        {"the dialog", [&] { dialog->show(); }, [&] { dialog->hide(); }},
    };
    // Null until the first row stores the geometry of a dialog whose pages were there before it
    // was shown; the second row is compared with it.
    QRect dialogWithPagesBefore;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new workflow for each row, so both places start without panels and only this row's
        // show can bring them.
        auto workflow = std::make_unique<KydControlCenterWorkflow>(&mApplication);
        // Every new widget is polished at the next turn of the loop, shown or not.
        QCoreApplication::processEvents();
        EXPECT_TRUE(centre->getPanels().empty()) << "no panel before either place shows";
        EXPECT_TRUE(dialog->getPanels().empty());
        row.show();
        EXPECT_EQ(names(centre->getPanels()), expected);
        EXPECT_EQ(names(dialog->getPanels()), expected);
        // Stops here on an empty list, because front() below needs an element.
        ASSERT_FALSE(dialog->getPanels().empty());
        EXPECT_TRUE(dialog->getPanels().front()->getActionWidget()->isChecked()) << "the first page is chosen";
        row.hide();
        // In the second row this is the dialog's second showing, now with its pages in place, and
        // it must end at the geometry stored by the first row.
        dialog->show();
        if (dialogWithPagesBefore.isNull())
            dialogWithPagesBefore = dialog->geometry();
        else
            EXPECT_EQ(dialog->geometry(), dialogWithPagesBefore);
        dialog->hide();
        // Destroying the workflow must empty both places, while the places themselves stay with
        // the window for the next row.
        workflow.reset();
        EXPECT_TRUE(centre->getPanels().empty());
        EXPECT_TRUE(dialog->getPanels().empty()) << "no page may outlive its panel";
    }
}

// At a start the workflow comes before either place: the window makes each
// at its first use, and the first showing of one still brings the four
// panels into both. A workflow that made no panel makes no place either.
TEST_F(GuiHelp, PlacesMadeAfterTheWorkflowAreWatchedFromWhenTheyCome)
{
    // Makes a workflow and destroys it at once, with nothing shown in between. The find methods
    // then report what exists without creating it, whereas the get methods create a place on first
    // use.
    std::make_unique<KydControlCenterWorkflow>(&mApplication).reset();
    EXPECT_EQ(mWindow->findSettingsDialog(), nullptr);
    EXPECT_EQ(mWindow->findKydControlCenter(), nullptr);

    auto workflow = std::make_unique<KydControlCenterWorkflow>(&mApplication);
    QSignalSpy made(mWindow.get(), &MainWidget::companionMade);
    auto* dialog = qobject_cast<SettingsDialog*>(mWindow->getSettingsDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(mWindow->getSettingsDialog(), dialog) << "made once";
    // One signal for two asks: the second ask returned the existing dialog.
    EXPECT_EQ(made.count(), 1);
    EXPECT_TRUE(dialog->getPanels().empty());
    dialog->show();
    EXPECT_EQ(dialog->getPanels().size(), 4u);
    // The test never asks for the column. Showing the dialog was enough to have it made and
    // filled, but it must stay hidden.
    const KydControlCenter* centre = mWindow->findKydControlCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->getPanels().size(), 4u);
    EXPECT_FALSE(centre->isVisible());
    dialog->hide();
    workflow.reset();
    EXPECT_TRUE(dialog->getPanels().empty());
}

// The General page enables the rendering-mode action by the engine the
// settings start; the tool bar's buttons are made before any page is.
TEST_F(GuiHelp, TheWorkflowSetsTheRenderingModeActionByTheStoredEngineBeforeAnyPageExists)
{
    kydAction mode(QStringLiteral("renderingMode"), QStringLiteral("Rendering mode"));
    ASSERT_TRUE(mApplication.getActionManager()->addAction(&mode));
    // "software" comes again after "deferred", so switching the action off is checked after it has
    // been on as well as at the start.
    const struct {
        const char* engine;
        bool enabled;
    } rows[] = {{"software", false}, {"deferred", true}, {"software", false}};
    for (const auto& row : rows) {
        mApplication.getSettings().setValue(QStringLiteral("engine"), QString::fromLatin1(row.engine));
        // Puts the action into the opposite state first, so a workflow that leaves it untouched
        // fails the row.
        mode.setEnabled(!row.enabled);
        // The constructor alone has to set the action; the workflow ends with the iteration,
        // before the next engine is stored.
        KydControlCenterWorkflow workflow(&mApplication);
        EXPECT_EQ(mode.isEnabled(), row.enabled) << "case " << row.engine;
        EXPECT_TRUE(mWindow->getKydControlCenter()->getPanels().empty()) << "case " << row.engine;
    }
    // The action lives on the stack, so it leaves the manager here, and the stored engine is taken
    // out of the settings again.
    mApplication.getActionManager()->removeAction(&mode);
    mApplication.getSettings().remove(QStringLiteral("engine"));
}

// Few runs open either box: the window's start makes neither, the first ask
// makes it and later asks find the same one.
TEST_F(GuiHelp, TheAboutBoxAndTheShortcutListAreMadeAtTheFirstAskOnly)
{
    // The argument is a null pointer passed only for its type, which decltype turns into the
    // target of the cast. topLevelWidgets also lists hidden widgets, so a box that was made but
    // never shown is counted.
    const auto count = [](auto* typed) {
        int found = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            found += qobject_cast<decltype(typed)>(widget) != nullptr;
        return found;
    };
    // Must come before the get calls below, since those create the boxes.
    EXPECT_EQ(count(static_cast<AboutWidget*>(nullptr)), 0);
    EXPECT_EQ(count(static_cast<ShortcutWidget*>(nullptr)), 0);
    AboutWidget* about = mWindow->getAboutWidget();
    ShortcutWidget* list = mWindow->getShortcutWidget();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(mWindow->getAboutWidget(), about);
    EXPECT_EQ(mWindow->getShortcutWidget(), list);
    EXPECT_EQ(count(static_cast<AboutWidget*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<ShortcutWidget*>(nullptr)), 1);
}

// Both boxes as the Help menu opens them.
TEST_F(GuiHelp, TheAboutBoxAndTheShortcutListLookAsReviewed)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    const struct {
        const char* action;
        QDialog* dialog;
        const char* picture;
    } rows[] = {
        {"About", mWindow->getAboutWidget(), "about.png"},
        {"Shortcut", mWindow->getShortcutWidget(), "shortcuts.png"},
    };
    for (const auto& row : rows) {
        // Stays null if the dialog never showed, in which case whileModal reports the failure as
        // well.
        QImage picture;
        whileModal(
            row.dialog, [&] { action(row.action)->trigger(); },
            [&] {
                // Lets pending layout and style work finish before the picture is taken. The timer
                // of whileModal may fire during this, which its seen flag catches.
                QCoreApplication::processEvents();
                // grab renders the widget itself, so windows lying over it on the screen do not
                // get into the picture.
                picture = row.dialog->grab().toImage();
            });
        EXPECT_TRUE(LooksAsReviewed(picture, row.picture)) << row.action;
    }
}

} // namespace
} // namespace kyd::test
