// The run's log file, and what reports may carry and when they may leave.
// The reports' uploads themselves are seen by the launch tests, with real
// processes and the loopback receiver.

#include "kydShellFixture.h"

#include "viewer/shell/KydReports.h"

#include "system/oxLog.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>

namespace kyd::test {
namespace {

TEST(ShellReports, TheHomeFolderIsHiddenWhereverAPathStartsWithIt)
{
    // The character after the home text decides. In "/home/ann/parts" a slash follows and in the
    // quoted row a quote, so the text becomes "~"; in "/home/anna" and "/home/ann.old" the name
    // goes on, so it stays. A home of "/" or "" would otherwise match far too much.
    const struct {
        const char* name;
        const char* text;
        const char* home;
        const char* expected;
    } rows[] = {
        {"file below home", "open /home/ann/parts/a.stp failed", "/home/ann", "open ~/parts/a.stp failed"},
        {"home itself, quoted", "{\"dir\":\"/home/ann\"}", "/home/ann", "{\"dir\":\"~\"}"},
        {"trailing slash of the setting", "/home/ann/x", "/home/ann/", "~/x"},
        {"every occurrence", "/home/ann/a;/home/ann/b", "/home/ann", "~/a;~/b"},
        {"a longer name is someone else", "/home/anna/x /home/ann.old/y", "/home/ann", "/home/anna/x /home/ann.old/y"},
        {"root home changes nothing", "/etc/x", "/", "/etc/x"},
        {"empty home changes nothing", "/etc/x", "", "/etc/x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HideHomeFolder(row.text, row.home), row.expected) << "case " << row.name;
}

TEST(ShellReports, OnlyAStoredYesAllowsReports)
{
    TestSettingsFolder folder;
    QSettings& settings = folder.settings();
    // Nothing is stored yet, so a missing key has to count as a no.
    EXPECT_FALSE(IsReportingAllowed(settings)) << "never asked";
    settings.setValue("Privacy/sendreport", false);
    EXPECT_FALSE(IsReportingAllowed(settings));
    settings.setValue("Privacy/sendreport", true);
    EXPECT_TRUE(IsReportingAllowed(settings));
}

// The log is one object for the whole process, so a file handler installed by one test would still
// be there in the next. The destructor of this class runs before those of its bases and takes the
// handler off first.
class ShellLogFile : public ShellTest {
protected:
    ~ShellLogFile() override
    {
        if (ox::oxLog::msInstance)
            ox::oxLog::msInstance->removeFileHandler();
    }
    static void record(const std::string& text)
    {
        // Nothing is flushed here, yet contents() reads the file straight afterwards, so the file
        // handler must have written the record by then.
        ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr) << text.c_str();
    }
    static QByteArray contents(const QString& path)
    {
        // A file that cannot be opened gives "<missing>", which contains none of the "run N"
        // texts, so an absent backup fails its check.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(ShellLogFile, SixStartsKeepTheLogAndFourBackupsThePreviousRunFirst)
{
    ASSERT_TRUE(startToSettings());
    const QString log = mFolders.path("logs/viewer.log");
    QDir().mkpath(mFolders.path("logs"));
    application().getSettings().setValue("Logging/logFile", log);
    // Each start moves the previous log to _0 and shifts the older ones. After six starts the log
    // holds run 6, _0 run 5, _1 run 4, _2 run 3 and _3 run 2, while run 1 is gone.
    for (int run = 1; run <= 6; ++run) {
        setupLogFile(&application());
        record("run " + std::to_string(run));
    }
    EXPECT_TRUE(contents(log).contains("run 6"));
    for (int backup = 0; backup < 4; ++backup) {
        const QByteArray text = contents(log + QStringLiteral("_%1.back").arg(backup));
        EXPECT_TRUE(text.contains(("run " + std::to_string(5 - backup)).c_str())) << "backup " << backup;
    }
    EXPECT_FALSE(QFile::exists(log + QStringLiteral("_4.back")));
    // The log and four backups; the count also catches a file left under an unexpected name.
    EXPECT_EQ(QDir(mFolders.path("logs")).entryList(QDir::Files).size(), 5);
}

TEST_F(ShellLogFile, ABlacklistSeparatedBySemicolonSilencesBothCategories)
{
    ASSERT_TRUE(startToSettings());
    application().getSettings().setValue("debuglogtypeblacklist", "kydAlpha;kydBeta");
    setupLogFile(&application());
    ox::oxLog& log = *ox::oxLog::msInstance;
    EXPECT_FALSE(log.isDebugSubTypeEnabled("kydAlpha"));
    EXPECT_FALSE(log.isDebugSubTypeEnabled("kydBeta"));
    EXPECT_TRUE(log.isDebugSubTypeEnabled("kydGamma"));
    // The categories are switched in the process-wide log, so they are enabled again for the tests
    // that follow.
    log.setDebugSubTypeEnabled("kydAlpha;kydBeta", true);
}

TEST_F(ShellLogFile, AnUnusablePathIsLoggedAndTheRunGoesOnWithoutFile)
{
    ASSERT_TRUE(startToSettings());
    const struct {
        const char* name;
        QString path;
    } rows[] = {{"a folder", mFolders.path("data")},
                {"a missing folder", mFolders.path("none/x/log.txt")},
                {"below a file", mFolders.path("config/3DTrelkQorX64/Settings.ini/log.txt")}};
    for (const auto& row : rows) {
        // A new capture for each row, so that a count of 1 refers to this row alone.
        ox::test::oxTestLogCapture capture;
        application().getSettings().setValue("Logging/logFile", row.path);
        setupLogFile(&application());
        EXPECT_EQ(capture.count("Fail to install log file handler to"), 1) << "case " << row.name;
        EXPECT_TRUE(ox::oxLog::msInstance->getCurrentLogFileNameUtf8().empty()) << "case " << row.name;
        record("still logging");
        EXPECT_EQ(capture.count("still logging"), 1) << "case " << row.name;
    }
    EXPECT_TRUE(QFileInfo(mFolders.path("data")).isDir()) << "a folder named as the log is not rotated away";
}

} // namespace
} // namespace kyd::test
