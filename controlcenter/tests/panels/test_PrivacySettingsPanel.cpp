/*
 * Checks two things on the privacy page: the choice to send reports, which is off until the user
 * ticks it, and the link that saves the usage report to a file. The first test follows the check
 * box through reset, apply and cancel and watches the stored key and the change signal. The second
 * replaces the save dialog with scripted answers and compares the written file with the JSON of
 * the application's own activity report.
 */
#include "controlcenter/panels/KydPrivacySettingsPanel.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include "kernel/reports/ActivityReport.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace kyd {
namespace {

class GLPrivacySettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        KydSettingsRegistry::InitDefaultSettingsValues();
        QString error;
        ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mApplication.getSettings(), error));
        mPanel = std::make_unique<KydPrivacySettingsPanel>(&mApplication, mApplication.getSettings());
        mPanel->initializeWidget();
    }
    void TearDown() override
    {
        mPanel.reset();
        KydSettingsRegistry::ClearSettings();
    }
    QCheckBox* box() { return test::namedChild<QCheckBox>(mPanel.get(), "activityReportCheckBox"); }
    void clickLink(const QString& link)
    {
        // Emitting the label's signal takes the same path into the panel as a click on the link,
        // without having to find the link's position in the text.
        emit test::namedChild<QLabel>(mPanel.get(), "activityreportlabel")->linkActivated(link);
    }
    static QByteArray content(const QString& path)
    {
        // A file that cannot be opened yields a text no JSON report equals, so the comparison
        // fails instead of taking it for an empty file.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }

    test::TestSettingsFolder mFolders;
    test::ControlCenterApplication mApplication{false};
    std::unique_ptr<KydPrivacySettingsPanel> mPanel;
};

TEST_F(GLPrivacySettingsPanel, SendingIsOffUntilTheUserOptsIn)
{
    // EnsureSettings has already run, so the page must treat an absent key as "off".
    EXPECT_FALSE(mApplication.getSettings().contains("Privacy/sendreport")) << "not a registered key";
    EXPECT_FALSE(box()->isChecked());
    EXPECT_FALSE(mPanel->hasModifications());
    EXPECT_FALSE(mPanel->canResetContent());
    EXPECT_EQ(mPanel->getPanelName(), "PRIVACY");

    // The count is traced through the whole test: first click 1, reset 2, second click 3, third
    // click 4. Applying and cancelling add nothing.
    QSignalSpy changes(mPanel.get(), &KydPrivacySettingsPanel::stateChanged);
    box()->click();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(mPanel->hasModifications());
    EXPECT_TRUE(mPanel->canResetContent());
    mPanel->resetContent();
    EXPECT_FALSE(box()->isChecked());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(mPanel->cancelModifications()) << "nothing left to cancel";

    box()->click();
    EXPECT_FALSE(mPanel->applyModifications()) << "no restart";
    EXPECT_EQ(mApplication.getSettings().value("Privacy/sendreport").toString(), "true");
    EXPECT_FALSE(mPanel->hasModifications());

    // "true" is stored by now, so this click unticks the box against the store and cancel has to
    // tick it again.
    box()->click();
    EXPECT_TRUE(mPanel->cancelModifications());
    EXPECT_TRUE(box()->isChecked()) << "the stored choice is shown again";
    EXPECT_EQ(changes.count(), 4) << "only the user's clicks and the reset signal";
}

TEST_F(GLPrivacySettingsPanel, TheUsageReportIsSavedWhereTheUserSays)
{
    test::ScriptedPrompts prompts;
    const QString path = mFolders.path("report.json");
    // The first report is made much longer than the second. If the second save did not truncate
    // the file, the tail of the 5000 characters would remain and the comparison would fail.
    mApplication.editActivityReport().updateMap("version", ox::oxVariant(std::string(5000, 'v')), false);
    // One answer for each save question, in order: the same file twice, an empty path for a
    // cancelled dialog, and a folder that does not exist.
    prompts.paths = QStringList{path, path, QString(), mFolders.path("no/such/folder/report.json")};

    clickLink("usageReport");
    ASSERT_EQ(prompts.saveQuestions.size(), 1);
    // The recorded question joins title, start folder and filter with "|". The start folder is the
    // export folder, which still has its default here.
    EXPECT_EQ(prompts.saveQuestions[0],
              "Save as|" + KydSettingsRegistry::GetDefaultSettingsValue("folders/lastexportfolder") + "|Json (*.json)");
    EXPECT_EQ(content(path).toStdString(), mApplication.editActivityReport().toJson());

    mApplication.editActivityReport().updateMap("version", ox::oxVariant(std::string("2.4.4380.0")), false);
    clickLink("usageReport");
    EXPECT_EQ(content(path).toStdString(), mApplication.editActivityReport().toJson()) << "the first file is replaced";

    clickLink("usageReport"); // cancelled
    EXPECT_TRUE(prompts.messages.isEmpty());
    clickLink("usageReport");
    ASSERT_EQ(prompts.messages.size(), 1) << "a report that could not be written is not kept quiet";
    EXPECT_TRUE(prompts.messages[0].contains("no/such/folder/report.json")) << prompts.messages[0].toStdString();

    // Five links have been activated by now, but the four "usageReport" ones alone led to a
    // question.
    clickLink("elsewhere");
    EXPECT_EQ(prompts.saveQuestions.size(), 4) << "other links ask nothing";
}

} // namespace
} // namespace kyd
