#include "viewer/app/KydHandOver.h"
#include "viewer/shell/KydSingleInstance.h"

#include "kernel/testsupport/kydTestApplication.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kyd::test {
namespace {

// A private runtime folder of the test's own, where the lock and the socket go.
class ShellHandOver : public ::testing::Test {
protected:
    ShellHandOver()
    {
        ensureQApplication();
        mSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
    }
    ~ShellHandOver() override { qputenv("XDG_RUNTIME_DIR", mSavedRuntime); }

    QString runtime() const { return mFolder.path() + QStringLiteral("/runtime"); }
    std::string socketPath() const
    {
        return (runtime() + QLatin1Char('/') + KydSingleInstance::DefaultKey() + QStringLiteral(".socket")).toStdString();
    }

    QTemporaryDir mFolder;
    QByteArray mSavedRuntime;
};

TEST_F(ShellHandOver, NamesAndMessagesAreTheBytesTheQtSideWouldSend)
{
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    const std::string cwd = buffer;
    const char* names[] = {"part.stp",   "what?.obj", "../up/x.obj", "./a//b/./c.obj", "dir/", "dir/./",
                           "/abs/x.obj", "/abs/../y.obj", "//abs//z.obj", ".", "\xc3\xa9t\xc3\xa9.obj", ""};
    std::vector<std::string> ours;
    QStringList theirs;
    for (const char* name : names) {
        std::string absolute;
        ASSERT_TRUE(handOverAbsolutePath(name, cwd, absolute)) << "case " << name;
        const QString expected = KydSingleInstance::MakeAbsolute({QString::fromUtf8(name)}).front();
        EXPECT_EQ(absolute, expected.toStdString()) << "case " << name;
        ours.push_back(absolute);
        theirs << expected;
    }
    const QByteArray encoded = KydSingleInstance::EncodeMessage(theirs);
    EXPECT_EQ(handOverMessage(ours), std::string(encoded.constData(), std::size_t(encoded.size())));

    // What only the Qt side can say is left to it.
    std::string absolute;
    EXPECT_FALSE(handOverAbsolutePath("/..", cwd, absolute));
    const char* damaged[] = {"\xe9t\xe9", "\xc0\xaf", "\xed\xa0\x80", "\xef\xbf\xbe", "\xc3"};
    for (const char* text : damaged)
        EXPECT_FALSE(isValidUtf8(text)) << "bytes " << QByteArray(text).toHex().constData();
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x98\x80 \xe2\x82\xac"));
}

TEST_F(ShellHandOver, OnlyAListeningViewerTakesTheFilesAndOneThatNeverAnswersGetsThemOnce)
{
    const char* argv[] = {"3dtrelk-viewer", "/m/part.stp", "--start"};
    EXPECT_EQ(handFilesToRunningViewer(3, argv, 200), KydHandOver::NotMine) << "no socket";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    {
        // The socket file of a viewer that died: nothing listens on it.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(dead);
        EXPECT_EQ(handFilesToRunningViewer(3, argv, 200), KydHandOver::NotMine) << "dead viewer";
        ::unlink(path.c_str());
    }
    // Connected and sent, but no answer: the files may be taken, so the
    // start ends rather than become a viewer that opens them again.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    EXPECT_EQ(handFilesToRunningViewer(3, argv, 200), KydHandOver::Refused);
    ::close(silent);
}

// The program itself, as a user's second start: the running viewer gets the
// files absolute against the start's folder, and the start loads no Qt.
// The viewer's program and the launcher, which the desktop starts: a second
// start with files hands them to the running viewer before it loads any
// library of ours (the launcher links Qt for its error box; the viewer's
// program not even that).
TEST_F(ShellHandOver, BothProgramsHandTheirFilesToTheRunningViewerWithoutLoadingItsLibraries)
{
    struct Case {
        const char* program;
        QStringList unloaded;
    };
    const Case cases[] = {
        {"3dtrelk-viewer", {"libQt5Core", "libKydViewer"}},
        {"3DTrelkQor", {"liboxUpdater", "libKydKernel", "libKydViewer"}},
    };
    KydSingleInstance first;
    ASSERT_TRUE(first.tryBecomePrimary());
    ASSERT_TRUE(first.getError().isEmpty()) << first.getError().toStdString();
    QSignalSpy received(&first, &KydSingleInstance::messageReceived);
    first.startDelivery();

    const QString work = mFolder.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    const QStringList files{QStringLiteral("part.stp"), QStringLiteral("what?.obj"),
                            QString::fromUtf8("\xc3\xa9t\xc3\xa9.obj")};
    QStringList expected;
    for (const QString& file : files)
        expected << QDir(work).absoluteFilePath(file);
    for (const Case& row : cases) {
        received.clear();
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(work);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(KYD_PROJECT_BINARY_DIR "/viewer/") + QLatin1String(row.program),
                     files + QStringList{"--start"});
        QElapsedTimer elapsed;
        elapsed.start();
        // The event loop runs meanwhile: the first one answers from it.
        while (second.state() != QProcess::NotRunning && elapsed.elapsed() < 20000)
            QTest::qWait(10);
        const bool ended = second.state() == QProcess::NotRunning;
        if (!ended) {
            second.kill();
            second.waitForFinished();
        }
        ASSERT_TRUE(ended) << row.program << ": " << second.readAll().right(2000).constData();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << row.program;
        EXPECT_EQ(second.exitCode(), 0) << row.program;
        const QByteArray loaded = second.readAll();
        for (const QString& library : row.unloaded)
            EXPECT_FALSE(loaded.contains(library.toLatin1())) << row.program << " loaded " << library.toStdString();

        QTest::qWait(20);
        ASSERT_EQ(received.count(), 1) << row.program;
        EXPECT_EQ(received.at(0).at(0).toStringList(), expected) << row.program;
    }
}

