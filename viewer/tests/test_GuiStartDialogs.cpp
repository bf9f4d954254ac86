// The splash and the welcome wizard of the first start.

#include "kydGuiFixture.h"
#include "kydViewerLook.h"
#include "kydShellFixture.h"

#include "viewer/shell/KydSplashScreen.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/shell/WelcomeDialog.h"

#include "kernel/document/kydContentHandler.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

// Checks the splash screen and the welcome wizard through the widgets a user sees: positions,
// texts, pictures, buttons and the settings they write. The splash tests run on a clock that the
// fixture moves by hand, so the two seconds of display time are counted without being waited for.
// The wizard tests walk three pages by clicks or by showPage and read the consent back from the
// application's settings. Two tests compare grabbed images with reviewed ones.
TEST(GuiSplash, CentringTakesRightAsLeftPlusWidthLessOneAndHalvesTowardZero)
{
    const struct {
        const char* name;
        QRect screen;
        QPoint expected;
    } rows[] = {
        {"even screen", QRect(0, 0, 1024, 768), QPoint(212, 144)},
        {"odd screen", QRect(0, 0, 1025, 769), QPoint(213, 145)},
        {"odd by two", QRect(0, 0, 1027, 771), QPoint(214, 146)},
        {"second screen", QRect(1920, 0, 800, 600), QPoint(2020, 60)},
    };
    // The expected values are the screen's centre less the splash's, each halved on its own from
    // left plus right. For the 1025 wide screen that is (0 + 1024) / 2 = 512 less (0 + 599) / 2 =
    // 299, so 213; halving the spare width, (1025 - 600) / 2, would give 212.
    const QRect splash(0, 0, KydSplashScreen::kWidth, KydSplashScreen::kHeight);
    for (const auto& row : rows)
        EXPECT_EQ(KydSplashScreen::CenteredPosition(row.screen, splash), row.expected) << "case " << row.name;
}

// Gives the splash a clock and a sleep that cost no real time. A sleep moves mNow on by the time
// asked for, as a real one would, and adds it to mSlept, so a test can tell how long the GUI
// thread would have been blocked.
class GuiSplashTiming : public ShellTest {
protected:
    GuiSplashTiming()
    {
        ensureWindowSystem();
        application().setSplashClock([this] { return mNow; },
                                     [this](int ms) {
                                         mNow += ms;
                                         mSlept += ms;
                                     });
    }
    qint64 mNow = 1000000;
    qint64 mSlept = 0;
};

TEST_F(GuiSplashTiming, ShowsFixedAndCentredAndStaysItsTwoSecondsAfterAnEarlyFailure)
{
    PluginManager& app = application();
    app.showSplashcreen();
    ASSERT_TRUE(app.isSplashScreenRunning());
    KydSplashScreen* splash = app.getSplashScreen();
    EXPECT_EQ(splash->size(), QSize(600, 480));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(splash->minimumSize(), splash->maximumSize());
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::SplashScreen));
    EXPECT_EQ(splash->findChild<QLabel*>("softwarename")->text(), "3D TRELK QOR");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->pos(), KydSplashScreen::CenteredPosition(screen, splash->rect()));

    // 300 ms of the 2000 have passed when the splash is told to finish, so the remaining 1700 have
    // to be slept.
    mNow += 300; // the start fails here
    app.finishSplashcreen();
    EXPECT_EQ(mSlept, 1700);
    EXPECT_FALSE(app.isSplashScreenRunning());

    mSlept = 0;
    app.finishSplashcreen();
    EXPECT_EQ(mSlept, 0) << "a second finish returns at once";
}

TEST_F(GuiSplashTiming, ALateFinishClosesAtOnceAndTheEndDeletesAForgottenSplash)
{
    PluginManager& app = application();
    app.showSplashcreen();
    // 2500 ms is past the two seconds, so nothing is left to sleep.
    mNow += 2500;
    app.finishSplashcreen();
    EXPECT_EQ(mSlept, 0);
    EXPECT_FALSE(app.isSplashScreenRunning());

    // This second splash is never finished by the test, so that the end of the application has one
    // to clean up.
    app.showSplashcreen();
    finish();
    EXPECT_FALSE(app.isSplashScreenRunning()) << "applicationFinished deletes it";
}

