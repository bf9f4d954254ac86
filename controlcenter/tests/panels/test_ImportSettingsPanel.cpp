/*
 * Drives the import settings page through its real widgets and compares what they show with what
 * is stored. The fixture registers the defaults, fills the application's settings from them and
 * only then builds and initializes the panel, so the tests start from a page that matches its
 * store. They click buttons found by object name, ask the panel to apply, reset or cancel, and
 * read the result back as text from the same settings object. The registry is static state shared
 * by the whole process, so it is cleared after each test.
 */
#include "controlcenter/panels/KydImportSettingsPanel.h"
#include "controlcenter/panels/kydSpinBox.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestPanels.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace kyd {
namespace {

class GLImportSettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        KydSettingsRegistry::InitDefaultSettingsValues();
        QString error;
        // The panel reads its values from these settings, so they are filled before it is built. A
        // failed ASSERT here leaves SetUp and keeps gtest from running the test body, so no test
        // meets a null panel.
        ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mApplication.getSettings(), error));
        mPanel = std::make_unique<KydImportSettingsPanel>(&mApplication, mApplication.getSettings());
        mPanel->initializeWidget();
    }
    void TearDown() override
    {
        // The registry outlives the fixture. Without the clearing, its defaults would carry over
        // to the next test.
        mPanel.reset();
        KydSettingsRegistry::ClearSettings();
    }
    template <class T>
    T* child(const char* name)
    {
        return test::namedChild<T>(mPanel.get(), name);
    }
    // Comparing text covers flags, numbers and names alike, such as "false" or "45". A key that is
    // not stored gives an empty string.
    QString stored(const char* key) { return mApplication.getSettings().value(key).toString(); }

    // The defaults' folders are made inside it, not in the user's home.
    test::TestSettingsFolder mFolders;
    // Members are constructed in declaration order, so the test folder is in place before the
    // application and its settings, and goes away after them.
    test::ControlCenterApplication mApplication{false};
    std::unique_ptr<KydImportSettingsPanel> mPanel;
};

TEST_F(GLImportSettingsPanel, QualityButtonsStayExclusive)
{
    struct Case {
        const char* clicked;
        bool defaultChecked;
        bool highChecked;
        bool lowChecked;
    };
    // The order of the rows matters. The default quality is selected at the start, so beginning
    // with highQuality and ending with defaultQuality makes each click move the selection, and the
    // count of three signals below depends on that.
    const Case cases[] = {
        {"highQuality", false, true, false},
        {"lowQuality", false, false, true},
        {"defaultQuality", true, false, false},
    };
    QSignalSpy changes(mPanel.get(), &KydImportSettingsPanel::stateChanged);
    for (const Case& row : cases) {
        child<QRadioButton>(row.clicked)->click();
        EXPECT_EQ(child<QRadioButton>("defaultQuality")->isChecked(), row.defaultChecked) << row.clicked;
        EXPECT_EQ(child<QRadioButton>("highQuality")->isChecked(), row.highChecked) << row.clicked;
        EXPECT_EQ(child<QRadioButton>("lowQuality")->isChecked(), row.lowChecked) << row.clicked;
    }
    EXPECT_EQ(changes.count(), 3);
    child<QRadioButton>("highQuality")->click();
    child<QRadioButton>("defaultQuality")->click();
    EXPECT_FALSE(mPanel->hasModifications()) << "the default quality is what is stored";
    // An unrelated change gives the apply step something to write. The quality keys must still
    // come out as the default choice: the flag false, with the value behind it stored as "true".
    child<QCheckBox>("loadHiddenObjectsCheckBox")->click();
    mPanel->applyModifications();
    EXPECT_EQ(stored("Tesselation/TesselationQualitySet"), "false");
    EXPECT_EQ(stored("Tesselation/TesselationIsHighQuality"), "true");
}

TEST_F(GLImportSettingsPanel, FlagsGateTheirValues)
{
    auto* angle = child<kydSpinBox>("faceAngleSpin");
    EXPECT_FALSE(angle->isEnabled());
    EXPECT_EQ(angle->text(), QString::fromUtf8("45 \u00b0"));

    // A disabled spin box still takes setValue from code, so the box holds 90 while its flag is
    // off and the stored 45 remains in force.
    angle->setValue(90);
    EXPECT_FALSE(mPanel->hasModifications()) << "a value whose flag is off makes no difference";
    EXPECT_FALSE(mPanel->applyModifications());
    EXPECT_EQ(stored("Tesselation/TesselationMaxFaceAngle"), "45") << "and nothing is written";

    child<QRadioButton>("angle")->click();
    EXPECT_TRUE(angle->isEnabled());
    EXPECT_TRUE(mPanel->hasModifications());
    child<QRadioButton>("defaultAngle")->click();
    EXPECT_FALSE(angle->isEnabled());
    EXPECT_EQ(angle->value(), 90) << "the value stays";

    // Removing these nine keys leaves 22 of the registry's 31. The count of 31 after applying
    // therefore proves that one ticked box makes the panel write its whole set, not just the
    // changed key.
    for (const char* key : {"Import/LoadHiddenObjects", "Tesselation/TesselationQualitySet",
                            "Tesselation/TesselationIsHighQuality", "Tesselation/TesselationMaxFaceSagSet",
                            "Tesselation/TesselationMaxFaceSag", "Tesselation/TesselationMaxFaceLengthSet",
                            "Tesselation/TesselationMaxFaceLength", "Tesselation/TesselationMaxFaceAngleSet",
                            "Tesselation/TesselationMaxFaceAngle"})
        mApplication.getSettings().remove(key);
    mPanel->initializeWidget();
    child<QCheckBox>("loadHiddenObjectsCheckBox")->click();
    EXPECT_FALSE(mPanel->applyModifications()) << "import settings never need a restart";
    EXPECT_EQ(mApplication.getSettings().allKeys().size(), 31) << "all nine keys are written";
    EXPECT_EQ(stored("Import/LoadHiddenObjects"), "true");
    EXPECT_EQ(stored("Tesselation/TesselationIsHighQuality"), "true");
}

TEST_F(GLImportSettingsPanel, ResetShowsTheDefaultsAndCancelTheStoredValues)
{
    // The flag is stored along with the value, because a value whose flag is off has no effect.
    // The panel was already initialized in SetUp, so it has to be initialized again to show 2.5.
    mApplication.getSettings().setValue("Tesselation/TesselationMaxFaceLengthSet", true);
    mApplication.getSettings().setValue("Tesselation/TesselationMaxFaceLength", 2.5);
    mPanel->initializeWidget();
    EXPECT_TRUE(mPanel->canResetContent());
    // Reset changes the widgets and leaves the store alone: the default length is selected while
    // 2.5 is still stored, which counts as a modification. The first cancel brings 2.5 back and
    // returns true; the second finds nothing to undo and returns false.
    mPanel->resetContent();
    EXPECT_TRUE(child<QRadioButton>("defaultLength")->isChecked());
    EXPECT_TRUE(mPanel->hasModifications());
    EXPECT_TRUE(mPanel->cancelModifications());
    EXPECT_TRUE(child<QRadioButton>("length")->isChecked());
    EXPECT_DOUBLE_EQ(child<kydDoubleSpinBox>("faceLengthSpin")->value(), 2.5);
    EXPECT_FALSE(mPanel->cancelModifications());
}

} // namespace
} // namespace kyd
