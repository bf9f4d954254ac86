/*
 * Tests the general settings page from its widgets through to the stored settings, the renderer
 * and the application. The fixture fills the settings with the registry's defaults, and the panel
 * is built only when a test first asks for it, so values stored before that are what it starts
 * from. Tests then edit widgets, apply, cancel or reset, and look at the result on both sides.
 * Several of them set the stored engine apart from the running one, because the page treats the
 * two differently. Where a test initializes the renderer itself, it destroys the panel before
 * finalizing the renderer.
 */
#include "controlcenter/panels/KydGeneralSettingsPanel.h"
#include "controlcenter/panels/kydSpinBox.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"
#include "controlcenter/testsupport/kydTestPanels.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <functional>
#include <iterator>

namespace kyd {
namespace {

// A fixed thread count keeps the defaults and the core slider independent of the machine the tests
// run on.
int fourThreads()
{
    return 4;
}

// A panel over settings that passed the start-up check, as the shell builds it.
class GLGeneralSettingsPanel : public ::testing::Test {
public:
    void SetUp() override
    {
        // The thread count function is set before the defaults are computed, and the defaults
        // exist before EnsureSettings checks the settings against them. Another order would let
        // the machine's own count into the values.
        KydSettingsRegistry::SetIdealThreadCountFunction(fourThreads);
        KydSettingsRegistry::InitDefaultSettingsValues();
        QString error;
        ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mApplication.getSettings(), error));
        mApplication.renderer();
    }
    void TearDown() override
    {
        // The panel goes first, while the registry is still filled. The registry is static and
        // would carry over into the next test, so its values and the thread function are cleared
        // as well.
        mPanel.reset();
        KydSettingsRegistry::ClearSettings();
        KydSettingsRegistry::SetIdealThreadCountFunction(nullptr);
    }

    KydGeneralSettingsPanel& panel()
    {
        // Built on first use and kept until mPanel is reset; the next call then builds a new panel
        // from the settings as they are at that moment. Since child() goes through here, looking
        // up a widget can also be what creates the panel.
        if (!mPanel) {
            mPanel = std::make_unique<KydGeneralSettingsPanel>(&mApplication, mApplication.getSettings());
            mPanel->initializeWidget();
            mPanel->show();
        }
        return *mPanel;
    }
    template <class T>
    T* child(const char* name)
    {
        return test::namedChild<T>(&panel(), name);
    }
    // Reads the settings and not the widgets, so an edit shows up here only after it has been
    // applied.
    QString stored(const char* key) { return mApplication.getSettings().value(key).toString(); }

    // The defaults' folders are made inside it, not in the user's home.
    test::TestSettingsFolder mFolders;
    // Constructed after the folder and destroyed before it, so the folder exists for as long as
    // the application does. The panel, declared last, goes before both.
    test::ControlCenterApplication mApplication;
    test::ScriptedPrompts mPrompts;
    std::unique_ptr<KydGeneralSettingsPanel> mPanel;
};

TEST_F(GLGeneralSettingsPanel, SectionsFollowTheEngine)
{
    // Each row tells whether a widget is shown with the deferred and with the software engine.
    // "GPUMemory" is hidden with both.
    struct Expected {
        const char* widget;
        bool deferred;
        bool software;
    };
    const Expected table[] = {
        {"hardwareFrame", true, false},     {"softwareTextMessage", false, true},
        {"performancesFrame", false, true}, {"maxThreadsFrame", false, true},
        {"GPUMemoryFrame", false, true},    {"GPUMemory", false, false},
    };
    EXPECT_EQ(panel().findChild<QWidget*>("CPUMemoryFrame"), nullptr) << "the box without a key is gone";
    // Software is clicked first, so the deferred pass also proves that the widgets software
    // brought up are hidden again.
    for (const char* button : {"softwareButton", "deferredButton"}) {
        child<QPushButton>(button)->click();
        const bool software = std::string(button) == "softwareButton";
        // isHidden looks at the widget's own state, so a hidden parent does not make a child count
        // as hidden.
        for (const Expected& row : table)
            EXPECT_EQ(!child<QWidget>(row.widget)->isHidden(), software ? row.software : row.deferred)
                << row.widget << " after " << button;
    }
}

