/*
 * Checks what a crash leaves behind, both for exceptions thrown inside guarded code and for
 * signals that kill the process. The first fixture gathers critical records from the log handler
 * and from the system-log sink in one shared vector, so a test can check their number as well as
 * their order. The second fixture runs each fault in a death-test child, because the fault ends
 * the process it happens in, and the parent then reads the files the child left behind.
 */
#include "system/oxException.h"
#include "system/detail/oxLogSignals.h"
#include "system/oxLog.h"
#include "system/oxRegExp.h"
#include "system/oxSystem.h"
#include "system/oxThread.h"
#include "system/testsupport/oxTestLogText.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace ox;
namespace fs = std::filesystem;

namespace {

struct CriticalRecord {
    std::string text;
    std::string where; // "log" or the system-log source
};

// Both channels append here, so the position in the vector shows which one was written first. It
// outlives a single test, which is why SetUp empties it.
std::vector<CriticalRecord> gCriticalRecords;

void logHandler(const std::string& text, oxLogType type, const std::string&, void*)
{
    if (type == oxLogType::CRITICAL)
        gCriticalRecords.push_back({text, "log"});
}

// Guarded code runs with a started logger and a readable system log.
class CrashGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCriticalRecords.clear();
        initializeOxSystem(InitType::SystemLight);
        oxLog::edit().installCustomHandler(logHandler, nullptr);
        oxLog::setSystemLogSink([](const std::string& source, oxLogType type, const std::string& text) {
            if (type == oxLogType::CRITICAL)
                gCriticalRecords.push_back({text, source});
        });
    }
    void TearDown() override
    {
        // The sink is taken out before the stop, so critical records of the stop itself no longer
        // come in through it.
        oxLog::setSystemLogSink(nullptr);
        terminateOxSystem();
    }
};

// A global, because the overload without a data pointer is tested with a lambda that captures
// nothing and so could not reach a local counter.
int gSeen = 0;

} // namespace

TEST_F(CrashGuard, NormalReturnWritesNothing)
{
    exception::ExecGuardedCode([] { ++gSeen; });
    int value = 0;
    exception::ExecGuardedCode([](void* p) { *static_cast<int*>(p) = 7; }, &value);
    EXPECT_EQ(gSeen, 1);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(gCriticalRecords.empty());
}

TEST_F(CrashGuard, ThrownValuesAreLoggedTwiceAndRaisedAgain)
{
    // The text in the record and the text of the exception that leaves the guard are kept apart
    // because they differ for a value that is no std::exception: 42 is logged with "Unknown" but
    // raised as "Unknown std exception".
    struct Case {
        void (*body)(void*);
        const char* logged;
        const char* raised;
    };
    const Case cases[] = {
        {[](void*) { throw std::runtime_error("disk full"); }, "Catch std exception : disk full", "disk full"},
        {[](void*) { throw std::out_of_range("index 9"); }, "Catch std exception : index 9", "index 9"},
        {[](void*) { throw 42; }, "Catch std exception : Unknown", "Unknown std exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Emptied for each case, so the two records expected below belong to this throw alone.
        gCriticalRecords.clear();
        try {
            exception::ExecGuardedCode(c.body, nullptr);
            ADD_FAILURE() << "nothing raised";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.raised);
        }
        ASSERT_EQ(gCriticalRecords.size(), 2u);
        EXPECT_EQ(gCriticalRecords[0].where, "oxSystem"); // the system log first
        EXPECT_EQ(gCriticalRecords[0].text, c.logged);
        EXPECT_EQ(gCriticalRecords[1].where, "log");
        EXPECT_EQ(gCriticalRecords[1].text, c.logged);
    }
}

TEST_F(CrashGuard, DisabledCriticalRecordsStillReachTheSystemLog)
{
    // With the type switched off the log handler gets nothing, so of the usual two records only
    // the one from the sink remains.
    oxLog::edit().setLogTypeEnabled(oxLogType::CRITICAL, false);
    EXPECT_THROW(exception::ExecGuardedCode([] { throw 1; }), exception::GuardedCodeError);
    ASSERT_EQ(gCriticalRecords.size(), 1u);
    EXPECT_EQ(gCriticalRecords[0].where, "oxSystem");
}

// --- the crash signal handler ---

