// The update procedure over a temporary installation: a stub launcher under
// a name of its own, the settings tool, a local HTTPS update server, fresh
// XDG folders and scripted boxes.

#include "oxUpdaterTestHttps.h"

#include "updater/UpdateContext.h"
#include "updater/UpdaterBox.h"
#include "updater/UpdaterIni.h"
#include "updater/UpdaterProcesses.h"
#include "updater/UpdaterSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

TEST(UpdaterSettings, TheViewerSettingsAreValidOnlyWithAVersionAndAnEngine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char* name;
        const char* text; // null: no file
        bool valid;
    };
    const Row rows[] = {
        {"version and deferred", "[General]\nsettingsVersion=3\nengine=deferred\n", true},
        {"version and software", "[General]\nsettingsVersion=12\nengine=software\n", true},
        {"trailing letters", "[General]\nsettingsVersion=3x\nengine=deferred\n", false},
        {"zero", "[General]\nsettingsVersion=0\nengine=deferred\n", false},
        {"empty version", "[General]\nsettingsVersion=\nengine=deferred\n", false},
        {"negative", "[General]\nsettingsVersion=-3\nengine=deferred\n", false},
        {"capital engine", "[General]\nsettingsVersion=3\nengine=Deferred\n", false},
        {"no engine", "[General]\nsettingsVersion=3\n", false},
        {"other section", "[Other]\nsettingsVersion=3\nengine=deferred\n", false},
        {"no file", nullptr, false},
    };
    int number = 0;
    for (const Row& row : rows) {
        const QString path = folder.filePath(QString("s%1.ini").arg(number++));
        if (row.text) {
            ASSERT_TRUE(oxUpdaterTest::writeFile(path, row.text));
        }
        EXPECT_EQ(ox::isUserSettingsValid(path.toStdString()), row.valid) << "case " << row.name;
    }
    EXPECT_FALSE(ox::isUserSettingsValid(folder.path().toStdString())) << "a folder";
}

struct OfferRow {
    const char* name;
    // Manifest entries as (id, display name, installer path on the server,
    // installer bytes given by the hash, installer served).
    bool secondEntry = true;
    const char* firstName = "Qor Viewer";
    bool wrongHash = false;
    const char* servedVersion = "2.4.4380.1";
    bool signedManifest = true;
    bool tampered = false;
    std::deque<ox::UpdaterButton> answers;
    bool dummyRuns = false;
    int installerRuns = 0;
    std::vector<std::string> captions;
    std::string lastText = {}; // empty: not checked
    // The manifest states the first installer this many bytes shorter.
    int statedShortBy = 0;
    bool replacedWhileAsked = false;
    // The same file (same inode) given other bytes while the user is asked.
    bool rewrittenWhileAsked = false;
};

const std::string kOfferDownload = "3DTrelk Qor - New version available for download";
const std::string kOfferInstall = "3DTrelk Qor - New version available to install";
const std::string kOfferRunning = "3DTrelk Qor - software is still running";
const std::string kOfferFailed = "3DTrelk Qor - Installation failed";
const std::string kOfferUpdateError = "3DTrelk Qor - Update Error";

