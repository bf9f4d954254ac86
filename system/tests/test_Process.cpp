/*
 * Runs real child processes to check starting, waiting, time-outs, killing, priorities and
 * reaping, as well as command line splitting. Many children are small shell scripts that report
 * through a temporary file, which the test reads once the child has ended or polls when it has no
 * handle. The process-wide 'setpriority' replacement is active for the whole program but delays
 * calls only while its flag is set. Tests that look for leftover children rely on earlier ones
 * having reaped theirs.
 */
#include "system/oxProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

// Stands in for the C library's setpriority and, while a test asks for it,
// first holds the calling thread as a loaded machine may: a priority set on
// the child after the spawn then comes too late for the child's first steps.
std::atomic<bool> gHoldSetPriority{false};

// Defined in the test program, this symbol is found before the C library's, so calls from the
// tested code land here too.
extern "C" int setpriority(__priority_which_t which, id_t who, int value) noexcept
{
    using Real = int (*)(__priority_which_t, id_t, int);
    // RTLD_NEXT looks past this definition. A plain lookup could find this very function and
    // recurse without end.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "setpriority"));
    if (gHoldSetPriority)
        ::usleep(500000);
    return real(which, who, value);
}

namespace {

// Upper bounds only: a low-priority child on a loaded CI machine can take seconds to run.
constexpr int kGenerous = 60000;

using ox::oxProcess;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "/oxproc_" + std::to_string(::getpid()) + "_" + name;
}

