/*
 * Sends records through oxLogObject temporaries and compares what reaches the log file, a
 * capturing handler, standard output or the system-log sink. The LogTest fixture starts the system
 * on a fresh folder for each of its tests, hooks captureHandler to mCaptured and shuts the system
 * down afterwards, so these tests share no records. File checks read the raw bytes back before
 * cutting them into lines, which makes the byte-order mark and the CR LF endings part of what is
 * tested. The concurrency test forks and lets several threads in both processes append to one
 * rotating file.
 */
#include "system/oxLog.h"
#include "system/oxRegExp.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestLogText.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace ox;
namespace fs = std::filesystem;

namespace {

struct Captured {
    std::string text;
    oxLogType type;
    std::string category;
};

// userData must be the vector given at installation, since the cast is unchecked. LogTest passes
// its own mCaptured, which as a member outlives the terminateOxSystem call in TearDown.
void captureHandler(const std::string& text, oxLogType type, const std::string& category, void* userData)
{
    static_cast<std::vector<Captured>*>(userData)->push_back({text, type, category});
}

// A file that is missing or cannot be opened gives an empty string, so a comparison with expected
// bytes fails instead of throwing.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kBom = "\xEF\xBB\xBF";

// Lines of a log file without its byte-order mark, CR LF removed; a line
// without its CR LF is kept as it is so that a test sees it.
std::vector<std::string> fileLines(const fs::path& path)
{
    std::string bytes = readFile(path);
    if (bytes.compare(0, 3, kBom) == 0)
        bytes.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A text ending in CR LF leaves start equal to the size, so no empty line is added at the end:
    // "a\r\n" gives just "a", while "a\r\nb" gives "a" and "b<no CR LF>".
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A started logger writing into a fresh folder, with a fixed time zone.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "CET-1", 1); // one hour east of UTC, no summer time
        tzset();
        ASSERT_FALSE(mFolder.empty());
        mPath = (mFolder / "log.txt").string();
        initializeOxSystem(InitType::SystemLight);
        log().installCustomHandler(captureHandler, &mCaptured);
        log().setEchoToConsole(false);
    }
    void TearDown() override { terminateOxSystem(); }
    static oxLog& log() { return oxLog::edit(); }
    // The temporary oxLogObject lives until the end of the full expression, so the record is
    // delivered before this method returns and a test can look at the file or mCaptured right
    // away. category may be null.
    void record(oxLogType type, const char* category, const std::string& text)
    {
        oxLogObject(type, category, oxLog::msInstance, nullptr) << text;
    }
    std::string backup(int n) const { return mPath + "_" + std::to_string(n) + ".back"; }

    const ox::test::oxTestTempDir mDir{"oxLogTest"};
    // Initialised from mDir, so it has to stay declared after it: members are built in declaration
    // order.
    const fs::path mFolder = mDir.path();
    std::string mPath;
    std::vector<Captured> mCaptured;
};

} // namespace

TEST_F(LogTest, LineHeadHasTheExactFormatInLocalTime)
{
    const std::int64_t utc130309 = 1709643789; // 2024-03-05 13:03:09 UTC, 14:03:09 in CET
    EXPECT_EQ(oxLog::lineHead(oxLogType::WARNING, "net", utc130309), "WARNING(net) : Tue Mar 05 14:03:09 2024 ");
    EXPECT_EQ(oxLog::lineHead(oxLogType::WARNING, "", utc130309), "WARNING : Tue Mar 05 14:03:09 2024 ");
    EXPECT_EQ(oxLog::lineHead(oxLogType::DEBUG, "x", 0), "DEBUG(x) : Thu Jan 01 01:00:00 1970 ");
    EXPECT_EQ(oxLog::lineHead(static_cast<oxLogType>(9), "", utc130309), "UNKNOWN : Tue Mar 05 14:03:09 2024 ");

    // Month and day names stay English under a user locale.
    if (std::setlocale(LC_TIME, "de_DE.UTF-8")) {
        // setlocale returns null where this locale is not installed, and the check is then
        // skipped. The locale belongs to the whole process, so it is set back to C for the tests
        // that follow.
        EXPECT_EQ(oxLog::lineHead(oxLogType::INFO, "", utc130309), "INFO : Tue Mar 05 14:03:09 2024 ");
        std::setlocale(LC_TIME, "C");
    }
}