class UpdateProcedure : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mRoot.isValid());
        QDir root(mRoot.path());
        for (const char* folder :
             {"config", "cache", "etc/3DTrelkQorX64", "install/bin", "install/lib", "install/data/resources"})
            ASSERT_TRUE(root.mkpath(folder));
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
        // No desktop gets notifications from these tests.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + path("nobus").toUtf8());
        qputenv("OX_STUB_LAUNCHES", path("launches").toUtf8());
        // A name of its own (a viewer of another checkout may be running),
        // and one per test, so that a relaunch of an earlier test that is
        // still ending is no instance of this one.
        static int sUpdateProcedureRun = 0;
        mProgram = path(QString("install/bin/3DTrelkQorTest%1_%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(++sUpdateProcedureRun));
        ASSERT_TRUE(QFile::copy(OX_STUB_LAUNCHER, mProgram));
        ASSERT_TRUE(QFile::copy(OX_SETTINGS_TOOL, path("install/bin/3DTrelkQorSettings")));
        ASSERT_TRUE(
            oxUpdaterTest::writeFile(path("install/lib/libKydViewer.so"), QByteArray("\x7f"
                                                                                     "ELF FileVersion=2.4.4380.0\n")));
        ASSERT_TRUE(oxUpdaterTest::makeSigningKey(path("install/data/resources"), "update-key"));

        mContext.folders.program = mProgram.toStdString();
        mContext.folders.prefix = path("install/").toStdString();
        mContext.folders.libraries = path("install/lib/").toStdString();
        mContext.folders.data = path("install/data/").toStdString();
        mContext.folders.userSettings = path("config/3DTrelkQorX64/Settings.ini").toStdString();
        mContext.folders.machineSettings = path("etc/3DTrelkQorX64/Settings.ini").toStdString();
        mContext.folders.defaultCache = path("cache/3DTrelkQorX64").toStdString();
        mContext.downloadOptions.lowSpeedSeconds = 2;
        setUpdateAddress("https://127.0.0.1:9");

        ox::setUpdaterBoxHandler([this](const std::string& text, const std::string& caption, ox::UpdaterButtons) {
            mBoxes.push_back(caption + "|" + text);
            if (mOnBox)
                mOnBox(mBoxes.size());
            if (mAnswers.empty())
                return ox::UpdaterButton::Ok;
            const ox::UpdaterButton answer = mAnswers.front();
            mAnswers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        ox::setUpdaterBoxHandler({});
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "OX_STUB_LAUNCHES"})
            qunsetenv(name);
        if (mDummy.state() != QProcess::NotRunning) {
            mDummy.kill();
            mDummy.waitForFinished(5000);
        }
    }

    QString path(const QString& relative) const { return mRoot.filePath(relative); }

    void setUpdateAddress(const std::string& address)
    {
        ASSERT_TRUE(oxUpdaterTest::writeFile(path("etc/3DTrelkQorX64/Settings.ini"),
                                             QByteArray("[General]\nupdaterUrl=") + address.c_str() + "\n"));
    }
    void writeValidSettings(const char* installed)
    {
        ASSERT_TRUE(QDir().mkpath(path("config/3DTrelkQorX64")));
        ASSERT_TRUE(oxUpdaterTest::writeFile(path("config/3DTrelkQorX64/Settings.ini"),
                                             QByteArray("[General]\nsettingsVersion=2\nengine=software\n"
                                                        "[Plugins]\nInstalledPlugins=") +
                                                 installed + "\n"));
    }

    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), mProgram.toStdString());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = ox::runUpdater(mContext, int(arguments.size()), argv.data());
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return result;
    }

    // The launches the stub recorded, each its argument list; waits for
    // `count` of them (they are not waited for by the procedure).
    std::vector<QStringList> launches(int count)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<QStringList> result;
        do {
            result.clear();
            QStringList current;
            for (const QString& line : QString::fromUtf8(oxUpdaterTest::readFile(path("launches"))).split('\n')) {
                if (line == "--") {
                    result.push_back(current);
                    current.clear();
                } else if (!line.isEmpty() || !current.isEmpty()) {
                    current << line;
                }
            }
            if (int(result.size()) >= count)
                break;
            QThread::msleep(20);
        } while (timer.elapsed() < 5000);
        return result;
    }

    // program empty: this installation's launcher; display null: ours.
    void startDummyInstance(const QString& program = QString(), const char* display = nullptr)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display)
            environment.insert("DISPLAY", display);
        mDummy.setProcessEnvironment(environment);
        mDummy.start(program.isEmpty() ? mProgram : program, {"--hold"});
        ASSERT_TRUE(mDummy.waitForStarted(5000));
    }
    void stopDummyInstance()
    {
        mDummy.kill();
        mDummy.waitForFinished(5000);
    }

    // Runs the procedure once per row against a local update server whose
    // manifest offers "Qor Viewer" (and, in some rows, "Extra").
    void checkOffers(const std::vector<OfferRow>& rows)
    {
        writeValidSettings("QOR/EXTRA");
        oxUpdaterTest::HttpsServer server;
        ASSERT_TRUE(server.isRunning());
        mContext.downloadOptions.caBundle = server.caBundle();
        // One trailing "/" is dropped before "/version.xml" is added.
        setUpdateAddress(server.url() + "/updates/");
        const QString record = path("installed");
        // Each installer records which bytes ran: "<marker> <version>".
        const auto installer = [&](const char* version, const char* marker = "checked") {
            return QByteArray("#!/bin/sh\n# FileVersion=") + version + "\necho \"" + marker + " " + version +
                   "\" >> '" + record.toUtf8() + "'\n";
        };
        for (const OfferRow& row : rows) {
            QFile::remove(record);
            QFile::remove(path("launches"));
            QDir(server.root()).removeRecursively();
            const QByteArray first = installer(row.servedVersion);
            const QByteArray hash =
                QCryptographicHash::hash(row.wrongHash ? QByteArray("other") : first, QCryptographicHash::Sha256)
                    .toHex();
            ASSERT_TRUE(server.serve("updates/qor.run", first));
            ASSERT_TRUE(server.serve("extra/extra.run", installer("2.4.4380.1")));
            const QByteArray extraHash =
                QCryptographicHash::hash(installer("2.4.4380.1"), QCryptographicHash::Sha256).toHex();
            QByteArray manifest =
                "<updates>\n<update id=\"QOR\" url=\"\" displayName=\"" + QByteArray(row.firstName) +
                "\" refFile=\"KydViewer\" version=\"2.4.4380.1\" platform=\"X64\" filename=\"qor.run\" "
                "sha256=\"" +
                hash + "\" size=\"" + QByteArray::number(first.size() - row.statedShortBy) + "\"/>\n";
            if (row.secondEntry)
                manifest += "<update id=\"EXTRA\" url=\"" + QByteArray::fromStdString(server.url()) +
                            "/extra\" displayName=\"Extra\" refFile=\"KydViewer\" version=\"2, 4, 4380, 1\" "
                            "platform=\"X64\" filename=\"extra.run\" sha256=\"" +
                            extraHash + "\" size=\"" + QByteArray::number(installer("2.4.4380.1").size()) + "\"/>\n";
            manifest += "</updates>\n";
            ASSERT_TRUE(server.serve("updates/version.xml", manifest));
            if (row.signedManifest) {
                const QByteArray signature = oxUpdaterTest::signFile(path("install/data/resources"), "update-key",
                                                                     server.root() + "/updates/version.xml");
                ASSERT_EQ(signature.size(), 64);
                ASSERT_TRUE(server.serve("updates/version.xml.sig", signature));
            }
            if (row.tampered) {
                ASSERT_TRUE(server.serve("updates/version.xml", manifest + " "));
            }
            // The relaunched viewer still runs when the installation is offered;
            // at the first Retry box the user closes it.
            mOnBox = [&](size_t) {
                // The relaunched stub is the viewer of this run: it records
                // its arguments and ends, before the user gets to install.
                if (mBoxes.back().rfind(kOfferDownload, 0) == 0) {
                    QElapsedTimer timer;
                    timer.start();
                    while (ox::otherInstanceRuns({.programs = {mProgram.toStdString()}}) &&
                           timer.elapsed() < 5000)
                        QThread::msleep(10);
                }
                if (row.dummyRuns && mBoxes.back().rfind(kOfferInstall, 0) == 0)
                    startDummyInstance();
                // Another file, of the same version, put at the installer's
                // path while the user is asked.
                if (row.replacedWhileAsked && mBoxes.back().rfind(kOfferInstall, 0) == 0) {
                    for (const QFileInfo& run :
                         QDir(path("cache/3DTrelkQorX64/Updater")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        const QString downloaded = run.filePath() + "/Qor Viewer.run";
                        if (!QFileInfo::exists(downloaded))
                            continue;
                        ASSERT_TRUE(
                            oxUpdaterTest::writeFile(downloaded + ".new", installer(row.servedVersion, "replaced")));
                        ASSERT_TRUE(QFile::setPermissions(downloaded + ".new", QFileDevice::ReadOwner |
                                                                                   QFileDevice::WriteOwner |
                                                                                   QFileDevice::ExeOwner));
                        ASSERT_EQ(::rename(QFile::encodeName(downloaded + ".new").constData(),
                                           QFile::encodeName(downloaded).constData()),
                                  0);
                    }
                }
                if (row.rewrittenWhileAsked && mBoxes.back().rfind(kOfferInstall, 0) == 0) {
                    for (const QFileInfo& run :
                         QDir(path("cache/3DTrelkQorX64/Updater")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        const QString downloaded = run.filePath() + "/Qor Viewer.run";
                        if (!QFileInfo::exists(downloaded))
                            continue;
                        struct stat before {
                        }, after{};
                        ASSERT_EQ(::stat(QFile::encodeName(downloaded).constData(), &before), 0);
                        QFile file(downloaded);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        const QByteArray bytes = installer(row.servedVersion, "rewritten");
                        ASSERT_EQ(file.write(bytes), bytes.size());
                        file.close();
                        ASSERT_EQ(::stat(QFile::encodeName(downloaded).constData(), &after), 0);
                        ASSERT_EQ(after.st_ino, before.st_ino);
                    }
                }
                if (mBoxes.back().rfind(kOfferRunning, 0) == 0 && mAnswers.front() == ox::UpdaterButton::Retry) {
                    mDummy.kill();
                    mDummy.waitForFinished(5000);
                }
            };
            mBoxes.clear();
            mAnswers = row.answers;
            mContext.pending.clear();
            const QStringList before = server.requests();

            EXPECT_EQ(run({}), 0) << "case " << row.name;

            std::vector<std::string> captions;
            for (const std::string& box : mBoxes)
                captions.push_back(box.substr(0, box.find('|')));
            EXPECT_EQ(captions, row.captions) << "case " << row.name;
            if (!row.lastText.empty() && !mBoxes.empty()) {
                EXPECT_EQ(mBoxes.back().substr(mBoxes.back().find('|') + 1), row.lastText) << "case " << row.name;
            }
            if (row.secondEntry && !mBoxes.empty()) {
                EXPECT_NE(mBoxes[0].find("A new version (version 2.4.4380.1) for Qor Viewer is available (your current "
                                         "version is 2.4.4380.0).\nA new version (version 2.4.4380.1) for Extra"),
                          std::string::npos)
                    << "case " << row.name << ": " << mBoxes[0];
            }
            const QStringList requested = server.requests().mid(before.size());
            EXPECT_EQ(requested.mid(0, 1), QStringList{"/updates/version%2Exml"}) << "case " << row.name;
            const bool downloaded = row.answers.size() > 0 && row.answers[0] == ox::UpdaterButton::Yes;
            EXPECT_EQ(requested.contains("/updates/qor%2Erun"), downloaded) << "case " << row.name;
            EXPECT_EQ(requested.contains("/extra/extra%2Erun"), downloaded && row.secondEntry) << "case " << row.name;

            // Started, not waited for: give an installer its moment.
            QStringList ran;
            for (int wait = 0; wait < 100; ++wait) {
                ran = QString::fromUtf8(oxUpdaterTest::readFile(record)).split('\n', Qt::SkipEmptyParts);
                if (int(ran.size()) >= row.installerRuns && (row.installerRuns == 0 ? wait >= 10 : true))
                    break;
                QThread::msleep(20);
            }
            ASSERT_EQ(ran.size(), row.installerRuns) << "case " << row.name;
            if (row.installerRuns == 1) {
                EXPECT_EQ(ran[0], QString("checked ") + row.servedVersion) << "case " << row.name;
            }
            EXPECT_EQ(launches(1).size(), 1u) << "case " << row.name << ": the viewer is relaunched in every case";
            if (mDummy.state() != QProcess::NotRunning) {
                mDummy.kill();
                mDummy.waitForFinished(5000);
            }
        }
    }

    QTemporaryDir mRoot;
    QString mProgram;
    ox::UpdateContext mContext;
    std::vector<std::string> mBoxes;
    std::deque<ox::UpdaterButton> mAnswers;
    std::function<void(size_t)> mOnBox;
    QProcess mDummy;
};

TEST_F(UpdateProcedure, AFirstStartRunsTheSettingsToolThenRelaunchesWithTheArgumentsWhole)
{
    // A kernel that exports `csNoStore` takes the update road.
    ASSERT_TRUE(QFile::copy(OX_STUB_KERNEL_STORE, path("install/lib/libKydKernel.so")));
    EXPECT_EQ(run({"a b.qor3d", "say \"hi\"", ""}), 0);

    const QString settings = path("config/3DTrelkQorX64/Settings.ini");
    EXPECT_TRUE(ox::isUserSettingsValid(settings.toStdString()));
    EXPECT_EQ(ox::readIniValue(settings.toStdString(), "General", "settingsVersion", ""), "1");
    EXPECT_EQ(ox::readIniValue(settings.toStdString(), "General", "engine", ""), "deferred");
    EXPECT_EQ(ox::readIniValue(settings.toStdString(), "DBCache", "cacheFolder", "NONE"),
              path("cache/3DTrelkQorX64").toStdString());
    EXPECT_EQ(ox::readIniValue(settings.toStdString(), "Plugins", "InstalledPlugins", "NONE"), "");
    const std::vector<QStringList> started = launches(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (QStringList{mProgram, "a b.qor3d", "say \"hi\"", "", "--start"}));
    EXPECT_TRUE(mBoxes.empty()) << "offline: nothing shows";
    EXPECT_TRUE(QDir(path("cache/3DTrelkQorX64/Updater")).isEmpty()) << "the run folder is removed";
}

TEST_F(UpdateProcedure, ASecondStartOnThisDisplayHandsItselfToTheRunningViewer)
{
    startDummyInstance();
    EXPECT_EQ(run({}), 0);
    // Each relaunch records itself when it gets to it: the first must be in
    // before the second starts, or a loaded machine may write them swapped.
    ASSERT_EQ(launches(1).size(), 1u);
    EXPECT_EQ(run({"model.qor3d"}), 0);
    // Without files too: the running viewer comes forward.
    const std::vector<QStringList> started = launches(2);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (QStringList{mProgram, "--start"}));
    EXPECT_EQ(started[1], (QStringList{mProgram, "model.qor3d", "--start"}));
    EXPECT_FALSE(QFileInfo::exists(path("config/3DTrelkQorX64/Settings.ini"))) << "no settings check";
    EXPECT_TRUE(mBoxes.empty());
}

