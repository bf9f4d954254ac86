/*
 * Renders the general, import and export settings pages and compares each with a reference
 * picture. The fixture pins down what would change the pixels from machine to machine: font,
 * widget style, style sheet, thread count and displayed paths. A test then builds a page on the
 * prepared settings, initializes it and hands it to expectReference, which shows it, grabs it and
 * compares the image. Style and registry are shared by the whole process, so they are put back
 * after each test.
 */
#include "controlcenter/panels/KydExportSettingsPanel.h"
#include "controlcenter/panels/KydGeneralSettingsPanel.h"
#include "controlcenter/panels/KydImportSettingsPanel.h"
#include "controlcenter/panels/SettingsDialog.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/testsupport/oxTestWidgets.h"

#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <gtest/gtest.h>

#include <cstdio>

namespace kyd {
namespace {

// The style classes and object names the application's style sheet draws,
// in colours that tell them apart.
const char* const kTestStyleSheet = R"(
QWidget { font-family: "DejaVu Sans"; font-size: 12px; }
.sectionHeader { background-color: #e4e8f2; color: #1c2340; font-weight: bold; }
.sectionContainer { background-color: #ffffff; }
.textSecondary { color: #606070; }
.outlinedButton { border: 1px solid #1226AA; color: #1226AA; padding: 6px; }
.outlinedButton:checked { background-color: #d0d8f4; }
.raisedButton { background-color: #1226AA; color: white; border-radius: 4px; padding: 6px; }
.flatButton { border: none; color: #1226AA; padding: 4px; }
.tabAction { border: none; border-bottom: 2px solid #c8ccd8; padding: 6px; }
.tabAction:checked { border-bottom: 2px solid #1226AA; }
.colorButton { border: 1px solid #646670; }
.groupBoxTitle { font-weight: bold; }
.backDarker { background-color: #f2f3f7; }
)";

class GLPageScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QFontInfo and the style calls below need an application object, so it is obtained first.
        QApplication& application = ox::test::oxTestApplication();
        // The forms' families fall back through fontconfig, which must give
        // DejaVu for the reviewed pictures to hold.
        for (const char* family : {"Roboto", "Euclid Flex B", "Open Sans"})
            QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("DejaVu Sans"));
        // QFontInfo reports the font that was really matched, not the one asked for. The skip
        // leaves SetUp at this point, so mStyle stays empty and TearDown does not touch the widget
        // style.
        if (!QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family().startsWith(QStringLiteral("DejaVu")))
            GTEST_SKIP() << "DejaVu Sans is not installed";
        // QApplication owns its style and replaces it in setStyle, so the name is kept instead of
        // a pointer, and it is read before Fusion takes over.
        mStyle = application.style()->objectName();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        application.setStyleSheet(QString::fromLatin1(kTestStyleSheet));
        // The default core number is worked out from the thread count while the defaults are
        // registered, so the fixed count of 4 has to be set before InitDefaultSettingsValues.
        KydSettingsRegistry::SetIdealThreadCountFunction([] { return 4; });
        KydSettingsRegistry::InitDefaultSettingsValues();
        QString error;
        ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mApplication.getSettings(), error));
        // Paths differ from machine to machine: the pictures show fixed ones.
        mApplication.getSettings().setValue("Logging/logFile", "/var/log/3dtrelk/log.txt");
        // Both paths are set after EnsureSettings, which would replace a cache folder that does
        // not exist with the default one.
        mApplication.getSettings().setValue("DBCache/cacheDirectory", "/var/cache/3dtrelk");
    }

    void TearDown() override
    {
        KydSettingsRegistry::ClearSettings();
        // The function is static state as well; the fixed count must not reach later tests.
        KydSettingsRegistry::SetIdealThreadCountFunction(nullptr);
        qApp->setStyleSheet(QString());
        if (!mStyle.isEmpty())
            QApplication::setStyle(QStyleFactory::create(mStyle));
    }

    // The page alone: its header button lives in the hosts' header rows.
    void expectReference(KydSettingsPanel* page, const std::string& name)
    {
        // A failed ASSERT in this helper returns from the helper alone, so a test with two
        // pictures still tries the second one.
        page->getActionWidget()->hide();
        // The width is fixed and the height follows the page's content at the moment of the call,
        // so a page that gains or loses a row changes the size of its picture.
        page->resize(560, page->sizeHint().height());
        ASSERT_TRUE(ox::test::ShowAndWait(page));
        bool written = false;
        EXPECT_TRUE(ox::test::MatchesReference(page->grab().toImage(), KYD_CC_TEST_REFERENCE_DIR, name, written));
        if (written)
            std::printf("reference written: %s\n", name.c_str());
    }

    // The defaults' folders are made inside it, not in the user's home.
    test::TestSettingsFolder mFolders;
    test::ControlCenterApplication mApplication{false};
    QString mStyle;
};

TEST_F(GLPageScreenshots, GeneralPageInBothEngines)
{
    // The page is local to the test body and is therefore destroyed before TearDown clears the
    // registry.
    KydGeneralSettingsPanel page(&mApplication, mApplication.getSettings());
    page.initializeWidget();
    expectReference(&page, "general_deferred.png");
    // The engine is changed in the store, behind the page's back. The second initializeWidget
    // makes the page read it, so one object serves for both pictures.
    mApplication.getSettings().setValue("engine", "software");
    page.initializeWidget();
    expectReference(&page, "general_software.png");
}

TEST_F(GLPageScreenshots, ImportPage)
{
    KydImportSettingsPanel page(&mApplication, mApplication.getSettings());
    page.initializeWidget();
    expectReference(&page, "import.png");
}

TEST_F(GLPageScreenshots, ExportPageInBothPlaces)
{
    // The place is chosen by the first constructor argument, so the two pictures need two objects.
    // Both are built on the same settings and grabbed at the same width.
    KydExportSettingsPanel settingsPage(true, &mApplication, mApplication.getSettings());
    settingsPage.initializeWidget();
    expectReference(&settingsPage, "export_settings.png");
    KydExportSettingsPanel workflowPage(false, &mApplication, mApplication.getSettings());
    workflowPage.initializeWidget();
    expectReference(&workflowPage, "export_panel.png");
}

} // namespace
} // namespace kyd
