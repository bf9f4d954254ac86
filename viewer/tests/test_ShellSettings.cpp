/*
 * Starts the application on per-user settings in different states, absent, outdated, damaged,
 * edited by hand or refused, and checks what the start leaves in the file. The main test walks a
 * table: each row writes its file, runs startToSettings and applicationFinished on a PluginManager
 * of its own, then hands a separate QSettings on the same file to the row's check, with the
 * start's error text. The other tests use the fixture's application for a start after a refusal, a
 * missing translation and the all-users file. Files have to be in place before the start, since
 * the start is what reads and repairs them.
 */
#include "kydShellFixture.h"

#include <QtCore/QFileDevice>

#include <functional>

namespace kyd::test {
namespace {

using ShellSettings = ShellTest;

// One start on a per-user file as it was left by an earlier run (or none).
struct SettingsCase {
    const char* name;
    QByteArray file; // null: no file
    // Decides two things: what startToSettings returns, and whether its error text stays empty.
    bool accepted;
    std::function<void(QSettings& after, const QString& error)> check;
    bool keptAsBackup; // the file is kept beside as it was, since the start replaced some of it
};

// Puts the mark FF FE in front and copies the code units as they lie in memory, two bytes each,
// which agrees with that mark on a little-endian machine.
QByteArray utf16(const char* text)
{
    const QString decoded = QString::fromUtf8(text);
    QByteArray bytes("\xff\xfe", 2);
    bytes.append(reinterpret_cast<const char*>(decoded.utf16()), decoded.size() * 2);
    return bytes;
}

// The uuid is the witness here: the old files carry one, so its absence shows that nothing of them
// was taken over, while version and engine have their defaults.
void startsAgainFromTheDefaults(QSettings& after, const QString&)
{
    EXPECT_EQ(after.value("settingsVersion").toInt(), 1);
    EXPECT_FALSE(after.contains("uuid"));
    EXPECT_EQ(after.value("engine").toString(), "deferred");
}

TEST_F(ShellSettings, StartRepairsThePerUserFileKeyByKey)
{
    // The last value separates two kinds of repair. Starting again from the defaults or resetting
    // a refused key keeps the old file as a backup; replacing an engine of "hardware" or "" by
    // "deferred" does not.
    const SettingsCase cases[] = {
        {"no file", QByteArray(), true,
         [](QSettings& after, const QString&) {
             EXPECT_EQ(after.value("settingsVersion").toInt(), 1);
             EXPECT_EQ(after.value("engine").toString(), "deferred");
             EXPECT_FALSE(after.contains("language")) << "the registry does not know the key";
         },
         false},
        {"file without settingsVersion starts again from language and version", "[General]\nlanguage=en\nuuid=abc\n",
         true, startsAgainFromTheDefaults, true},
        {"settingsVersion 0", "[General]\nsettingsVersion=0\nuuid=abc\n", true, startsAgainFromTheDefaults, true},
        {"settingsVersion not a number", "[General]\nsettingsVersion=one\nuuid=abc\n", true, startsAgainFromTheDefaults,
         true},
        {"binary garbage", QByteArray::fromHex("7f454c46 02010000 fffe3d01 0a 7575696400 3d6162630a 8081"), true,
         startsAgainFromTheDefaults, true},
        {"UTF-16", utf16("[General]\nsettingsVersion=1\nuuid=abc\n"), true, startsAgainFromTheDefaults, true},
        {"hardware engine", "[General]\nsettingsVersion=1\nengine=hardware\nuuid=abc\n", true,
         [](QSettings& after, const QString&) {
             EXPECT_EQ(after.value("engine").toString(), "deferred");
             EXPECT_EQ(after.value("uuid").toString(), "abc");
         },
         false},
        {"empty engine", "[General]\nsettingsVersion=1\nengine=\n", true,
         [](QSettings& after, const QString&) { EXPECT_EQ(after.value("engine").toString(), "deferred"); }, false},
        {"software engine stays", "[General]\nsettingsVersion=1\nengine=software\n", true,
         [](QSettings& after, const QString&) { EXPECT_EQ(after.value("engine").toString(), "software"); }, false},
        {"hand-written comma separator", "[General]\nsettingsVersion=1\n[CSVDriver]\nImport\\columnSeparator=,\n", true,
         [](QSettings& after, const QString&) {
             EXPECT_EQ(after.value("CSVDriver/Import/columnSeparator").toString(), ",");
         },
         false},
        {"refused key: only it takes its default",
         "[General]\nsettingsVersion=1\nengine=software\nuuid=abc\n"
         "[CSVDriver]\nImport\\columnSeparator=\n"
         "[Privacy]\nsendreport=false\n[viewer]\nui\\maximize=false\n",
         false,
         [](QSettings& after, const QString& error) {
             EXPECT_TRUE(error.contains("CSVDriver/Import/columnSeparator")) << error.toStdString();
             EXPECT_EQ(after.value("CSVDriver/Import/columnSeparator").toString(), ",");
             EXPECT_EQ(after.value("uuid").toString(), "abc");
             EXPECT_EQ(after.value("Privacy/sendreport").toString(), "false");
             EXPECT_EQ(after.value("viewer/ui/maximize").toString(), "false");
             EXPECT_EQ(after.value("engine").toString(), "software");
         },
         true},
    };
    for (const SettingsCase& row : cases) {
        // Names the row in failures raised inside the check functions, which do not know it.
        SCOPED_TRACE(row.name);
        // Without this the file or backup of the previous row would decide the result: "no file"
        // needs an empty place, and a leftover .bak would look like one made by this start.
        QFile::remove(userSettingsPath());
        QFile::remove(userSettingsPath() + ".bak");
        // Null and empty differ: a null array means no file, an empty one would be written as an
        // empty file.
        if (!row.file.isNull())
            writeFile(userSettingsPath(), row.file);
        PluginManager application;
        QTranslator translator;
        QString error;
        EXPECT_EQ(startToSettings(application, translator, &error), row.accepted);
        EXPECT_EQ(error.isEmpty(), row.accepted) << error.toStdString();
        // The application is finished before the file is read, so the check sees what the next
        // start would find.
        application.applicationFinished();

        QSettings after(userSettingsPath(), QSettings::IniFormat);
        row.check(after, error);
        EXPECT_EQ(QFile::exists(userSettingsPath() + ".bak"), row.keptAsBackup);
        if (row.keptAsBackup) {
            // Compared byte for byte, so the backup has to hold the file as it was before any
            // repair.
            EXPECT_EQ(readFile(userSettingsPath() + ".bak"), row.file);
        }
    }
}

// The next start after a refused value goes through: the reset key holds
// its default, not the refused value again.
TEST_F(ShellSettings, StartAfterRefusalIsAccepted)
{
    writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\n[CSVDriver]\nImport\\columnSeparator=\n");
    QString error;
    ASSERT_FALSE(startToSettings(&error));
    // The first application has to be finished before a second one starts on the same file.
    finish();

    PluginManager again;
    QTranslator translator;
    EXPECT_TRUE(startToSettings(again, translator, &error)) << error.toStdString();
    again.applicationFinished();
}

TEST_F(ShellSettings, GermanWithoutItsTranslationFallsBackToEnglish)
{
    writeFile(userSettingsPath(), "[General]\nsettingsVersion=1\nlanguage=de\n");
    ASSERT_TRUE(startToSettings());
    // Tells the language in use, not the one asked for: the file says de, the call gives en.
    EXPECT_EQ(application().getLanguageCode(), QStringLiteral("en"));
    EXPECT_FALSE(mTranslator.isEmpty()) << "the English translation is installed";
    EXPECT_EQ(application().getSettingsPath(), userSettingsPath());
}

// The administrator's file is read, never written, also when the user may
// not write it.
TEST_F(ShellSettings, ReadOnlyAllUsersFileIsReadAndLeftAlone)
{
    const QByteArray text = "[General]\nsupportUrl=https://support.example/\n";
    writeFile(allUsersSettingsPath(), text);
    // Comes after the write, which needs a writable file.
    QFile::setPermissions(allUsersSettingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther);

    ASSERT_TRUE(startToSettings());
    EXPECT_EQ(application().getGlobalSettings().value("supportUrl").toString(),
              QStringLiteral("https://support.example/"));
    EXPECT_EQ(application().getSupportUrl(), QStringLiteral("https://support.example/"));
    // Finished before the comparison, so that anything written at the end of a run would be
    // noticed too.
    finish();

    EXPECT_EQ(readFile(allUsersSettingsPath()), text);
}

} // namespace
} // namespace kyd::test