TEST_F(UpdateProcedure, AViewerOfAnotherInstallationOrDisplayDoesNotStopTheStart)
{
    ASSERT_TRUE(QDir(mRoot.path()).mkpath("other/bin"));
    const QString elsewhere = path("other/bin/") + QFileInfo(mProgram).fileName();
    ASSERT_TRUE(QFile::copy(OX_STUB_LAUNCHER, elsewhere));
    const char* otherDisplay = qgetenv("DISPLAY") == ":97" ? ":98" : ":97";
    struct Row {
        const char* name;
        QString program;
        const char* display;
    };
    const Row rows[] = {
        {"the same name in another installation", elsewhere, nullptr},
        {"this installation on another display", QString(), otherDisplay},
    };
    for (const Row& row : rows) {
        QFile::remove(path("launches"));
        QFile::remove(path("config/3DTrelkQorX64/Settings.ini"));
        startDummyInstance(row.program, row.display);
        EXPECT_EQ(run({}), 0) << "case " << row.name;
        EXPECT_TRUE(ox::isUserSettingsValid(path("config/3DTrelkQorX64/Settings.ini").toStdString()))
            << "case " << row.name << ": the settings tool ran";
        const std::vector<QStringList> started = launches(1);
        ASSERT_EQ(started.size(), 1u) << "case " << row.name;
        EXPECT_EQ(started[0], (QStringList{mProgram, "--start"})) << "case " << row.name;
        stopDummyInstance();
    }
}