bool noChildLeft()
{
    int status = 0;
    // With WNOHANG the call returns 0 while a child still runs and a process id when it collects
    // an ended one. Only the ECHILD error proves that no child exists.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ProcessExec, ExitCodeOfAScriptComesBack)
{
    std::string error;
    EXPECT_EQ(oxProcess::ExecUtf8("/bin/sh", {"-c", "exit 3"}, "", false, 5000, &error), 3);
    EXPECT_EQ(error, "process return an error");
    error.clear();
    EXPECT_EQ(oxProcess::ExecUtf8("/bin/sh", {"-c", "exit 0"}, "", false, 5000, &error), 0);
    EXPECT_TRUE(error.empty());
}

TEST(ProcessExec, TimeOutKillsAndReapsTheProgram)
{
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(oxProcess::ExecUtf8("/bin/sleep", {"30"}, "", false, 50, &error), -2);
    // The program would sleep for 30 s, so returning within 10 s shows that it was stopped and not
    // waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(error, "timeout");
    EXPECT_TRUE(noChildLeft());
}

TEST(ProcessExec, MissingProgramFailsToStart)
{
    std::string error;
    EXPECT_EQ(oxProcess::ExecUtf8("/nonexistent/tool", {}, "", true, 1000, &error), -1);
    EXPECT_EQ(error, "Fail to start process");

    oxProcess process;
    EXPECT_FALSE(process.startProcess("/nonexistent/tool", {}, false, oxProcess::ProcessPriority::Normal));
    EXPECT_TRUE(process.hasFailedToStart());
    EXPECT_EQ(process.getState(), oxProcess::ProcessState::Stopped);
}

TEST(ProcessExec, SignalEndIsACrash)
{
    std::string error;
    // In the shell, $$ is its own process id, so the script ends itself by a signal. This is
    // reported as -3, apart from a time-out at -2 and a failed start at -1.
    EXPECT_EQ(oxProcess::ExecUtf8("/bin/sh", {"-c", "kill -SEGV $$"}, "", false, 5000, &error), -3);
    EXPECT_EQ(error, "process has crashed");
}

TEST(ProcessStart, ArgumentsArriveUnchanged)
{
    const std::string out = tempPath("args");
    const std::string tricky = "a \"quoted\" b; rm -rf x & 'y' \\ $HOME `z`";
    // The "sh" after the script becomes $0, so the tricky text is $1 and the output path $2. Any
    // extra shell pass or splitting on the way would change the text.
    EXPECT_EQ(oxProcess::ExecUtf8("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out}, "", false, 5000,
                                  nullptr),
              0);
    EXPECT_EQ(readFile(out), tricky);
    std::remove(out.c_str());
}

TEST(ProcessStart, WorkingDirectoryEnvironmentAndNoStandardStreams)
{
    const std::string out = tempPath("env");
    const std::string release = tempPath("release");
    // A release file left by an earlier run would let the child go on before the checks are done.
    std::remove(release.c_str());
    oxProcess process;
    ASSERT_TRUE(process.setWorkingDirectory("/"));
    ASSERT_TRUE(process.setProcessEnvironmentUtf8({"OX_PROBE=v a;l"}));
    // The child waits for the release file, so the checks below meet a process
    // that is still running however the machine schedules the two.
    ASSERT_TRUE(process.startProcess("/bin/sh",
                                     {"-c",
                                      "printf '%s|%s|' \"$PWD\" \"$OX_PROBE\" > \"$1\"; "
                                      "while [ ! -e \"$2\" ]; do sleep 0.01; done; read x; echo $? >> \"$1\"",
                                      "sh", out, release},
                                     false, oxProcess::ProcessPriority::Low));
    EXPECT_FALSE(process.setWorkingDirectory("/tmp")) << "a running process keeps its settings";
    EXPECT_FALSE(process.startProcess("/bin/true", {}, false, oxProcess::ProcessPriority::Normal));
    // Creating the file lets the child leave its loop; only its existence matters, not the byte
    // inside.
    std::ofstream(release).put('x');
    ASSERT_TRUE(process.waitForFinished(kGenerous));
    EXPECT_EQ(process.exitCode(), 0);
    // Standard input is the null device: read meets the end at once.
    EXPECT_EQ(readFile(out), "/|v a;l|1\n");
    std::remove(out.c_str());
    std::remove(release.c_str());
}

TEST(ProcessStart, APriorityHoldsFromTheChildsFirstStep)
{
    errno = 0;
    // On Linux the nice value belongs to a thread, so the thread id is passed rather than the
    // process id.
    const int callerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (callerNice > 10)
        GTEST_SKIP() << "the test already runs below the low priority";
    const std::string out = tempPath("nice");
    std::remove(out.c_str());
    oxProcess process;
    gHoldSetPriority = true;
    // The child reads its own nice value (field 19 of its stat line) as soon
    // as it runs.
    const bool started = process.startProcess(
        "/bin/sh", {"-c", "read -r line < /proc/$$/stat; printf '%s' \"$line\" > \"$1\"", "sh", out}, false,
        oxProcess::ProcessPriority::Low);
    // The flag is cleared before any assertion can leave the test, or later tests would be slowed
    // down too.
    gHoldSetPriority = false;
    ASSERT_TRUE(started);
    ASSERT_TRUE(process.waitForFinished(kGenerous));
    std::istringstream stat(readFile(out));
    std::string field;
    // Extraction splits at blanks, which works because the command name "(sh)" contains none.
    // After 19 rounds 'field' holds the nice value; a shorter line leaves some other text and
    // fails the comparison.
    for (int i = 0; i < 19 && stat >> field; ++i) {}
    EXPECT_EQ(field, "10") << "the child ran at the caller's priority first";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), callerNice)
        << "the caller's thread keeps its own priority";
    std::remove(out.c_str());
}

TEST(ProcessStart, KillAndTerminate)
{
    oxProcess process;
    ASSERT_TRUE(process.startProcess("sleep", {"30"}, true, oxProcess::ProcessPriority::Inherit));
    EXPECT_NE(process.getPid(), 0u);
    // A wait of 0 ms only asks, and a child that is still running answers false.
    EXPECT_FALSE(process.waitForFinished(0));
    EXPECT_EQ(process.getState(), oxProcess::ProcessState::Running);
    EXPECT_FALSE(process.resetState());
    process.killProcess();
    ASSERT_TRUE(process.waitForFinished(kGenerous));
    // A kill requested through the object has its own exit code and is not a crash, unlike the
    // signal the script sent itself above.
    EXPECT_EQ(process.exitCode(), oxProcess::kKilledExitCode);
    EXPECT_FALSE(process.hasCrashed());
    EXPECT_EQ(process.getPid(), 0u);

    ASSERT_TRUE(process.startProcess("/bin/sleep", {"30"}, false, oxProcess::ProcessPriority::Normal));
    process.terminateProcess();
    ASSERT_TRUE(process.waitForFinished(kGenerous));
    // An end by SIGTERM, signal 15, is reported the shell's way as 128 + 15 = 143.
    EXPECT_EQ(process.exitCode(), 128 + 15);
    EXPECT_FALSE(process.hasCrashed());
    EXPECT_TRUE(process.resetState());
    EXPECT_EQ(process.getState(), oxProcess::ProcessState::NotStarted);
    EXPECT_TRUE(noChildLeft());
}