// The splash reads its pictures with their format named, and its window is
// made while the driver may still be loading: the pictures must still be the
// files' own, and the 3D windows made after it must still get OpenGL.
TEST_F(GuiSplashTiming, ShowsThePicturesOfItsFilesInARasterWindowAndLeavesOpenGlToLaterWindows)
{
    PluginManager& app = application();
    app.showSplashcreen();
    KydSplashScreen* splash = app.getSplashScreen();
    ASSERT_NE(splash, nullptr);
    const struct {
        const char* label;
        const char* file;
    } rows[] = {
        {"logo", ":/logo/logo/logo_fit.png"},
        {"label_3", ":/logo/logo/splashimage.png"},
    };
    for (const auto& row : rows) {
        const auto* label = splash->findChild<QLabel*>(row.label);
        ASSERT_NE(label, nullptr) << "case " << row.label;
        ASSERT_TRUE(label->pixmap() && !label->pixmap()->isNull()) << "case " << row.label;
        const QImage shown = label->pixmap()->toImage();
        // Read here the way a reader left to guess would read it.
        const QImage file = QImage(QString::fromLatin1(row.file)).convertToFormat(shown.format());
        EXPECT_FALSE(file.isNull()) << "case " << row.label;
        EXPECT_EQ(shown, file) << "case " << row.label;
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    // A widget has a window handle only once its native window exists, hence the wait for exposure
    // before it.
    ASSERT_NE(splash->windowHandle(), nullptr);
    EXPECT_EQ(splash->windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets)) << "left on for the windows after it";
    app.finishSplashcreen();
}

// Takes the files of every load.
class LoadRecorder : public kydContentHandler {
public:
    // Each call adds one list, so the size of loads counts the calls and not the files.
    void requestloadScenes(const QStringList& files, const oxDMComponentId&) override { loads << files; }
    const std::vector<QString>& getSupportedFormats() const override { return mFormats; }
    bool isTrelkContentHandler() const override { return false; }
    void cancelTreatment() override {}
    QList<QStringList> loads;

private:
    // The same extension as the file that the test below passes on the command line.
    std::vector<QString> mFormats{QStringLiteral("stp")};
};

// A later start's files do not wait behind the splash, which still stays its
// two seconds and then goes without a sleep of the GUI thread.
TEST_F(GuiSplashTiming, ALaterStartLoadsItsFilesWhileTheSplashStaysItsTime)
{
    ASSERT_TRUE(startToSettings());
    PluginManager& app = application();
    app.getSettings().setValue(QStringLiteral("firstlaunch"), 1);
    LoadRecorder recorder;
    ASSERT_TRUE(app.registerContentHandler(&recorder));
    ViewerApp controller(&app);
    app.showSplashcreen();
    // The files come while the splash has 2000 - 1700 = 300 ms left to show.
    mNow += 1700;
    controller.setCommandLine({QStringLiteral("viewer"), QStringLiteral("/m/part.stp")});
    // This wait is real time and lets the event loop run, but mNow stands still, so the splash
    // cannot run out its time here.
    QTest::qWait(50);
    EXPECT_EQ(recorder.loads, QList<QStringList>{{QStringLiteral("/m/part.stp")}}) << "taken before the splash went";
    EXPECT_TRUE(app.isSplashScreenRunning()) << "300 ms of its time are left";

    // Brings the test's clock to exactly 2000 ms. The splash is closed from the event loop, so the
    // loop below polls in real time, with 10 seconds as the upper limit.
    mNow += 300;
    QElapsedTimer waited;
    waited.start();
    while (app.isSplashScreenRunning() && waited.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_FALSE(app.isSplashScreenRunning());
    // The sleep callback was not called, so the splash went without blocking the thread.
    EXPECT_EQ(mSlept, 0);
    EXPECT_EQ(recorder.loads.size(), 1) << "the files load once";
    EXPECT_TRUE(controller.getCommandLine().isEmpty());
    // The recorder is a local while the application belongs to the fixture, so it is taken out
    // before it is destroyed.
    app.removeFrameUpdater(&recorder);
    (void)app.unregisterContentHandler(&recorder);
}

TEST_F(GuiSplashTiming, TheSplashLooksAsReviewed)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    PluginManager& app = application();
    app.showSplashcreen();
    KydSplashScreen* splash = app.getSplashScreen();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    EXPECT_TRUE(LooksAsReviewed(splash->grab().toImage(), "splash.png"));
    app.finishSplashcreen();
}

// ---- welcome ----------------------------------------------------------------

