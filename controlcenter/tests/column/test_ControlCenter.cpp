/*
 * Runs the settings column in a real, shown window and checks how it opens, closes, reacts to
 * clicks and orders its action rows. The fixture puts one column into the window's host and
 * registers one counting panel with it; the tests then drive that pair by direct calls or by mouse
 * clicks. Answers to message boxes are scripted, so a test sets the answer before the call that
 * asks. The menu state may change some time after a call, so the tests poll it for up to two
 * seconds.
 */
#include "controlcenter/column/KydControlCenter.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"

#include "kernel/application/kydAction.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>

#include <gtest/gtest.h>

namespace kyd {
namespace {

class GLControlCenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ControlCenterGUI* window = mApplication.window();
        mColumn = new KydControlCenter(&mApplication, window->mHost);
        // The layout makes the host the column's parent, so Qt deletes the column with the host
        // and mColumn stays a plain pointer.
        window->mHost->layout()->addWidget(mColumn);
        mColumn->setGUIHandler(window);
        mPanel = new test::CountingPanel("GENERAL", mApplication.getSettings());
        mColumn->registerSettingsPanel(mPanel);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void open()
    {
        mColumn->openMenu(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return mColumn->isMenuOpen(); }, 2000));
    }

    // A press in the middle of a widget, through the application's filters.
    static void press(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    test::ControlCenterApplication mApplication;
    test::ScriptedPrompts mPrompts;
    KydControlCenter* mColumn = nullptr;
    test::CountingPanel* mPanel = nullptr;
};

TEST_F(GLControlCenter, ANewColumnStaysHiddenWhileItsWindowOpens)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* column = new KydControlCenter(&mApplication, &window);
    // Five samples, at about 0, 100, 200, 300 and 400 ms, so that a timer or animation that shows
    // the column late is caught too.
    for (int waited = 0; waited <= 400; waited += 100) {
        EXPECT_TRUE(column->isHidden()) << waited << " ms after its creation";
        EXPECT_EQ(column->maximumWidth(), 0) << waited << " ms after its creation";
        QTest::qWait(100);
    }
    EXPECT_FALSE(column->isMenuOpen());

    // It still opens as usual.
    column->openMenu(true);
    EXPECT_TRUE(QTest::qWaitFor([column] { return column->isMenuOpen(); }, 2000));
    EXPECT_FALSE(column->isHidden());
}

TEST_F(GLControlCenter, ClosingWithChangesAsksFirst)
{
    open();
    mPanel->modified = true;
    mPrompts.answer = QMessageBox::Cancel;
    mColumn->closeMenu();
    EXPECT_EQ(mPrompts.messages.size(), 1);
    EXPECT_TRUE(mColumn->isMenuOpen()) << "CANCEL keeps the column and its changes";
    // Only the last recorded value counts: the engine may be paused while the question is open,
    // but must be running afterwards.
    EXPECT_TRUE(mApplication.mEngineUpdates.back()) << "the engine runs again";

    // The panel may have been initialized before, so the count is compared with a snapshot. Its
    // modified flag is still set, which makes the second close ask again.
    const int shownBefore = mPanel->initialized;
    mPrompts.answer = QMessageBox::Discard;
    mColumn->closeMenu();
    EXPECT_EQ(mPanel->initialized, shownBefore + 1) << "DISCARD shows the stored values again";
    EXPECT_TRUE(QTest::qWaitFor([this] { return !mColumn->isMenuOpen(); }, 2000));
    EXPECT_TRUE(mColumn->isHidden());
}

TEST_F(GLControlCenter, OnlyAClickIntoTheViewOrPanelClosesAndOnlyOnceIn500ms)
{
    open();
    // Waits out the 500 ms limit with 20 ms to spare, so that the result depends only on where the
    // click lands.
    QTest::qWait(520);
    press(mColumn);
    EXPECT_TRUE(mColumn->isMenuOpen()) << "a click on the column itself";
    QTest::qWait(520);
    press(mApplication.window()->mGraphicsView->viewport());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !mColumn->isMenuOpen(); }, 2000));

    open();
    QTest::qWait(520);
    press(mApplication.window()->mPanel);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !mColumn->isMenuOpen(); }, 2000));
    open();
    press(mApplication.window()->mPanel);
    // Handles queued events first, so that a close put off to the event loop would show in the
    // next check.
    QApplication::processEvents();
    EXPECT_TRUE(mColumn->isMenuOpen()) << "a second click within 500 ms does nothing";
}

TEST_F(GLControlCenter, RowsArePlacedByNameAndSeparatorsAreUnique)
{
    kydAction first("first", "First");
    kydAction last("last", "Last");
    kydAction before("before", "Before");
    kydAction after("after", "After");
    kydAction unknown("unknown", "Unknown");
    // The flag places a row after (true) or before (false) the named one. A name that is not
    // found, such as "nothing" or "missing", puts the row at the end.
    mColumn->registerCCAction(&first, "Settings", true);
    mColumn->registerCCAction(&last, "nothing", false);
    mColumn->registerCCAction(&before, "last", false);
    mColumn->registerCCAction(&after, "last", true);
    mColumn->registerCCAction(&unknown, "missing", true);
    EXPECT_TRUE(mColumn->addCCSeparator("last", "tools"));
    EXPECT_FALSE(mColumn->addCCSeparator("first", "tools"));

    QLayout* rows = mColumn->findChild<QFrame*>("actionFrame")->layout();
    QStringList order;
    for (int index = 0; index < rows->count(); ++index) {
        QWidget* widget = rows->itemAt(index)->widget();
        auto* row = qobject_cast<KydCCActionItem*>(widget);
        // A separator is no KydCCActionItem, so the cast gives null and it is written as a bar.
        order << (row ? row->getKydAction()->getActionStdName() : QStringLiteral("|"));
    }
    EXPECT_EQ(order.join(' ').toStdString(), "Settings first before | last after unknown");
    EXPECT_TRUE(mColumn->setCCSeparatorVisible("tools", false));
    EXPECT_FALSE(mColumn->setCCSeparatorVisible("none", false));

    // The actions are locals and die before the column does, so they are taken out of it first.
    // The one item left is the "Settings" row.
    for (kydAction* action : {&first, &last, &before, &after, &unknown})
        mColumn->unregisterCCAction(action);
    EXPECT_EQ(mColumn->getActionItems().size(), 1u);
}

TEST_F(GLControlCenter, ApplyTellsOfARestartOnceAndResetResetsEveryPanel)
{
    mPanel->needsRestart = true;
    mColumn->on_applyButton_clicked();
    mColumn->on_resetButton_clicked();
    EXPECT_EQ(mPanel->applied, 1);
    EXPECT_EQ(mPanel->reset, 1);
    EXPECT_EQ(mPrompts.messages.size(), 1);
}

} // namespace
} // namespace kyd