TEST_F(LogTest, FileStartsWithBomAndHoldsCrLfLines)
{
    log().installFileHandlerUtf8(mPath);
    EXPECT_EQ(log().getCurrentLogFileNameUtf8(), mPath);
    record(oxLogType::WARNING, "net", "retry");
    // Streaming an empty string still makes a record, unlike an object to which nothing was
    // streamed, so a second line with no text after its head is expected.
    record(oxLogType::CRITICAL, nullptr, "");

    std::string bytes = readFile(mPath);
    ASSERT_EQ(bytes.compare(0, 3, kBom), 0);
    const std::vector<std::string> lines = fileLines(mPath);
    ASSERT_EQ(lines.size(), 2u) << bytes;
    EXPECT_EQ(ox::test::logLineText(lines[0], "WARNING(net)"), "retry") << bytes;
    EXPECT_EQ(ox::test::logLineText(lines[1], "CRITICAL"), "") << bytes;

    // The handler gets the bare text with its type and category.
    ASSERT_EQ(mCaptured.size(), 2u);
    EXPECT_EQ(mCaptured[0].text, "retry");
    EXPECT_EQ(mCaptured[0].type, oxLogType::WARNING);
    EXPECT_EQ(mCaptured[0].category, "net");
    EXPECT_EQ(mCaptured[1].text, "");

    log().removeFileHandler();
    EXPECT_EQ(log().getCurrentLogFileNameUtf8(), "");
    record(oxLogType::WARNING, nullptr, "after");
    EXPECT_EQ(fileLines(mPath).size(), 2u);
}

TEST_F(LogTest, RecordsAreFilteredByTypeAndDebugCategory)
{
    record(oxLogType::DEBUG, nullptr, "debug is off by default");
    log().setLogTypeEnabled(oxLogType::DEBUG, true);
    log().setLogTypeEnabled(oxLogType::INFO, false);
    record(oxLogType::INFO, nullptr, "info off");

    // Commas, blanks and semicolons all separate names. The call also logs a DEBUG record of its
    // own, which is captured because DEBUG was switched on before.
    log().setDebugSubTypeEnabled("a, b;c", false);
    record(oxLogType::DEBUG, "b", "blacklisted");
    record(oxLogType::DEBUG, "x", "allowed");
    record(oxLogType::DEBUG, nullptr, "no category");
    log().setDebugSubTypeEnabled("b", true);
    record(oxLogType::DEBUG, "b", "b again");

    std::vector<std::string> texts;
    for (const Captured& c : mCaptured)
        texts.push_back(c.text);
    // Three of the six records sent above are filtered out, and the two setDebugSubTypeEnabled
    // calls add one each, which gives five. The second of those has no names after the colon,
    // while 'a' still reads as disabled below.
    const std::vector<std::string> expected = {"oxDebug qualifier(s) blacklist : 'a' 'b' 'c'", "allowed", "no category",
                                               "oxDebug qualifier(s) blacklist : ", "b again"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(mCaptured[0].type, oxLogType::DEBUG);
    EXPECT_EQ(mCaptured[0].category, "");
    EXPECT_FALSE(log().isDebugSubTypeEnabled("a"));
    EXPECT_TRUE(log().isDebugSubTypeEnabled(nullptr));
}

TEST_F(LogTest, RecordObjectAppendsValuesAndDeliversOnce)
{
    {
        oxLogObject first(oxLogType::WARNING, "cat", oxLog::msInstance, nullptr);
        first << "n=" << 42 << ' ' << 2.5 << " " << static_cast<const char*>(nullptr) << std::string("!") << 7u;
        // The move hands the text and the duty to deliver it over to moved. What is streamed to
        // first afterwards is dropped and its destructor delivers nothing, so leaving the scope
        // gives one record.
        oxLogObject moved(std::move(first));
        first << "lost";
    }
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr); // nothing appended
    log().setLogTypeEnabled(oxLogType::WARNING, false);
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "off";

    ASSERT_EQ(mCaptured.size(), 1u);
    EXPECT_EQ(mCaptured[0].text, "n=42 2.5 [NullPtr]!7");
    EXPECT_EQ(mCaptured[0].category, "cat");
}