TEST_F(UpdateProcedure, OffersDownloadsAndInstallsTheFirstOnceTheProductIsClosed)
{
    using ox::UpdaterButton;
    checkOffers({{.name = "two listed, first installed",
                  .answers = {UpdaterButton::Yes, UpdaterButton::Yes},
                  .installerRuns = 1,
                  .captions = {kOfferDownload, kOfferInstall}},
                 {.name = "no download", .answers = {UpdaterButton::No}, .captions = {kOfferDownload}},
                 {.name = "install declined",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes, UpdaterButton::No},
                  .captions = {kOfferDownload, kOfferInstall}},
                 {.name = "retry while an instance runs",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes, UpdaterButton::Yes, UpdaterButton::Retry},
                  .dummyRuns = true,
                  .installerRuns = 1,
                  .captions = {kOfferDownload, kOfferInstall, kOfferRunning}},
                 {.name = "cancel while an instance runs",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes, UpdaterButton::Yes, UpdaterButton::Cancel},
                  .dummyRuns = true,
                  .captions = {kOfferDownload, kOfferInstall, kOfferRunning}}});
}

TEST_F(UpdateProcedure, NothingUncheckedIsOfferedOrRun)
{
    using ox::UpdaterButton;
    checkOffers({{.name = "wrong hash",
                  .secondEntry = false,
                  .wrongHash = true,
                  .answers = {UpdaterButton::Yes},
                  .captions = {kOfferDownload, kOfferFailed},
                  .lastText = "Error while installing Qor Viewer (Error :Installer was corrupted).\n"},
                 {.name = "wrong version marker",
                  .secondEntry = false,
                  .servedVersion = "2.4.4380.7",
                  .answers = {UpdaterButton::Yes},
                  .captions = {kOfferDownload, kOfferFailed},
                  .lastText = "Error while installing Qor Viewer (Error :Bad version was downloaded).\n"},
                 {.name = "a name that leaves the folder", .secondEntry = false, .firstName = "../evil"},
                 {.name = "unsigned", .secondEntry = false, .signedManifest = false, .captions = {kOfferUpdateError}},
                 {.name = "tampered", .secondEntry = false, .tampered = true, .captions = {kOfferUpdateError}}});
}

