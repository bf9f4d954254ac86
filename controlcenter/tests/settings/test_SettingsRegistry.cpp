/*
 * Tests the registry that knows the default of each setting and repairs stored values. The usual
 * path is to choose a thread count function, register the defaults, put something into the
 * settings of a temporary folder and let EnsureSettings fill in, correct or refuse it. The
 * registry keeps its state in static storage, so the order of these calls matters and the fixture
 * clears it after each test. The last test calls two validators directly, without a settings file.
 */
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "controlcenter/testsupport/kydTestSettingsFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace kyd {
namespace {

int eightThreads()
{
    return 8;
}
int twoThreads()
{
    return 2;
}
int noThreadCount()
{
    return -1;
}

class SettingsRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to precede the registration, because the default core number is derived from the
        // thread count at that moment. Eight threads give a default of 4.
        KydSettingsRegistry::SetIdealThreadCountFunction(eightThreads);
        KydSettingsRegistry::InitDefaultSettingsValues();
    }
    void TearDown() override
    {
        KydSettingsRegistry::ClearSettings();
        KydSettingsRegistry::SetIdealThreadCountFunction(nullptr);
    }

    // Runs the check over the whole settings object, not just the given key, so other keys are
    // filled in or repaired as a side effect. A failure is recorded but does not stop the test.
    QString ensured(const QString& key)
    {
        QString error;
        EXPECT_TRUE(KydSettingsRegistry::EnsureSettings(mFolder.settings(), error)) << error.toStdString();
        return mFolder.settings().value(key).toString();
    }

    test::TestSettingsFolder mFolder;
};

TEST_F(SettingsRegistry, AnEmptyFileGetsEveryKeyWithItsDefault)
{
    QString error;
    ASSERT_TRUE(KydSettingsRegistry::EnsureSettings(mFolder.settings(), error));
    // Reading again from the file shows that the values were written out and not merely held in
    // memory.
    mFolder.reload();
    const QStringList keys = mFolder.settings().allKeys();
    EXPECT_EQ(keys.size(), 31);
    EXPECT_EQ(KydSettingsRegistry::GetDefaultSettingsValues().size(), 31u);
    // The first half of an entry is its default text. The equal sizes above, together with this
    // loop, leave no room for an additional or a forgotten key.
    for (const auto& [key, entry] : KydSettingsRegistry::GetDefaultSettingsValues())
        EXPECT_EQ(mFolder.settings().value(key).toString(), entry.first) << key.toStdString();
    EXPECT_EQ(mFolder.settings().value("settingsVersion").toString(), "1");
    EXPECT_EQ(mFolder.settings().value("engine/coreNumber").toString(), "4");
    EXPECT_EQ(mFolder.settings().value("Logging/logFile").toString(),
              mFolder.path("data") + "/3DTrelkQorX64/log.txt");
    EXPECT_TRUE(mFolder.settings().value("DBCache/cacheDirectory").toString().startsWith(
        mFolder.path("tmp") + "/3DTrelkQorX64/"));
    EXPECT_TRUE(QDir(mFolder.path("home/Documents/3dTrelk")).exists()) << "the export folder is created";
    EXPECT_TRUE(KydSettingsRegistry::GetDefaultSettingsValue("no/such/key").isEmpty());
}

TEST_F(SettingsRegistry, StoredValuesAreRepairedOrKept)
{
    struct Case {
        const char* key;
        QString stored;
        QString expected;
    };
    // Repairs come in two kinds. Some numbers are moved to the nearest bound: 0 cores become 1, 64
    // become the machine's 8, an angle of 400 becomes 359. Others give up the stored value when it
    // is out of range: 11 decimals become 2, and a cache size of 9 becomes 1024, while the limits
    // 10 and 102400 are kept. Text that cannot be read takes the default, as "many" cores become
    // 4. A key can mix both: a GPU memory of 1 is raised to 134217728, but -5 gives 1073741824.
    const Case cases[] = {
        {"units/name", "ft", "mm"},
        {"units/name", "in", "in"},
        {"units/nbDecimals", "11", "2"},
        {"units/nbDecimals", "-1", "2"},
        {"units/nbDecimals", "10", "10"},
        {"engine/backgroundColor", "#C0C0C0", "#C0C0C0"},
        {"engine/backgroundColor", "#ffc0c0c0", "#ffc0c0c0"},
        {"engine/backgroundColor", "C0C0C0FF", "#FFC0C0C0"},
        {"engine/backgroundColor", "#FFC0C0CG", "#FFC0C0C0"},
        {"engine/backgroundColor", "#FFC0C", "#FFC0C0C0"},
        {"engine/coreNumber", "0", "1"},
        {"engine/coreNumber", "64", "8"},
        {"engine/coreNumber", "many", "4"},
        {"engine", "vulkan", "deferred"},
        {"engine/useFXAA", "True", "true"},
        {"Resources/MaxGPUMemory", "1", "134217728"},
        {"Resources/MaxGPUMemory", "99999999999", "8489271296"},
        {"Resources/MaxGPUMemory", "-5", "1073741824"},
        {"Resources/LODTrianglesCap", "10", "50000"},
        {"Tesselation/TesselationMaxFaceAngle", "400", "359"},
        {"Tesselation/TesselationMaxFaceAngle", "-3", "0"},
        {"Tesselation/TesselationMaxFaceSag", "-2", "0"},
        {"Tesselation/TesselationMaxFaceSag", "250", "100"},
        {"Tesselation/TesselationMaxFaceSag", "0.25", "0.25"},
        {"Tesselation/TesselationMaxFaceLength", "nan", "0"},
        {"DBCache/cacheSize", "9", "1024"},
        {"DBCache/cacheSize", "102401", "1024"},
        {"DBCache/cacheSize", "10", "10"},
        {"DBCache/cacheSize", "102400", "102400"},
        {"CSVDriver/Import/decimalSeparator", ";", "."},
        {"CSVDriver/Import/stringDelimiter", "'", "\""},
        {"settingsVersion", "7", "1"},
    };
    for (const Case& row : cases) {
        // The rows share one settings object. Each row overwrites just its own key, and the values
        // left by earlier rows have already been repaired, so they do not disturb it.
        mFolder.settings().setValue(row.key, row.stored);
        EXPECT_EQ(ensured(row.key), row.expected) << row.key << " stored as " << row.stored.toStdString();
    }
}