// Uses no fixture because msInstance must be null, which also relies on earlier tests having
// terminated the system. Without a logger there is no type filter: DEBUG, off by default in a
// started one, is printed, and the line ends in a bare LF.
TEST(LogWithoutLogger, RecordsGoToStandardOutputUnfiltered)
{
    ASSERT_EQ(oxLog::msInstance, nullptr);
    testing::internal::CaptureStdout();
    oxLogObject(oxLogType::DEBUG, "x", oxLog::msInstance, nullptr) << "hello";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ox::test::logLineText(out, "DEBUG(x)"), "hello\n") << out;
}

TEST_F(LogTest, ConsoleEchoFollowsTheInstallFlags)
{
    log().installFileHandlerExUtf8(mPath, oxLog::kEchoToConsole, -1, 0);
    testing::internal::CaptureStdout();
    record(oxLogType::INFO, nullptr, "echoed");
    log().installFileHandlerExUtf8(mPath, 0, -1, 0);
    record(oxLogType::INFO, nullptr, "quiet");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("echoed\n"), std::string::npos);
    EXPECT_EQ(out.find("quiet"), std::string::npos);
}

TEST_F(LogTest, SizeLimitRotatesBeforeTheRecordThatFollowsAnOverflow)
{
    // The head has the same length for any four-digit year, so time 0 serves to measure it: 32
    // characters, plus 8 for the text and CR LF, make 40. The limit is 43, as the byte-order mark
    // counts too.
    const std::string head = oxLog::lineHead(oxLogType::INFO, "", 0);
    const std::size_t lineSize = head.size() + std::string("line 1\r\n").size();
    log().installFileHandlerExUtf8(mPath, 0, static_cast<std::int64_t>(3 + lineSize), 2);

    record(oxLogType::INFO, nullptr, "line 1"); // file now exactly at the limit
    record(oxLogType::INFO, nullptr, "line 2"); // not over it before: appended
    EXPECT_EQ(fileLines(mPath).size(), 2u);
    EXPECT_FALSE(fs::exists(backup(0)));
    record(oxLogType::INFO, nullptr, "line 3"); // over it: rotate, then a new file
    record(oxLogType::INFO, nullptr, "line 4");
    record(oxLogType::INFO, nullptr, "line 5"); // rotates again

    EXPECT_EQ(readFile(backup(1)).compare(0, 3, kBom), 0);
    ASSERT_EQ(fileLines(backup(1)).size(), 2u);
    EXPECT_NE(fileLines(backup(1))[1].find("line 2"), std::string::npos);
    EXPECT_NE(readFile(backup(0)).substr(0, 3), kBom); // the mark is written at installation only
    ASSERT_EQ(fileLines(backup(0)).size(), 2u);
    EXPECT_NE(fileLines(backup(0))[0].find("line 3"), std::string::npos);
    ASSERT_EQ(fileLines(mPath).size(), 1u);
    EXPECT_NE(fileLines(mPath)[0].find("line 5"), std::string::npos);
}

TEST_F(LogTest, SizeLimitWithoutBackupsEmptiesTheFile)
{
    // The file starts with the 3-byte mark, under the limit of 10, so the first record is appended
    // and takes it to 42 bytes. The second finds it over the limit and, with zero backups to keep,
    // the old content is discarded rather than moved.
    log().installFileHandlerExUtf8(mPath, 0, 10, 0);
    record(oxLogType::INFO, nullptr, "first");
    record(oxLogType::INFO, nullptr, "second");
    std::vector<std::string> lines = fileLines(mPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("second"), std::string::npos);
    EXPECT_FALSE(fs::exists(backup(0)));
}

