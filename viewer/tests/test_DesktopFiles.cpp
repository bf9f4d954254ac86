// The installation as a desktop sees it: `cmake --install` of this build into
// a temporary prefix, the MIME cache built there as a package's post-install
// step would, and the file types named by Qt's MIME database over that
// prefix alone.

#include "viewer/actions/HelpActions.h"
#include "viewer/app/KydInstanceKey.h"
#include "viewer/shell/AboutWidget.h"
#include "viewer/shell/KydSingleInstance.h"
#include "viewer/shell/KydViewerFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    bool ok = false;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    ToolRun run;
    run.ok = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    run.output = QString::fromUtf8(tool.readAll());
    return run;
}

// component empty: everything.
ToolRun install(const QString& prefix, const QString& component = QString())
{
    QStringList arguments{QStringLiteral("--install"), QStringLiteral(KYD_PROJECT_BINARY_DIR),
                          QStringLiteral("--prefix"), prefix};
    if (!component.isEmpty())
        arguments << QStringLiteral("--component") << component;
    return runTool(QStringLiteral(KYD_CMAKE_COMMAND), arguments);
}

TEST(DesktopFiles, TheInstalledProgramFindsItsLibrariesDataAndDesktopEntryInThePrefix)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const ToolRun installed = install(prefix.path());
    ASSERT_TRUE(installed.ok) << qPrintable(installed.output);

    const QFileInfo program(prefix.filePath(QStringLiteral("bin/3dtrelk-viewer")));
    ASSERT_TRUE(program.isExecutable());
    // The program opens the viewer library by name from the prefix's lib/,
    // and every library of either resolves from the prefix, none from the
    // build tree.
    const ToolRun dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), program.filePath()});
    ASSERT_TRUE(dynamic.ok) << qPrintable(dynamic.output);
    EXPECT_TRUE(dynamic.output.contains(QLatin1String("[$ORIGIN/../lib]"))) << qPrintable(dynamic.output);
    const QString viewerLibrary = prefix.filePath(QStringLiteral("lib/libKydViewer.so"));
    // The hardware report's device listing runs this program, found beside the viewer's.
    const QString devices = prefix.filePath(QStringLiteral("bin/3dtrelk-devices"));
    EXPECT_TRUE(QFileInfo(devices).isExecutable());
    for (const QString& binary : {program.filePath(), viewerLibrary, devices}) {
        const ToolRun libraries = runTool(QStringLiteral("ldd"), {binary});
        ASSERT_TRUE(libraries.ok) << qPrintable(binary) << qPrintable(libraries.output);
        EXPECT_FALSE(libraries.output.contains(QLatin1String("not found"))) << qPrintable(libraries.output);
        EXPECT_FALSE(libraries.output.contains(QStringLiteral(KYD_PROJECT_BINARY_DIR))) << qPrintable(libraries.output);
    }
    const ToolRun viewerLibraries = runTool(QStringLiteral("ldd"), {viewerLibrary});
    EXPECT_TRUE(
        viewerLibraries.output.contains(QStringLiteral("libKydKernel.so => ") + prefix.path() + QLatin1Char('/')))
        << qPrintable(viewerLibraries.output);

    for (const char* file :
         {// opened by name at run time, not linked
          "lib/liboxCoreTechnoImplementation.so", "share/3dtrelk/resources/XML/oxDMShaders.xml",
          "share/3dtrelk/resources/languages/3DTrelk_en.qm",
          "share/3dtrelk/resources/textures/annotation_leader_shape.png",
          // the lighting's environment map, its whole chain
          "share/3dtrelk/resources/EnvMaps/shinyglass_e/shiny_m00_c00.jpg",
          "share/3dtrelk/resources/EnvMaps/shinyglass_e/shiny_m07_c05.jpg", "share/3dtrelk/samples/sample.obj",
          "share/3dtrelk/samples/sample.veb",
          // the renderer reads "resources" beside the running program
          "bin/resources/XML/oxDMShaders.xml", "bin/resources/EnvMaps/shinyglass_e/shiny_m00_c03.jpg",
          "share/icons/hicolor/scalable/apps/3dtrelk.svg",
          // what the user starts, and the library it hands the command line to
          "bin/3DTrelkQor", "lib/liboxUpdater.so", "share/icons/hicolor/16x16/apps/3dtrelk.png",
          "share/icons/hicolor/256x256/apps/3dtrelk.png"})
        EXPECT_TRUE(QFileInfo::exists(prefix.filePath(QString::fromUtf8(file)))) << file;

    // The help actions and the about box open the documents of the data
    // folder the installed program finds from where it lies.
    const QString data = kyd::KydViewerFolders::GetDataFolderOf(prefix.filePath(QStringLiteral("bin/")));
    EXPECT_EQ(data, prefix.filePath(QStringLiteral("share/3dtrelk/")));
    for (const char* document : {kyd::HelpAction::kManualFile, kyd::AboutWidget::kLicensesFile}) {
        QFile pdf(data + QStringLiteral("documentation/") + QString::fromUtf8(document));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << document;
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << document;
    }

    const QString entry = prefix.filePath(QStringLiteral("share/applications/3dtrelk.desktop"));
    const ToolRun validation = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_TRUE(validation.ok) << qPrintable(validation.output);
    EXPECT_TRUE(validation.output.trimmed().isEmpty()) << qPrintable(validation.output);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("\nExec=3DTrelkQor %F\n")));
    for (const char* type : {"application/x-3dtrelk-project;", "application/x-3dtrelk-scene;", "model/obj;"})
        EXPECT_TRUE(text.contains(QLatin1String(type))) << type;
}