// The bytes that were checked are the bytes that run; a download is cut at
// the size its entry states.
TEST_F(UpdateProcedure, OnlyTheCheckedBytesOfTheStatedSizeRun)
{
    using ox::UpdaterButton;
    const std::string failed = "3DTrelk Qor - Download Error";
    checkOffers({{.name = "replaced while the user is asked",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes, UpdaterButton::Yes},
                  .installerRuns = 1,
                  .captions = {kOfferDownload, kOfferInstall},
                  .replacedWhileAsked = true},
                 {.name = "rewritten in place while the user is asked",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes, UpdaterButton::Yes},
                  .installerRuns = 1,
                  .captions = {kOfferDownload, kOfferInstall},
                  .rewrittenWhileAsked = true},
                 {.name = "larger than its entry states",
                  .secondEntry = false,
                  .answers = {UpdaterButton::Yes},
                  .captions = {kOfferDownload, failed},
                  .lastText = "Error while downloading Qor Viewer (Error : Download failed).\n",
                  .statedShortBy = 1}});
}

// A manifest past its cap is refused before the rest of it is read, and its
// signature is never fetched.
TEST_F(UpdateProcedure, AManifestPastItsCapIsRefusedBeforeItsSignatureIsFetched)
{
    writeValidSettings("QOR");
    oxUpdaterTest::HttpsServer server;
    ASSERT_TRUE(server.isRunning());
    mContext.downloadOptions.caBundle = server.caBundle();
    setUpdateAddress(server.url() + "/updates");
    ASSERT_TRUE(server.serve("updates/version.xml", "<updates>" + QByteArray(600 * 1024, ' ') + "</updates>"));
    ASSERT_TRUE(server.serve("updates/version.xml.sig", QByteArray(64, 's')));
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(server.requests(), QStringList{"/updates/version%2Exml"});
    ASSERT_EQ(mBoxes.size(), 1u);
    EXPECT_EQ(mBoxes[0].substr(0, mBoxes[0].find('|')), kOfferUpdateError);
    EXPECT_TRUE(QDir(path("cache/3DTrelkQorX64/Updater")).isEmpty());
    EXPECT_EQ(launches(1).size(), 1u);
}