TEST_F(LogTest, InstallFlagsRotateDeleteOrAppend)
{
    struct Case {
        std::uint32_t flags;
        bool rotated;
        bool kept;
    };
    // In these cases 3 moves the old file into the backups, 1 starts an empty file and leaves the
    // backups alone, and 2 and 0 append, so 2 has no effect without 1.
    const Case cases[] = {{3, true, false}, {1, false, false}, {2, false, true}, {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        writeFile(mPath, "old\r\n");
        writeFile(backup(0), "b0");
        writeFile(backup(1), "b1");
        writeFile(backup(2), "b2");
        writeFile(backup(3), "b3");
        log().installFileHandlerExUtf8(mPath, c.flags, -1, 4);
        if (c.rotated) {
            EXPECT_EQ(readFile(backup(0)), "old\r\n");
            EXPECT_EQ(readFile(backup(1)), "b0");
            EXPECT_EQ(readFile(backup(2)), "b1");
            EXPECT_EQ(readFile(backup(3)), "b2"); // b3 dropped
            EXPECT_FALSE(fs::exists(backup(4)));
        } else {
            EXPECT_EQ(readFile(backup(0)), "b0");
        }
        EXPECT_EQ(readFile(mPath), c.kept ? "old\r\n" : kBom);
        record(oxLogType::INFO, nullptr, "new");
        EXPECT_EQ(fileLines(mPath).size(), c.kept ? 2u : 1u);
    }
}

TEST_F(LogTest, BackupsAreLimitedTo128)
{
    writeFile(mPath, "old");
    writeFile(backup(127), "last");
    // The 1000 asked for is cut to 128 backups, whose last index is 127. Rotation removes the file
    // there, and since no backup 126 exists nothing takes its place.
    log().installFileHandlerExUtf8(mPath, 3, -1, 1000);
    EXPECT_FALSE(fs::exists(backup(128)));
    EXPECT_FALSE(fs::exists(backup(127))); // dropped, nothing moved into it
    EXPECT_EQ(readFile(backup(0)), "old");
}

TEST_F(LogTest, FailedInstallationIsReportedAndLeavesFileOutputOff)
{
    const std::string bad = (mFolder / "missing" / "log.txt").string();
    log().installFileHandlerUtf8(bad);
    EXPECT_EQ(log().getCurrentLogFileNameUtf8(), "");
    ASSERT_EQ(mCaptured.size(), 1u);
    EXPECT_EQ(mCaptured[0].text, "Fail to install log file handler to " + bad);
    EXPECT_EQ(mCaptured[0].type, oxLogType::CRITICAL);
}

TEST_F(LogTest, SystemLogGoesToTheReplaceableSink)
{
    std::vector<Captured> events; // source in the category field
    // The lambda holds events by reference, so the sink must be reset before events goes out of
    // scope. That is done ahead of the assertions because a failing ASSERT returns at once.
    oxLog::setSystemLogSink([&events](const std::string& source, oxLogType type, const std::string& text) {
        events.push_back({text, type, source});
    });
    // DEBUG is not passed to the sink, which is why two events and not three are expected. The
    // next call has an overlong text and an empty source: the text is cut to kMaxSystemLogText and
    // the source becomes oxLog.
    oxLog::WriteToSystemLog("debug", oxLogType::DEBUG, "", "src");
    oxLog::WriteToSystemLog(std::string(20000, 'x'), oxLogType::WARNING, "cat", "");
    log().setLogTypeEnabled(oxLogType::CRITICAL, false); // not consulted for system-log records
    oxLogObject(oxLogType::CRITICAL, "cat", oxLog::msInstance, "oxSystem") << "crash";
    oxLog::setSystemLogSink(nullptr);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text.size(), oxLog::kMaxSystemLogText);
    EXPECT_EQ(events[0].category, "oxLog");
    EXPECT_EQ(events[0].type, oxLogType::WARNING);
    EXPECT_EQ(events[1].text, "crash");
    EXPECT_EQ(events[1].category, "oxSystem");
    EXPECT_TRUE(mCaptured.empty()); // system-log records do not reach the logger
}