// Qt reads the data folders once per process; each case has a process of its own.
TEST(DesktopFiles, TheMimeDatabaseNamesProjectsAndSceneStreamsByNameAndByContent)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const ToolRun installed = install(prefix.path(), QStringLiteral("desktop"));
    ASSERT_TRUE(installed.ok) << qPrintable(installed.output);
    const ToolRun cache =
        runTool(QStringLiteral("update-mime-database"), {prefix.filePath(QStringLiteral("share/mime"))});
    ASSERT_TRUE(cache.ok) << qPrintable(cache.output);
    ASSERT_TRUE(QFileInfo::exists(prefix.filePath(QStringLiteral("share/mime/mime.cache"))));
    qputenv("XDG_DATA_DIRS", prefix.filePath(QStringLiteral("share")).toUtf8());
    qputenv("XDG_DATA_HOME", prefix.filePath(QStringLiteral("no-user-data")).toUtf8());

    const QMimeDatabase types;
    const QString project = QStringLiteral("application/x-3dtrelk-project");
    const QString scene = QStringLiteral("application/x-3dtrelk-scene");
    struct ByName {
        const char* file;
        QString type;
    };
    for (const ByName& row : {ByName{"Assembly.qor3d", project}, ByName{"assembly.trelk", project},
                              ByName{"part.veb", scene}, ByName{"PART.VEB", scene}})
        EXPECT_EQ(types.mimeTypeForFile(QString::fromUtf8(row.file), QMimeDatabase::MatchExtension).name(), row.type)
            << row.file;

    QFile sample(QStringLiteral(KYD_PROJECT_BINARY_DIR "/viewer/samples/sample.veb"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    struct ByContent {
        QByteArray bytes;
        QString type;
    };
    for (const ByContent& row : {ByContent{QByteArray("OX 3dTRELK V4.1", 16) + QByteArray(48, '\0'), project},
                                 ByContent{sample.read(4096), scene}})
        EXPECT_EQ(types.mimeTypeForData(row.bytes).name(), row.type) << row.bytes.left(12).constData();
    EXPECT_NE(types.mimeTypeForData(QByteArray("OX 3dTRELL V4.1")).name(), project);
}

// A start of the installed program as the desktop entry makes it, without
// files, with a new home. The viewer it would hand over to is the test's: it
// holds the lock and listens on the socket of the installation and display,
// and answers as a viewer would. Other programs named like the launcher stand
// in for viewers elsewhere: /bin/sleep copied to their path.
class InstalledStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mPrefix.isValid());
        const ToolRun installed = install(mPrefix.path());
        ASSERT_TRUE(installed.ok) << qPrintable(installed.output);
        mInstallation = QFileInfo(mPrefix.path()).canonicalFilePath() + QLatin1Char('/');
        mRuntime = mPrefix.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(mRuntime));
        ASSERT_TRUE(QFile::setPermissions(mRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString key = QString::fromStdString(kyd::instanceKey(
            mInstallation.toStdString(),
            ox::displayOfEnvironment(qgetenv("DISPLAY").toStdString(), qgetenv("WAYLAND_DISPLAY").toStdString())));
        mLock = std::make_unique<QLockFile>(mRuntime + QLatin1Char('/') + key + QStringLiteral(".lock"));
        ASSERT_TRUE(mLock->tryLock(0));
        ASSERT_TRUE(mViewer.listen(mRuntime + QLatin1Char('/') + key + QStringLiteral(".socket")));
    }
    void TearDown() override
    {
        for (auto& process : mStandIns) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QString launcher() const { return mInstallation + QStringLiteral("bin/3DTrelkQor"); }

    // A sleeping process whose program is at path, drawing on display; a
    // path of the installation gets its program back once the process runs,
    // as an update replaces a running program.
    void standIn(const QString& path, const QString& display)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString kept = path + QStringLiteral(".kept");
        const bool occupied = QFileInfo::exists(path);
        if (occupied) {
            ASSERT_TRUE(QFile::rename(path, kept));
        }
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process->setProcessEnvironment(environment);
        process->start(path, {QStringLiteral("60")});
        ASSERT_TRUE(process->waitForStarted(5000));
        mStandIns.push_back(std::move(process));
        if (occupied) {
            ASSERT_EQ(std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData()), 0);
        }
    }

    struct Start {
        bool handedOver = false;
        QStringList files;
        bool settingsWritten = false;
        int exitCode = -1;
    };
    // The launcher started as the desktop entry does, with a home of its own.
    Start start(const QString& homeName)
    {
        const QString home = mPrefix.filePath(homeName);
        QDir().mkpath(home);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS", "TMPDIR"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), mRuntime);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home);
        program.start(launcher(), QStringList());
        Start result;
        if (!program.waitForStarted(5000))
            return result;
        if (mViewer.waitForNewConnection(60000)) {
            std::unique_ptr<QLocalSocket> socket(mViewer.nextPendingConnection());
            QByteArray message;
            while (socket->waitForReadyRead(10000)) {
                message += socket->readAll();
                if (kyd::KydSingleInstance::DecodeMessage(message, result.files)) {
                    result.handedOver = true;
                    socket->write("ack");
                    socket->waitForBytesWritten(5000);
                    break;
                }
            }
        }
        if (!program.waitForFinished(60000))
            program.kill();
        result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        result.settingsWritten = QFileInfo::exists(home + QStringLiteral("/.config/3DTrelkQorX64/Settings.ini"));
        return result;
    }

    QTemporaryDir mPrefix;
    QString mInstallation;
    QString mRuntime;
    std::unique_ptr<QLockFile> mLock;
    QLocalServer mViewer;
    std::vector<std::unique_ptr<QProcess>> mStandIns;
};