TEST_F(UpdateProcedure, TheCacheCleanUpRemovesLinksNotWhatTheyPointAt)
{
    writeValidSettings("QOR");
    const QString updater = path("cache/3DTrelkQorX64/Updater");
    ASSERT_TRUE(QDir().mkpath(updater + "/QorOld/inner"));
    ASSERT_TRUE(QDir().mkpath(path("outside/folder")));
    ASSERT_TRUE(oxUpdaterTest::writeFile(path("outside/file"), "kept"));
    ASSERT_TRUE(oxUpdaterTest::writeFile(path("outside/folder/file"), "kept"));
    ASSERT_TRUE(QFile::link(path("outside/file"), updater + "/link"));
    ASSERT_TRUE(QFile::link(path("outside/folder"), updater + "/QorOld/inner/folderLink"));
    ASSERT_TRUE(oxUpdaterTest::writeFile(updater + "/QorOld/old.run", "old"));

    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(QDir(updater).isEmpty());
    EXPECT_EQ(oxUpdaterTest::readFile(path("outside/file")), "kept");
    EXPECT_EQ(oxUpdaterTest::readFile(path("outside/folder/file")), "kept");
    EXPECT_TRUE(mBoxes.empty());
}

TEST_F(UpdateProcedure, AnUpdaterFolderThatIsALinkIsNotUsed)
{
    writeValidSettings("QOR");
    ASSERT_TRUE(QDir().mkpath(path("cache/3DTrelkQorX64")));
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    ASSERT_TRUE(oxUpdaterTest::writeFile(path("elsewhere/file"), "kept"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("cache/3DTrelkQorX64/Updater")));

    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(mBoxes, std::vector<std::string>{"3DTrelk Qor - Update Error|Update procedure could not launch, please "
                                               "consider downloading 3DTrelk Qor again"});
    EXPECT_EQ(QDir(path("elsewhere")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"file"});
    EXPECT_EQ(launches(1).size(), 1u);
}

} // namespace