class GuiWelcome : public ::testing::Test {
protected:
    GuiWelcome() { ensureWindowSystem(); }
    // Has three outcomes: true, false, and an invalid QVariant while no choice has been stored.
    // The tests rely on telling the last from false.
    QVariant consent() { return application.getSettings().value("Privacy/sendreport"); }
    template <class T = QWidget>
    T* child(WelcomeDialog& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
        // method returns a pointer.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    RecordingApplication application;
};

TEST_F(GuiWelcome, EachPageHasItsTitleButtonsAndStepPicture)
{
    WelcomeDialog dialog(&application);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(775, 566));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The widget names skip a number: page indexes 0, 1 and 2 belong to page1, page3 and page4,
    // and the step labels follow the same numbering.
    const struct {
        const char* title;
        bool back;
        const char* next;
        const char* page;
        const char* step;
    } pages[] = {
        {"WELCOME TO 3D TRELK QOR", false, "NEXT", "page1", "labelStep1"},
        {"DATA COLLECTIONS AND USE", true, "NEXT", "page3", "labelStep3"},
        {"START THE APP!", true, "START", "page4", "labelStep4"},
    };
    for (int page = 0; page < 3; ++page) {
        const auto& row = pages[page];
        EXPECT_EQ(dialog.getCurrentPage(), page);
        EXPECT_EQ(child<QLabel>(dialog, "titlePage")->text(), row.title) << "page " << page;
        EXPECT_EQ(child(dialog, "previousButton")->isVisible(), row.back) << "page " << page;
        EXPECT_EQ(child<QLabel>(dialog, "nextButtonLabel")->text(), row.next) << "page " << page;
        // Looks at the three pages each time, so a page that stays visible after the switch fails
        // as well as one that does not appear.
        for (const char* name : {"page1", "page3", "page4"})
            EXPECT_EQ(child(dialog, name)->isVisible(), std::string(name) == row.page) << "page " << page << name;
        for (const char* name : {"labelStep1", "labelStep3", "labelStep4"})
            EXPECT_EQ(child(dialog, name)->property("kydStepOn").toBool(), std::string(name) == row.step)
                << "page " << page << " " << name;
        // Clicks only on the first two pages; on the last one the same button ends the wizard,
        // which is tested after the loop.
        if (page < 2)
            QTest::mouseClick(child<QPushButton>(dialog, "nextButton"), Qt::LeftButton);
    }
    // Goes back from page 2 to 1. Of the two clicks that follow, the first returns to page 2 and
    // the second is START.
    QTest::mouseClick(child<QPushButton>(dialog, "previousButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.getCurrentPage(), 1);
    QTest::mouseClick(child<QPushButton>(dialog, "nextButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "nextButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "START ends the wizard";
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(GuiWelcome, EscapeDoesNothingOnAnyPage)
{
    WelcomeDialog dialog(&application);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (int page = 0; page < 3; ++page) {
        dialog.showPage(page);
        // A QDialog normally rejects and hides on Escape, so the dialog must hold the key back
        // itself.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "page " << page;
        EXPECT_EQ(dialog.getCurrentPage(), page);
    }
}

TEST_F(GuiWelcome, TheConsentIsWhatTheUserChoseAndNothingWithoutAChoice)
{
    {
        // The inner scope destroys this dialog before the settings are read again, so a consent
        // written on closing would be noticed too.
        WelcomeDialog dialog(&application);
        dialog.show();
        dialog.showPage(WelcomeDialog::DataCollectionPage);
        EXPECT_FALSE(consent().isValid()) << "opening writes no consent";
        EXPECT_TRUE(child(dialog, "rejectDataCollections")->isVisible()) << "off until the user opts in";
        EXPECT_FALSE(child(dialog, "dataCollectionLabel")->isVisible());
        // From the data collection page, the first click leads to the last page and the second
        // ends the wizard, with neither link touched.
        QTest::mouseClick(child<QPushButton>(dialog, "nextButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "nextButton"), Qt::LeftButton);
    }
    EXPECT_FALSE(consent().isValid()) << "a wizard left without a choice records none";
    EXPECT_TRUE(application.getSettings().value("Privacy/asked").toBool());

    WelcomeDialog dialog(&application);
    dialog.show();
    dialog.showPage(WelcomeDialog::DataCollectionPage);
    // Each label is shown for the state its link would leave: rejectDataCollections is visible
    // while collection is off and opts in, dataCollectionLabel is visible while it is on and opts
    // out.
    auto* optIn = child<QLabel>(dialog, "rejectDataCollections");
    auto* optOut = child<QLabel>(dialog, "dataCollectionLabel");
    // Emits the signal that QLabel sends for a clicked link, so the test needs no position of the
    // link within the text.
    emit optIn->linkActivated("a");
    EXPECT_EQ(consent(), QVariant(true));
    EXPECT_TRUE(optOut->isVisible());
    EXPECT_FALSE(optIn->isVisible());
    emit optOut->linkActivated("elsewhere");
    EXPECT_EQ(consent(), QVariant(true)) << "only the opt-out link opts out";
    emit optOut->linkActivated("rejectCollection");
    EXPECT_EQ(consent(), QVariant(false));
    EXPECT_TRUE(optIn->isVisible());
    EXPECT_FALSE(optOut->isVisible());
    emit optIn->linkActivated("a");
    EXPECT_EQ(consent(), QVariant(true));
    // Ends the wizard by the other way than START; the stored true must not be taken back by it.
    dialog.reject();
    EXPECT_EQ(consent(), QVariant(true)) << "the last choice stays whatever way the wizard ends";
}

TEST_F(GuiWelcome, EachPageLooksAsReviewed)
{
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    WelcomeDialog dialog(&application);
    ASSERT_TRUE(ox::test::ShowAndWait(&dialog));
    for (int page = 0; page < 3; ++page) {
        dialog.showPage(page);
        QCoreApplication::processEvents();
        // Page indexes start at 0 and the picture names at 1, so index 0 is compared with
        // welcome_page_1.png.
        EXPECT_TRUE(LooksAsReviewed(dialog.grab().toImage(), "welcome_page_" + std::to_string(page + 1) + ".png"));
    }
}

} // namespace
} // namespace kyd::test