TEST_F(InstalledStart, ViewersOfAnotherInstallationOrDisplayDoNotStopAStartWithoutFiles)
{
    const QString ours = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    const QString other = ours == QLatin1String(":97") ? QStringLiteral(":98") : QStringLiteral(":97");
    standIn(mPrefix.filePath(QStringLiteral("other/bin/3DTrelkQor")), ours);
    standIn(launcher(), other);
    const Start first = start(QStringLiteral("home"));
    EXPECT_TRUE(first.settingsWritten) << "the first start of this home checks the settings";
    EXPECT_TRUE(first.handedOver) << "the start reaches the viewer of this installation and display";
    EXPECT_TRUE(first.files.isEmpty());
    EXPECT_EQ(first.exitCode, 0);
}

TEST_F(InstalledStart, AViewerOfThisInstallationOnThisDisplayIsBroughtForward)
{
    standIn(launcher(), QString::fromLocal8Bit(qgetenv("DISPLAY")));
    const Start second = start(QStringLiteral("home"));
    EXPECT_TRUE(second.handedOver) << "the running viewer is asked to come forward";
    EXPECT_TRUE(second.files.isEmpty());
    EXPECT_FALSE(second.settingsWritten) << "nothing of the update procedure runs twice";
    EXPECT_EQ(second.exitCode, 0);
}

} // namespace
