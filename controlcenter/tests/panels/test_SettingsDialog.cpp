/*
 * Tests how the settings dialog deals with its panels, and how the number boxes on a page react to
 * the mouse wheel. Counting panels stand in for real pages: they record how often they were
 * initialized, applied, reset or cancelled, while scripted prompts collect the messages. The tests
 * press the dialog's own buttons, found by object name, and then look at the counters, the dialog
 * result and the visibility. The last test needs no dialog and sends wheel events to a box inside
 * a scroll area.
 */
#include "controlcenter/panels/SettingsDialog.h"
#include "controlcenter/panels/kydSpinBox.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"

#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace kyd {
namespace {

class GLSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDialog = std::make_unique<SettingsDialog>(&mApplication);
        mFirst = new test::CountingPanel("FIRST", mApplication.getSettings());
        mSecond = new test::CountingPanel("SECOND", mApplication.getSettings());
        // Registration order decides which panel is shown at first, and the first test relies on
        // it.
        mDialog->registerSettingsPanel(mFirst);
        mDialog->registerSettingsPanel(mSecond);
        mDialog->show();
        // Lets the pending show and layout events run before a test looks at the widgets.
        QApplication::processEvents();
    }

    test::ControlCenterApplication mApplication;
    // Declared before mDialog and therefore destroyed after it.
    test::ScriptedPrompts mPrompts;
    std::unique_ptr<SettingsDialog> mDialog;
    test::CountingPanel* mFirst = nullptr;
    test::CountingPanel* mSecond = nullptr;
};

TEST_F(GLSettingsDialog, TheFirstPanelIsShownAndSelectable)
{
    EXPECT_TRUE(mFirst->isVisible());
    EXPECT_FALSE(mSecond->isVisible());
    EXPECT_TRUE(mFirst->getActionWidget()->isChecked());
    EXPECT_EQ(mFirst->initialized, 1);
    EXPECT_EQ(mFirst->getActionWidget()->property("class").toString(), "tabAction");

    mDialog->selectPanel("SECOND");
    EXPECT_FALSE(mFirst->isVisible());
    EXPECT_TRUE(mSecond->isVisible());
    // A name that no panel has leaves the current panel in view.
    mDialog->selectPanel("NONE");
    EXPECT_TRUE(mSecond->isVisible());
}

TEST_F(GLSettingsDialog, ApplyStoresEveryPanelOnceAndNoticesOneRestart)
{
    // Both panels ask for a restart, yet a single message is expected, so the dialog has to
    // combine their answers instead of reporting panel by panel.
    mFirst->needsRestart = true;
    mSecond->needsRestart = true;
    mDialog->findChild<QPushButton*>("applyButton")->click();
    EXPECT_EQ(mFirst->applied, 1);
    EXPECT_EQ(mSecond->applied, 1);
    EXPECT_EQ(mPrompts.messages.size(), 1);
    EXPECT_EQ(mDialog->result(), QDialog::Accepted);
    EXPECT_FALSE(mDialog->isVisible());
}

TEST_F(GLSettingsDialog, CancelRestoresBothAndResetStoresNothing)
{
    // Reset reaches both panels but applies nothing and leaves the dialog open, so the user can
    // still accept or cancel what is shown.
    mDialog->findChild<QPushButton*>("resetButton")->click();
    EXPECT_EQ(mFirst->reset, 1);
    EXPECT_EQ(mSecond->reset, 1);
    EXPECT_EQ(mFirst->applied + mSecond->applied, 0);
    EXPECT_TRUE(mDialog->isVisible());

    mDialog->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(mFirst->cancelled, 1);
    EXPECT_EQ(mSecond->cancelled, 1);
    EXPECT_EQ(mDialog->result(), QDialog::Rejected);
    EXPECT_FALSE(mDialog->isVisible());
}

TEST(GLSettingsDialogAlone, ApplyWithoutPanelsOnlyCloses)
{
    test::ControlCenterApplication application;
    test::ScriptedPrompts prompts;
    SettingsDialog dialog(&application);
    dialog.show();
    dialog.findChild<QPushButton*>("applyButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.messages.isEmpty());

    test::CountingPanel panel("ONLY", application.getSettings());
    dialog.registerSettingsPanel(&panel);
    dialog.unregisterSettingsPanel(&panel);
    EXPECT_TRUE(dialog.getPanels().empty());
    // The panel lives on the stack. Clearing its parent leaves no widget that would delete it as a
    // child.
    panel.setParent(nullptr);
}

TEST(GLSpinBoxes, TheWheelScrollsThePageUntilTheBoxHasTheFocus)
{
    test::ControlCenterApplication application;
    QScrollArea area;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* box = new kydSpinBox;
    box->setRange(0, 100);
    box->setValue(50);
    layout->addWidget(box);
    // The page becomes far taller than the 200 pixels of the area, so the scroll bar has room to
    // move.
    layout->addSpacing(2000);
    area.setWidget(page);
    area.resize(200, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    const auto wheel = [box] {
        const QPoint centre = box->rect().center();
        // An angle delta of -120 is one notch towards the user, which is one step down for a spin
        // box: 50 becomes 49 once the box takes the event.
        QWheelEvent event(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Only a wheel event from the window system passes on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(box, &event);
    };
    wheel();
    EXPECT_EQ(box->value(), 50);
    EXPECT_GT(area.verticalScrollBar()->value(), 0) << "the page scrolled instead";

    // The page goes back to the top, so both turns start alike. A widget gets the keyboard focus
    // only in an active window, hence the activation before setFocus and the event processing
    // after it.
    area.verticalScrollBar()->setValue(0);
    QApplication::setActiveWindow(&area);
    box->setFocus();
    QApplication::processEvents();
    wheel();
    EXPECT_EQ(box->value(), 49);
}

} // namespace
} // namespace kyd