// Choosing the software engine changes nothing before the restart, and the
// page says so, after apply too; only a run drawn with it is "currently
// using" it.
TEST_F(GLGeneralSettingsPanel, TheSoftwareTextSaysWhenTheEngineTakesOver)
{
    // Reads the label anew on each call, because the text changes with the clicks and after
    // applying.
    const auto text = [this] { return child<QLabel>("softwareTextLabel")->text().toStdString(); };
    const std::string now = "You are currently using software rendering mode";
    const std::string later = "After you apply and restart";
    child<QPushButton>("softwareButton")->click();
    EXPECT_EQ(text().find(now), std::string::npos) << text();
    EXPECT_NE(text().find(later), std::string::npos) << text();
    EXPECT_NE(text().find("href=\"User manual\""), std::string::npos) << text();
    EXPECT_TRUE(panel().applyModifications()) << "a restart";
    // Loads the page again from the settings, which now say software although the running engine
    // has not changed. The text must therefore still speak of a restart.
    panel().initializeWidget();
    EXPECT_TRUE(child<QPushButton>("softwareButton")->isChecked());
    EXPECT_NE(text().find(later), std::string::npos) << "stored, not yet drawing: " << text();

    // A run that draws with the software engine is using it, whatever is stored.
    mPanel.reset();
    QSettings& settings = mApplication.getSettings();
    // The renderer is started with software and the setting is then turned to deferred, so the two
    // disagree and only the running engine can explain the text.
    settings.setValue("engine", "software");
    ASSERT_TRUE(mApplication.renderer().initializeRenderer(settings, &mApplication));
    settings.setValue("engine", "deferred");
    panel();
    child<QPushButton>("softwareButton")->click();
    EXPECT_NE(text().find(now), std::string::npos) << text();
    EXPECT_EQ(text().find(later), std::string::npos) << text();
    // The panel is destroyed while the renderer is still initialized, and only then is the
    // renderer finalized.
    mPanel.reset();
    mApplication.renderer().finalizeRenderer();
}

TEST_F(GLGeneralSettingsPanel, ApplyReachesTheRendererAndAsksForRestartsAsNeeded)
{
    // One edit on the page, whether applying it must ask for a restart, and what must have changed
    // afterwards. The functions reach the fixture through a base class reference, which compiles
    // only because its members are public: a test class may not use protected members that way.
    struct Case {
        const char* name;
        std::function<void(GLGeneralSettingsPanel&)> edit;
        bool restart;
        std::function<void(GLGeneralSettingsPanel&)> check;
    };
    const auto nothing = [](GLGeneralSettingsPanel&) {};
    // The lambdas take their argument as auto, so the compiler needs the word template before
    // child to read the angle brackets as template arguments.
    const Case cases[] = {
        // A restart only when it would change the engine that draws.
        {"engine", [](auto& t) { t.template child<QPushButton>("softwareButton")->click(); }, true,
         [](auto& t) {
             EXPECT_EQ(t.stored("engine"), "software");
             // 1073741824 bytes are 1024 MB.
             EXPECT_EQ(t.mApplication.renderer().getGPUBudget(), 1073741824u)
                 << "the stored budget, not one that switches the budget off";
             EXPECT_FALSE(t.mApplication.window()->mEngine.mCoreNumbers.empty());
         }},
        {"anti-aliasing", [](auto& t) { t.template child<QCheckBox>("deferredFXAACheckBox")->click(); }, false,
         [](auto& t) { EXPECT_FALSE(t.mApplication.renderer().isFXAAEnabled()); }},
        {"colour",
         [](auto& t) {
             // The scripted prompt returns this colour when the button is clicked. Its alpha of
             // 128 differs from the opaque 255, so losing the alpha on the way would be noticed.
             t.mPrompts.color = QColor(10, 20, 30, 128);
             t.template child<QPushButton>("backgroundColorButton")->click();
         },
         false,
         [](auto& t) {
             // The colour is stored with its alpha first, and 128 is 80 in hexadecimal. The
             // renderer holds the same alpha as a fraction, 128 / 255, or about 0.502.
             EXPECT_EQ(t.stored("engine/backgroundColor").left(3), "#80");
             EXPECT_FLOAT_EQ(t.mApplication.renderer().getBackgroundColor().A(), 128 / 255.0f);
         }},
        {"triangle cap", [](auto& t) { t.template child<kydSpinBox>("maxTrianglesSpinBox")->setValue(70000); }, true,
         nothing},
        {"log file",
         [](auto& t) {
             // Queued before the click, so that the scripted prompt has a path to give when the
             // button asks for one.
             t.mPrompts.paths << t.mFolders.path("data/log.txt");
             t.template child<QPushButton>("mLogFolderButton")->click();
         },
         true, [](auto& t) { EXPECT_EQ(t.stored("Logging/logFile"), t.mFolders.path("data/log.txt")); }},
        {"cache size", [](auto& t) { t.template child<kydSpinBox>("databaseSpinBox")->setValue(2048); }, false,
         [](auto& t) { EXPECT_EQ(t.stored("DBCache/cacheSize"), "2048"); }},
    };
    for (const Case& row : cases) {
        // Every row starts from the defaults with a new panel, so no row depends on an earlier
        // edit. The old panel is dropped before the settings are rewritten under it.
        mPanel.reset();
        for (const auto& [key, entry] : KydSettingsRegistry::GetDefaultSettingsValues())
            mApplication.getSettings().setValue(key, entry.first);
        panel();
        row.edit(*this);
        EXPECT_TRUE(panel().hasModifications()) << row.name;
        EXPECT_EQ(panel().applyModifications(), row.restart) << row.name;
        EXPECT_FALSE(panel().hasModifications()) << row.name << " is stored";
        row.check(*this);
    }
}