namespace {

// Writes `count` records from `threads` threads; each text names its writer.
void writeRecords(const std::string& process, int threads, int count)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=] {
            for (int i = 0; i < count; ++i)
                oxLogObject(oxLogType::INFO, "mt", oxLog::msInstance, nullptr)
                    << "writer " << process << "/" << t << " record " << i << " padding-padding-padding";
        });
    }
    for (std::thread& worker : workers)
        worker.join();
}

// A line of writeRecords: "INFO(mt) : <time> writer <process>/<thread> record
// <number> padding-padding-padding", split into its writer and number.
bool splitRecord(const std::string& line, std::string& writer, int& record)
{
    constexpr std::string_view kWriter = "writer ", kRecord = " record ", kTail = " padding-padding-padding";
    const std::optional<std::string_view> text = ox::test::logLineText(line, "INFO(mt)");
    if (!text || !text->starts_with(kWriter) || !text->ends_with(kTail))
        return false;
    const std::string_view body = text->substr(kWriter.size(), text->size() - kWriter.size() - kTail.size());
    const size_t split = body.find(kRecord);
    if (split == std::string_view::npos)
        return false;
    const std::string_view name = body.substr(0, split);
    const std::string_view number = body.substr(split + kRecord.size());
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    // A name is one or more word characters, a slash and one digit, such as parent/2, so a process
    // can have at most ten distinct writers. The size test comes first because the index and the
    // range after it need those three characters.
    if (name.size() < 3 || name[name.size() - 2] != '/' || !isDigit(name.back()) ||
        !std::all_of(name.begin(), name.end() - 2, isWordChar))
        return false;
    // Nine digits at most keep std::stoi from throwing: 999999999 still fits in a 32-bit int.
    if (number.empty() || number.size() > 9 || !std::all_of(number.begin(), number.end(), isDigit))
        return false;
    writer = name;
    record = std::stoi(std::string(number));
    return true;
}

} // namespace

// Two processes with several threads each append to one rotating log: every
// line must arrive whole, exactly once, in its writer's order.
TEST(LogConcurrency, ThreadsAndProcessesAppendWholeLines)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    const ox::test::oxTestTempDir folder("oxLogConcurrency");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("shared.log");
    const int kThreads = 3;
    const int kCount = 300;

    auto run = [&](const std::string& process) {
        // Started inside run, thus after the fork: a fork copies just the calling thread, along
        // with locks in whatever state they are, so each process needs a logger of its own.
        initializeOxSystem(InitType::SystemFull);
        // A line takes at most 88 bytes, so the 1800 lines of both processes make at most about
        // 158 KB. As a file is rotated only once it is over 4000 bytes, fewer than 40 backups
        // arise, well under 128, and rotation drops no record.
        oxLog::edit().installFileHandlerExUtf8(path, 0, 4000, 128);
        writeRecords(process, kThreads, kCount);
        terminateOxSystem();
    };

    // The file must exist before both start, or each installation could see none.
    {
        std::ofstream(path, std::ios::binary) << kBom;
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        run("child");
        _exit(0);
    }
    run("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::map<std::string, int> nextRecord; // writer -> next expected record number
    int total = 0;
    // Oldest backup first, so every writer's records come in order.
    std::vector<std::string> files;
    for (int n = 127; n >= 0; --n) {
        std::string backup = path + "_" + std::to_string(n) + ".back";
        if (fs::exists(backup))
            files.push_back(backup);
    }
    files.push_back(path);
    EXPECT_GT(files.size(), 2u);
    for (const std::string& file : files) {
        for (const std::string& text : fileLines(file)) {
            std::string writer;
            int record = -1;
            ASSERT_TRUE(splitRecord(text, writer, record)) << file << ": " << text;
            // operator[] starts a new writer at 0. With records 0, 1, 3 the third comparison is 3
            // against 2 and fails, as it would for a repeated record.
            EXPECT_EQ(record, nextRecord[writer]++) << writer;
            ++total;
        }
    }
    // 2 processes with 3 threads of 300 records make 1800. The order check cannot notice records
    // missing at the end of a writer's run; this count does.
    EXPECT_EQ(total, 2 * kThreads * kCount);
}
