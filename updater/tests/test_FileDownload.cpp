// Downloads against a local HTTPS server: results, what is requested, what
// is left on disk, and the lock that serialises updaters.

#include "oxUpdaterTestHttps.h"

#include "updater/FileDownload.h"
#include "updater/FolderLock.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>
#include <string>

namespace {

TEST(FileDownload, AddressesAreRequestedEncodedWithoutUserInformation)
{
    struct Row {
        const char* address;
        const char* requested; // empty: rejected
    };
    const Row rows[] = {
        {"https://host/a b/c.xml", "https://host/a%20b/c%2Exml"},
        {"https://host:8443/version.xml", "https://host:8443/version%2Exml"},
        {"https://[::1]:8443/v", "https://[::1]:8443/v"},
        {"https://host/dir/", "https://host/dir"},
        {"https://host", "https://host"},
        {"https://host/x@y/z", "https://host/x%40y/z"},
        {"https://host/a:b/version.xml", "https://host/a%3Ab/version%2Exml"},
        {"https://host/%2e%2e/x", "https://host/%252e%252e/x"},
        // User information is refused, however it is written.
        {"https://user:pw@host:8443/version.xml", ""},
        {"https://a@b@c/x", ""},
        {"https://user@host/x", ""},
        {"https://:@host/x", ""},
        {"https://host:99999/x", ""},
        {"https://host:/x", ""},
        {"https://host/x?y=1", ""},
        {"https://host/x#part", ""},
        {"https:///x", ""},
        // curl would decode the host that was checked into another one.
        {"https://h%2Eevil.com/x", ""},
        {"https://host%3A8443/x", ""},
        {"https://[::1%25eth0]/x", ""},
        {"http://host/version.xml", ""},
        {"ftp://host/version.xml", ""},
        {"HTTPS://host/a", ""},
        {"host/version.xml", ""},
        {"https://", ""},
        {"a", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ox::normaliseDownloadAddress(row.address), row.requested) << "address " << row.address;
}

// The overall time-out grows with what a transfer may bring, at the slowest
// rate the product allows, up to a cap that even the largest installer meets.
TEST(FileDownload, TheOverallTimeOutGrowsWithTheSizeUpToItsCap)
{
    struct Row {
        const char* name;
        uint64_t maxBytes;
        long seconds;
    };
    const Row rows[] = {
        {"a signature", ox::kSignatureBytes, 120},
        {"a manifest", ox::kMaxManifestBytes, 120 + 16},
        {"a 100 MiB installer", uint64_t(100) << 20, 120 + 3200},
        {"a 4 GiB installer", uint64_t(4) << 30, 4 * 3600},
        {"the largest size a manifest can state", UINT64_MAX, 4 * 3600},
    };
    const ox::DownloadOptions options;
    for (const Row& row : rows)
        EXPECT_EQ(ox::transferTimeoutSeconds(options, row.maxBytes), row.seconds) << "case " << row.name;
}

TEST(FileDownload, CurlResultsMapToTheDownloadCodes)
{
    struct Row {
        int curl;
        long status;
        int result;
    };
    const Row rows[] = {{0, 200, 0}, {0, 404, 2}, {0, 302, 2}, {6, 0, 1}, {7, 0, 2},  {28, 0, 3}, {60, 0, 4},
                        {77, 0, 4},  {23, 0, 6},  {56, 0, 6},  {1, 0, 5}, {89, 0, 5}, {100, 0, 5}};
    for (const Row& row : rows)
        EXPECT_EQ(ox::downloadResultOf(row.curl, row.status), row.result) << "curl " << row.curl;
}

struct DownloadRow {
    const char* name;
    std::function<std::string(const oxUpdaterTest::HttpsServer&)> address;
    int result;
    QByteArray content; // empty: no file afterwards (unless planted)
    QString request;    // empty: none expected
    bool holdLock = false;
    bool otherCa = false;
    bool planted = false;
    uint64_t maxBytes = 1 << 20;
};

TEST(FileDownload, ResultsFilesAndRequestsAgainstALocalServer)
{
    curl_global_init(CURL_GLOBAL_ALL);
    oxUpdaterTest::HttpsServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.serve("version.xml", "<updates/>"));
    ASSERT_TRUE(server.serve("a b/c.xml", "spaced"));
    ASSERT_TRUE(server.serve("slow", "0123456789"));
    const QByteArray kilobyte(1000, 'k');
    ASSERT_TRUE(server.serve("kilobyte", kilobyte));
    // 20 bytes a second, above the low-speed limit, for a minute and more.
    ASSERT_TRUE(server.serve("trickled", QByteArray(1400, 't')));
    ASSERT_TRUE(server.serve("large", QByteArray(8 << 20, 'l')));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(oxUpdaterTest::makeCertificateAuthority(folder.path(), "otherca", false));
    const auto at = [](const char* path) {
        return [path](const oxUpdaterTest::HttpsServer& s) { return s.url() + path; };
    };
    const std::vector<DownloadRow> rows{
        {"complete", at("/version.xml"), 0, "<updates/>", "/version%2Exml"},
        {"not found", at("/missing.xml"), 2, "", "/missing%2Exml"},
        {"redirect not followed", at("/redirect/version.xml"), 2, "", "/redirect/version%2Exml"},
        {"encoded path", at("/a b/c.xml"), 0, "spaced", "/a%20b/c%2Exml"},
        {"user information refused",
         [](const oxUpdaterTest::HttpsServer& s) {
             return "https://user:secret@127.0.0.1:" + std::to_string(s.port()) + "/a b/c.xml";
         },
         -2, "", ""},
        {"lock held", at("/version.xml"), -1, "", "", true},
        {"plain http",
         [](const oxUpdaterTest::HttpsServer& s) {
             return "http://127.0.0.1:" + std::to_string(s.port()) + "/version.xml";
         },
         -2, "", ""},
        {"ftp", [](const oxUpdaterTest::HttpsServer&) { return std::string("ftp://127.0.0.1/version.xml"); }, -2, "",
         ""},
        {"slow body", at("/slow/slow"), 3, "", "/slow/slow"},
        {"unknown authority", at("/version.xml"), 4, "", "", false, true},
        {"existing name", at("/version.xml"), 6, "planted", "", false, false, true},
        {"exactly its cap", at("/kilobyte"), 0, kilobyte, "/kilobyte", false, false, false, 1000},
        {"a stated length past its cap", at("/kilobyte"), 6, "", "/kilobyte", false, false, false, 999},
        {"no length and more than its cap", at("/nolength/kilobyte"), 6, "", "/nolength/kilobyte", false, false, false,
         999},
        {"eight megabytes without a length for a signature", at("/nolength/large"), 6, "", "/nolength/large", false,
         false, false, 64},
        {"a body trickling above the low-speed limit", at("/trickle/trickled"), 3, "", "/trickle/trickled"},
    };
    int number = 0;
    for (const DownloadRow& row : rows) {
        const QString local = folder.filePath(QString("file%1").arg(number++));
        if (row.planted) {
            ASSERT_TRUE(oxUpdaterTest::writeFile(local, row.content));
        }
        ox::DownloadOptions options;
        options.caBundle = row.otherCa ? folder.filePath("otherca.pem").toStdString() : server.caBundle();
        options.lowSpeedSeconds = 1;
        // The whole transfer within three seconds, whatever its size.
        options.totalSeconds = 3;
        options.slowestBytesPerSecond = 1L << 40;
        const QStringList before = server.requests();
        std::optional<ox::FolderLock> held;
        if (row.holdLock) {
            held.emplace(folder.path().toStdString());
            ASSERT_TRUE(held->isHeld());
        }
        testing::internal::CaptureStdout();
        const int result = ox::downloadFile(row.address(server), folder.path().toStdString(), local.toStdString(),
                                            {"downloading", "updater"}, false, options, row.maxBytes);
        testing::internal::GetCapturedStdout();
        held.reset();
        EXPECT_EQ(result, row.result) << "case " << row.name;
        EXPECT_EQ(QFileInfo::exists(local), !row.content.isEmpty()) << "case " << row.name;
        if (!row.content.isEmpty()) {
            EXPECT_EQ(oxUpdaterTest::readFile(local), row.content) << "case " << row.name;
        }
        const QStringList after = server.requests().mid(before.size());
        EXPECT_EQ(after, row.request.isEmpty() ? QStringList() : QStringList{row.request}) << "case " << row.name;
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("tmp.lock"))) << "case " << row.name;
    }
    curl_global_cleanup();
}

TEST(FolderLock, ASecondHolderFailsUntilTheFirstReleasesAndLinksAreNotFollowed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString();
    {
        ox::FolderLock first(path);
        ASSERT_TRUE(first.isHeld());
        ox::FolderLock second(path);
        EXPECT_FALSE(second.isHeld());
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("tmp.lock")));
    ox::FolderLock again(path);
    EXPECT_TRUE(again.isHeld());

    QTemporaryDir linked;
    ASSERT_TRUE(linked.isValid());
    ASSERT_TRUE(QFile::link(linked.filePath("target"), linked.filePath("tmp.lock")));
    ox::FolderLock throughLink(linked.path().toStdString());
    EXPECT_FALSE(throughLink.isHeld());
    EXPECT_FALSE(QFileInfo::exists(linked.filePath("target")));
}

} // namespace