TEST(ProcessStart, ReleasedRunningChildIsReapedLater)
{
    {
        // The object goes out of scope without waiting for its child, so reaping has to happen
        // without it. The loop below allows about 2 s for that.
        oxProcess process;
        ASSERT_TRUE(process.startProcess("/bin/sh", {"-c", "exit 0"}, false, oxProcess::ProcessPriority::Normal));
    }
    for (int i = 0; i < 200 && !noChildLeft(); ++i)
        ::usleep(10000);
    EXPECT_TRUE(noChildLeft());
}

TEST(ProcessInfo, CurrentAndParent)
{
    oxProcess self;
    ASSERT_TRUE(oxProcess::GetCurrentProcess(self));
    EXPECT_EQ(self.getState(), oxProcess::ProcessState::Running);
    EXPECT_FALSE(self.getProgramUtf8().empty());
    ASSERT_FALSE(self.getArgumentsUtf8().empty());
    EXPECT_FALSE(self.waitForFinished(10)) << "the current process never ends for itself";
    EXPECT_GT(self.getCurrentRamInUse(), 0u);
    // An object that already stands for a running process refuses to be filled again.
    EXPECT_FALSE(oxProcess::GetCurrentProcess(self)) << "already running";

    oxProcess parent;
    oxProcess::GetParentProcess(parent);
    EXPECT_EQ(parent.getState(), oxProcess::ProcessState::Running);
    EXPECT_EQ(parent.getPid(), static_cast<uint32_t>(::getppid()));
}

TEST(ProcessCommandLine, SplitsLikeTheShellOfTheSystem)
{
    struct Row {
        const char* name;
        std::string line;
        bool ok;
        std::string program;
        std::vector<std::string> arguments;
    };
    // A quote may open only at the start of a token, so ab"c is an error. A closing quote ends the
    // token at once, so "x"y gives x and then y. A backslash before a quote keeps the quote from
    // closing, and both characters stay in the result.
    const Row rows[] = {
        {"quoted blank", "prog \"a b\" c", true, "prog", {"a b", "c"}},
        {"quote inside token", "ab\"c", false, "", {}},
        {"token after closing quote", "\"x\"y", true, "x", {"y"}},
        {"empty", "", false, "", {}},
        {"empty quoted argument", "p \"\"", true, "p", {""}},
        {"escaped quote stays with backslash", "\"a\\\"b\"", true, "a\\\"b", {}},
        {"tabs", "\tp\tq ", true, "p", {"q"}},
    };
    for (const Row& row : rows) {
        // The old contents show that both outputs are replaced, even when splitting fails and they
        // must end up empty.
        std::string program = "old";
        std::vector<std::string> arguments{"old"};
        EXPECT_EQ(oxProcess::SplitCommandLine(row.line, program, arguments), row.ok) << "case " << row.name;
        EXPECT_EQ(program, row.program) << "case " << row.name;
        EXPECT_EQ(arguments, row.arguments) << "case " << row.name;
    }
    EXPECT_EQ(oxProcess::ProcessPriorityToString(static_cast<oxProcess::ProcessPriority>(7)), "Unknown");
    EXPECT_EQ(oxProcess::ProcessPriorityToString(oxProcess::ProcessPriority::High), "High");
}

TEST(ProcessCommandLine, DetachedStartRuns)
{
    const std::string out = tempPath("detached");
    ASSERT_TRUE(oxProcess::StartDetachedUtf8("/bin/sh", {"-c", "echo ok > \"$1\"", "sh", out}, "", false));
    // A detached child leaves no object to wait on, so its output file is polled for about 5 s.
    for (int i = 0; i < 500 && readFile(out).empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(readFile(out), "ok\n");
    std::remove(out.c_str());
    EXPECT_FALSE(oxProcess::StartDetachedUtf8("/nonexistent/x", {}, "", false));
}

} // namespace