namespace {

// The fault operands are volatile so that the compiler has to load them at run time. With plain
// constants it could see the null write or the division by zero and replace or drop it.
volatile std::uintptr_t gNullAddress = 0;
volatile int gZero = 0;
volatile int gSeven = 7;

// The sanitizers are kept out because they would report the bad write themselves before the plain
// signal is raised.
__attribute__((no_sanitize_address, no_sanitize_undefined, noinline)) void faultSegv()
{
    *reinterpret_cast<volatile int*>(gNullAddress) = 1;
}

__attribute__((no_sanitize_undefined, noinline)) void faultFpe()
{
    // Integer division by zero raises SIGFPE on x86. Storing into a volatile keeps the division
    // from being removed as unused.
    volatile int result = gSeven / gZero;
    (void)result;
}

__attribute__((noinline)) void faultIll()
{
    __builtin_trap(); // ud2 on x86
}

volatile int gDepthLimit = 1 << 30; // far beyond any stack

// Each call takes at least 4 KiB of stack, so the stack is used up long before the depth limit.
// Adding frame[0] after the inner call returns keeps this from being a tail call, which could be
// turned into a loop that never grows the stack.
__attribute__((noinline)) int overflowStack(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth < gDepthLimit ? overflowStack(depth + 1) + frame[0] : 0;
}

// A thread whose body runs out of stack: only a signal stack of its own lets
// the handler run and write the record.
class OverflowingThread : public ox::oxThread {
protected:
    void run() override { overflowStack(0); }
};

void faultStackOverflowInThread()
{
    OverflowingThread thread;
    thread.startThread("overflow");
    // Without the wait the child could go on, and even finish, before the thread has run out of
    // stack.
    thread.waitThread();
}

// A full start with a log file and the system-log copy sent to a file, then
// the fault. Runs in the death-test child.
void crashWithRecords(const std::string& logPath, const std::string& systemLogPath, void (*fault)())
{
    initializeOxSystem(InitType::SystemFull);
    oxLog::edit().installFileHandlerUtf8(logPath);
    // O_TRUNC empties the copy left by the previous case, since the parent expects this case's
    // record at offset 0. The descriptor stays open because it is used when the signal arrives.
    int fd = ::open(systemLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ox::impl::setSystemLogDescriptorForSignals(fd);
    fault();
}

class CrashSignal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "fast" style forks, so the child inherits both file names. The "threadsafe" style
        // would start the test program again and run this SetUp a second time.
        GTEST_FLAG_SET(death_test_style, "fast"); // the child must see our paths
        ASSERT_FALSE(mFolder.path().empty());
        mLog = mFolder.file("log.txt");
        mSystemLog = mFolder.file("system.txt");
    }

    const ox::test::oxTestTempDir mFolder{"oxCrashGuard"};
    std::string mLog;
    std::string mSystemLog;
};

} // namespace

TEST_F(CrashSignal, FaultsAreRecordedAndEndTheProcess)
{
    struct Case {
        int signal;
        const char* name;
        void (*fault)();
    };
    const Case cases[] = {
        {SIGSEGV, "SIGSEGV", faultSegv},
        {SIGFPE, "SIGFPE", faultFpe},
        {SIGILL, "SIGILL", faultIll},
        {SIGFPE, "SIGFPE", [] { raise(SIGFPE); }}, // by hand: must not carry on after the record
        {SIGSEGV, "SIGSEGV", faultStackOverflowInThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SIGSEGV and SIGFPE each occur twice in the table, so a log left from an earlier case
        // could satisfy the search for this one.
        fs::remove(mLog);
        const std::string text = std::string("Catch signal ") + c.name;
        EXPECT_EXIT(crashWithRecords(mLog, mSystemLog, c.fault), ::testing::KilledBySignal(c.signal),
                    "CRITICAL : .* " + text + "\n\tPID [0-9]+ TID [0-9]+\n");

        // The log file: a CR LF record with the line head, then the stack.
        const std::string log = ox::test::oxTestTempDir::read(mLog);
        const std::size_t at = log.find(text + "\r\n\tPID ");
        ASSERT_NE(at, std::string::npos) << log;
        // The head is the part of the line in front of the text. If no line break comes before it,
        // the record is on the first line, and the head starts after the first three bytes of the
        // file.
        const std::size_t lineStart = log.rfind("\r\n", at);
        const std::string head = log.substr(lineStart == std::string::npos ? 3 : lineStart + 2,
                                            at - (lineStart == std::string::npos ? 3 : lineStart + 2));
        EXPECT_EQ(ox::test::logLineText(head, "CRITICAL"), "") << head;
        EXPECT_GT(std::count(log.begin() + static_cast<std::ptrdiff_t>(at), log.end(), '\n'), 3); // stack lines

        // The system-log copy, from the source "oxSystem".
        EXPECT_EQ(ox::test::oxTestTempDir::read(mSystemLog).find("oxSystem: " + text + "\n\tPID "), 0u);
    }
}

TEST_F(CrashSignal, LastStopRestoresTheDefaultHandling)
{
    // The pattern "^$" asks for an empty error output: after the stop the signal still kills the
    // process, but no record may be written.
    EXPECT_EXIT(
        {
            initializeOxSystem(InitType::SystemFull);
            terminateOxSystem();
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "^$");
}
