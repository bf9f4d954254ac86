// Installer downloads show a desktop notification each, closed when the
// download ends; the manifest download shows none. Runs on a private session
// bus (its own CTest entry under dbus-run-session), with a recorder owning
// the notification service.

#include "oxUpdaterTestHttps.h"

#include "updater/FileDownload.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cstdlib>

namespace {

// Runs three downloads from a local HTTPS server and compares what a separate recorder process
// logged with the expected calls. The recorder must report that it is ready before the first
// download, or early notifications would go unrecorded. The downloads run one after another, so
// the log has a fixed order.
TEST(UpdaterNotification, OneNotificationPerInstallerDownload)
{
    // Elsewhere the test is skipped, not failed, as the recorder has to be the one that owns the
    // service.
    if (!std::getenv("OX_UPDATER_PRIVATE_BUS"))
        GTEST_SKIP() << "needs the private bus of its own CTest entry";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath("notifications");
    QProcess recorder;
    recorder.start("/usr/bin/python3", {OX_UPDATER_TEST_NOTIFICATIONS, log});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // Waits for a whole line. A timeout or the recorder's exit ends the loop, and the check below
    // then fails on an empty line instead of hanging.
    while (!recorder.canReadLine() && recorder.waitForReadyRead(10000)) {}
    ASSERT_EQ(recorder.readLine().trimmed(), "ready");

    curl_global_init(CURL_GLOBAL_ALL);
    oxUpdaterTest::HttpsServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.serve("version.xml", "<updates/>"));
    ASSERT_TRUE(server.serve("a.run", "a"));
    ASSERT_TRUE(server.serve("b.run", "b"));
    ox::DownloadOptions options;
    options.caBundle = server.caBundle();
    // The message comes first and the title second, the reverse of their order in the log line.
    const std::array<std::string, 2> tray{"3DTrelk Qor OxUpdater is downloading updates...",
                                          "3DTrelk Qor - Ox Updater"};
    const std::string lock = folder.path().toStdString();
    // The flag after the texts is false here and true for the installers; it decides whether a
    // notification is shown.
    EXPECT_EQ(ox::downloadFile(server.url() + "/version.xml", lock, folder.filePath("v").toStdString(), tray, false,
                               options, 1 << 20),
              0);
    EXPECT_EQ(ox::downloadFile(server.url() + "/a.run", lock, folder.filePath("a").toStdString(), tray, true, options,
                               1 << 20),
              0);
    EXPECT_EQ(ox::downloadFile(server.url() + "/b.run", lock, folder.filePath("b").toStdString(), tray, true, options,
                               1 << 20),
              0);
    curl_global_cleanup();

    const QString shown = "Notify|3DTrelk Qor - Ox Updater|3DTrelk Qor OxUpdater is downloading updates...|10000";
    // The numbers are the recorder's ids: notification 1 must be closed before the second one is
    // shown.
    const QStringList expected{shown, "Close|1", shown, "Close|2"};
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    // Another process writes the log, so its last lines may come after downloadFile() has
    // returned. Polling stops once four lines are there; after five seconds the comparison takes
    // whatever was read and prints the difference.
    do {
        lines = QString::fromUtf8(oxUpdaterTest::readFile(log)).split('\n', Qt::SkipEmptyParts);
        if (lines.size() >= expected.size())
            break;
        QThread::msleep(20);
    } while (timer.elapsed() < 5000);
    EXPECT_EQ(lines, expected);
    // The recorder is ended here explicitly, and waiting for it keeps the QProcess from being
    // destroyed while its process still runs.
    recorder.kill();
    recorder.waitForFinished(5000);
}

} // namespace