TEST_F(GLGeneralSettingsPanel, UnitsAloneSwitchTheApplicationAndSaveEveryKey)
{
    // The lower case letters serve as a marker. Saving writes the colour in upper case, so the
    // spelling alone tells whether the key was written.
    mApplication.getSettings().setValue("engine/backgroundColor", "#ffc0c0c0");
    panel();
    EXPECT_FALSE(panel().applyModifications());
    EXPECT_EQ(stored("engine/backgroundColor"), "#ffc0c0c0") << "nothing changed, nothing saved";

    QSignalSpy units(&mApplication, &oxDMIApplication::unitsChanged);
    // Entry 3 is the inch. Changing the unit takes effect at once on apply, with one signal and no
    // restart.
    child<QComboBox>("units_comboBox")->setCurrentIndex(3);
    EXPECT_TRUE(panel().hasModifications());
    EXPECT_FALSE(panel().applyModifications());
    EXPECT_EQ(units.count(), 1);
    EXPECT_EQ(mApplication.getAppUnits(), UnitInch);
    EXPECT_EQ(stored("units/name"), "in");
    EXPECT_EQ(stored("engine/backgroundColor"), "#FFC0C0C0") << "every key is written";
}

// The list names each unit in full, with the symbol the application writes
// for it.
TEST_F(GLGeneralSettingsPanel, EachUnitIsNamedInFullWithItsSymbol)
{
    struct Row {
        Unit unit;
        const char* name;
    };
    const Row rows[] = {{UnitMillimeter, "Millimeter"}, {UnitCentimeter, "Centimeter"}, {UnitMeter, "Meter"},
                        {UnitInch, "Inch"}};
    auto* units = child<QComboBox>("units_comboBox");
    // Stops here if the count differs, so an extra unit in the list fails the test although the
    // loop would never look at it.
    ASSERT_EQ(units->count(), int(std::size(rows)));
    for (const Row& row : rows) {
        // Finds the entry by its unit and not by its position, so the list may be reordered
        // without breaking this test.
        const int index = units->findData(int(row.unit));
        ASSERT_GE(index, 0) << "case " << row.name;
        EXPECT_EQ(units->itemText(index),
                  QString::fromLatin1(row.name) + " (" + oxDMIApplication::GetUnitNameFromEnum(row.unit) + ")")
            << "case " << row.name;
    }
}