TEST_F(SettingsRegistry, CoreNumberFollowsTheMachine)
{
    // The defaults were registered in SetUp with eight threads, so the default is still 4 here.
    // Only the later check sees two threads and lowers the value.
    KydSettingsRegistry::SetIdealThreadCountFunction(twoThreads);
    EXPECT_EQ(ensured("engine/coreNumber"), "2") << "the default 4 is lowered to the machine";

    // Registering again does not replace an existing entry, so without the clearing the default of
    // 4 would stay. With a count of -1, both the default and the repaired value become -1, even
    // though 3 was stored.
    KydSettingsRegistry::ClearSettings();
    KydSettingsRegistry::SetIdealThreadCountFunction(noThreadCount);
    KydSettingsRegistry::InitDefaultSettingsValues();
    EXPECT_EQ(KydSettingsRegistry::GetDefaultSettingsValue("engine/coreNumber"), "-1");
    mFolder.settings().setValue("engine/coreNumber", "3");
    EXPECT_EQ(ensured("engine/coreNumber"), "-1");
}

TEST_F(SettingsRegistry, FoldersAreCleanedOrFallBackToTheirDefault)
{
    const QString exports = mFolder.path("exports");
    // The folder must exist, since one that does not would be replaced by the default and the
    // cleaning would not show.
    ASSERT_TRUE(QDir().mkpath(exports));
    // Builds the path with backslashes throughout and one at the end. The expected result has
    // forward slashes and no trailing separator.
    QString backslashed = exports + "\\";
    backslashed.replace('/', '\\');
    mFolder.settings().setValue("folders/lastexportfolder", backslashed);
    // A file under a regular file: its folder can never be created.
    QFile blocker(mFolder.path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    mFolder.settings().setValue("Logging/logFile", mFolder.path("blocker/sub/log.txt"));
    mFolder.settings().setValue("DBCache/cacheDirectory", mFolder.path("cache\\"));

    // This one call checks all three folders; the two comparisons after it read what it left
    // behind, so it has to come first.
    EXPECT_EQ(ensured("folders/lastexportfolder"), exports);
    EXPECT_EQ(mFolder.settings().value("Logging/logFile").toString(),
              KydSettingsRegistry::GetDefaultSettingsValue("Logging/logFile"));
    EXPECT_EQ(mFolder.settings().value("DBCache/cacheDirectory").toString(),
              KydSettingsRegistry::GetDefaultSettingsValue("DBCache/cacheDirectory"))
        << "a folder that does not exist falls back to the default";
}

TEST_F(SettingsRegistry, AnEmptyColumnSeparatorStopsWithAMessageNamingTheKey)
{
    mFolder.settings().setValue("CSVDriver/Import/columnSeparator", "");
    // A value that would be repaired to "mm" if the check got that far. Finding "ft" afterwards,
    // and no "engine" key, shows that EnsureSettings stopped at the separator.
    mFolder.settings().setValue("units/name", "ft");
    QString error;
    EXPECT_FALSE(KydSettingsRegistry::EnsureSettings(mFolder.settings(), error));
    EXPECT_TRUE(error.contains("CSVDriver/Import/columnSeparator")) << error.toStdString();
    EXPECT_EQ(mFolder.settings().value("units/name").toString(), "ft") << "keys after it stay untouched";
    EXPECT_FALSE(mFolder.settings().contains("engine"));
}

// Qt reads an unquoted comma as a list separator; a file edited by hand
// means the text as it stands.
TEST_F(SettingsRegistry, HandWrittenCommasKeepTheirText)
{
    // The folder is really created, comma included; otherwise its row would end with the default
    // folder.
    const QString exports = mFolder.path("exports/a,b");
    ASSERT_TRUE(QDir().mkpath(exports));
    struct Case {
        const char* name;
        QString line;
        const char* key;
        QString expected;
    };
    // In an INI file QSettings writes a slash inside a group's key as a backslash, so
    // Import\columnSeparator under [CSVDriver] is the key CSVDriver/Import/columnSeparator.
    const Case cases[] = {
        {"comma separator", "[CSVDriver]\nImport\\columnSeparator=,\n", "CSVDriver/Import/columnSeparator", ","},
        {"quoted comma", "[CSVDriver]\nImport\\columnSeparator=\",\"\n", "CSVDriver/Import/columnSeparator", ","},
        {"other separator", "[CSVDriver]\nImport\\columnSeparator=|\n", "CSVDriver/Import/columnSeparator", "|"},
        {"folder with a comma", "[folders]\nlastexportfolder=" + exports + "\n", "folders/lastexportfolder", exports},
    };
    for (const Case& row : cases) {
        QFile file(mFolder.settings().fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.line.toUtf8());
        file.close();
        // The file was changed without the settings object knowing, so it is read again before the
        // check.
        mFolder.reload();
        EXPECT_EQ(ensured(row.key), row.expected) << row.name;
        // The second reading proves the saved form. A comma written without quotes would come back
        // as a list of two parts, and toString would not give the comma.
        mFolder.reload();
        EXPECT_EQ(mFolder.settings().value(row.key).toString(), row.expected) << row.name << ": written back as text";
    }
}

TEST_F(SettingsRegistry, RegistrationsKeepTheFirstOne)
{
    // The key is already registered, so the call returns false and the default stays "deferred".
    EXPECT_FALSE(KydSettingsRegistry::RegisterSetting("engine", "software", KydSettingsRegistry::noOp));
    EXPECT_EQ(KydSettingsRegistry::GetDefaultSettingsValue("engine"), "deferred");
    // Registering the whole set a second time adds nothing and leaves 31 entries.
    KydSettingsRegistry::InitDefaultSettingsValues();
    EXPECT_EQ(KydSettingsRegistry::GetDefaultSettingsValues().size(), 31u);

    // Being static, the counter can be used by the lambda without a capture.
    static int runs = 0;
    const SettingsEndCheck check = [](QSettings&, QString&) {
        ++runs;
        return true;
    };
    EXPECT_TRUE(KydSettingsRegistry::RegisterEndCheckFunction(check));
    // The same check is refused the second time. One EnsureSettings call then has to raise the
    // counter by exactly one, from the zero set below.
    EXPECT_FALSE(KydSettingsRegistry::RegisterEndCheckFunction(check));
    runs = 0;
    ensured("engine");
    EXPECT_EQ(runs, 1);

    KydSettingsRegistry::ClearSettings();
    EXPECT_TRUE(KydSettingsRegistry::GetDefaultSettingsValue("engine").isEmpty());
}

TEST(SettingsValidators, SimplificationRatiosSettleOrFail)
{
    struct Case {
        const char* name;
        QString defaultValue;
        QString stored;
        bool ok;
        QString expected;
    };
    // Five distinct ratios from large to small, the form that a valid list is brought into.
    const QString good = "1/0.5/0.25/0.125/0.0625";
    // A list needs five distinct ratios. "1/0.5" has two, so the default is used. The default
    // "1/0.5/0.5/0.25/0.1" has five entries but four distinct ones, so it cannot help and the call
    // fails. The expected text is not looked at in rows that fail.
    const Case cases[] = {
        {"five distinct ratios are sorted", good, "0.5/1/0.25/0.0625/0.125", true, good},
        {"too few ratios take the default", good, "1/0.5", true, good},
        {"a repeat takes the default", good, "1/0.5/0.5/0.25/0.125", true, good},
        {"a default that never gives five fails", "1/0.5/0.5/0.25/0.1", "1/0.5", false, ""},
        {"a default that loses a ratio fails", "1/0.5/0.5/0.25/0.1", "1/1/0.5/0.25/0.1", false, ""},
    };
    for (const Case& row : cases) {
        // The validator rewrites its argument in place, so it gets a copy and the row stays as it
        // is.
        QString value = row.stored;
        QString error;
        EXPECT_EQ(KydSettingsRegistry::ensureSimplificationRatios("ratios", row.defaultValue, value, error), row.ok)
            << row.name;
        if (row.ok)
            EXPECT_EQ(value, row.expected) << row.name;
        else
            EXPECT_TRUE(error.contains("ratios")) << row.name;
    }

    // A level below the range is raised to its lower end: -4 becomes 1, not the default 2.
    QString level = "-4";
    QString error;
    EXPECT_TRUE(KydSettingsRegistry::ensureLogLevel("level", "2", level, error));
    EXPECT_EQ(level, "1");
}

} // namespace
} // namespace kyd