// A runtime folder deep enough that the socket's path passes the 107 bytes a
// local socket's name may have: both sides take a short folder of the user's
// own instead, and the hand-over still works.
TEST_F(ShellHandOver, ADeepRuntimeFolderLeavesTheSocketToAShortFolderOfTheUsersOwn)
{
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const auto privateFolder = [](const QString& path) {
        return QDir().mkpath(path) &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString deep = mFolder.path() + QLatin1Char('/') + QString(110, QLatin1Char('r'));
    ASSERT_TRUE(privateFolder(deep));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    const QString own = QStringLiteral("/3dtrelk-") + QString::number(::getuid());
    const QString shallow = mFolder.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(privateFolder(shallow));
    qputenv("TMPDIR", QFile::encodeName(shallow));
    {
        KydSingleInstance first;
        ASSERT_TRUE(first.tryBecomePrimary());
        EXPECT_TRUE(first.getError().isEmpty()) << first.getError().toStdString();
        EXPECT_EQ(QFileInfo(first.getSocketPath()).absolutePath(), shallow + own);
        EXPECT_LE(QFile::encodeName(first.getSocketPath()).size(), KydSingleInstance::kMaxSocketPathBytes);
        std::string folder;
        ASSERT_TRUE(handOverFolder(folder));
        EXPECT_EQ(QString::fromStdString(folder), shallow + own);

        QSignalSpy received(&first, &KydSingleInstance::messageReceived);
        first.startDelivery();
        const char* argv[] = {"3dtrelk-viewer", "/m/part.stp"};
        KydHandOver handed = KydHandOver::NotMine;
        // The answer comes from this thread's event loop.
        std::thread sender([&] { handed = handFilesToRunningViewer(2, argv, 5000); });
        QElapsedTimer elapsed;
        elapsed.start();
        while (received.isEmpty() && elapsed.elapsed() < 5000)
            QTest::qWait(10);
        sender.join();
        EXPECT_EQ(handed, KydHandOver::Taken);
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/m/part.stp")});
    }
    // A deep temporary folder too: /tmp, on both sides. Only the choice is
    // looked at: a viewer of this user may be running there.
    qputenv("TMPDIR", QFile::encodeName(deep));
    EXPECT_EQ(KydSingleInstance::GetRuntimeFolder(), QStringLiteral("/tmp") + own);
    std::string folder;
    EXPECT_TRUE(handOverFolder(folder));
    EXPECT_EQ(QString::fromStdString(folder), QStringLiteral("/tmp") + own);
    qputenv("TMPDIR", savedTmp);
}

} // namespace
} // namespace kyd::test