TEST_F(GLGeneralSettingsPanel, BudgetsShowInMegabytesAndCancelRestores)
{
    // These three values are stored before the first child() call, because that call builds the
    // panel and loads them.
    mApplication.getSettings().setValue("Resources/MaxGPUMemory", "3221225472");
    mApplication.getSettings().setValue("engine/coreNumber", 1);
    mApplication.getSettings().setValue("engine", "software");
    // The budget is stored in bytes: 3221225472 / 1048576 = 3072.
    EXPECT_EQ(child<kydSpinBox>("maxGPUSPinBox")->text(), "3072 MB");
    // Every size field of the panel speaks the settings' unit.
    for (const char* name : {"maxCPU3DSpinBox", "maxGPUSPinBox", "databaseSpinBox"})
        EXPECT_EQ(child<kydSpinBox>(name)->suffix(), " MB") << "case " << name;
    EXPECT_EQ(child<QLabel>("coreUsedLabel")->text(), "1 core");
    // Moves from one core to two, which also switches the label from singular to plural.
    child<QSlider>("coreUsedSlider")->setValue(2);
    EXPECT_EQ(child<QLabel>("coreUsedLabel")->text(), "2 cores");
    EXPECT_TRUE(panel().hasModifications());
    // The result tells whether there was anything to undo: true while the slider was off its
    // stored value, false on the second call.
    EXPECT_TRUE(panel().cancelModifications());
    EXPECT_EQ(child<QSlider>("coreUsedSlider")->value(), 1);
    EXPECT_FALSE(panel().cancelModifications());

    EXPECT_TRUE(panel().canResetContent()) << "software differs from the default";
    QSignalSpy changes(&panel(), &KydGeneralSettingsPanel::stateChanged);
    // Resetting puts the defaults into the widgets only and sends a single signal however many
    // fields it sets. The stored engine stays software until the page is applied.
    panel().resetContent();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(child<QPushButton>("deferredButton")->isChecked());
    EXPECT_EQ(stored("engine"), "software") << "reset stores nothing";
}

// A run started with the software engine keeps the OpenGL tools off until
// the application restarts.
TEST_F(GLGeneralSettingsPanel, TheRenderingModeActionFollowsTheEngineTheRunStartedWith)
{
    kydAction renderingMode("renderingMode", "Rendering mode");
    kydAction* action = &renderingMode;
    ASSERT_TRUE(mApplication.getActionManager()->addAction(action));
    // Stored before the panel is built, so software is the engine it finds at the start.
    mApplication.getSettings().setValue("engine", "software");
    panel();
    child<QPushButton>("deferredButton")->click();
    EXPECT_TRUE(panel().applyModifications()) << "a restart for another engine";
    // Deferred is now stored, but the action stays off because the engine changes only with the
    // restart.
    EXPECT_FALSE(action->isEnabled());
    // The action is a local and is destroyed before the application's action manager, so it is
    // removed from it first.
    mApplication.getActionManager()->removeAction(action);
}

// The memory boxes reach the running engine's request client when applied:
// the software engine keeps the CPU budget.
TEST_F(GLGeneralSettingsPanel, ApplyGivesTheRunningEngineItsMemoryBudget)
{
    QSettings& settings = mApplication.getSettings();
    settings.setValue("engine", "software");
    // The renderer must be running before the page is applied, since the request client checked
    // below belongs to the running engine.
    ASSERT_TRUE(mApplication.renderer().initializeRenderer(settings, &mApplication));
    panel();
    child<kydSpinBox>("maxCPU3DSpinBox")->setValue(200);
    // False means that no restart is needed: the new budget goes straight to the running engine.
    EXPECT_FALSE(panel().applyModifications());
    auto* client =
        dynamic_cast<ox::oxSoftwareRendererResourceRequestClient*>(mApplication.renderer().getResourceRequestClient());
    // The cast gives null for the client of another engine, and the assertion then ends the test
    // before the pointer is used.
    ASSERT_NE(client, nullptr);
    // The box counts in MB and the client in bytes: 200 shifted left by 20 bits is 209715200.
    EXPECT_EQ(client->getMaxMemory(), int64_t(200) << 20);
    mPanel.reset();
    mApplication.renderer().finalizeRenderer();
}

} // namespace
} // namespace kyd
