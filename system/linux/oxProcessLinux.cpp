// Process start and follow-up over posix_spawn and pidfds.
#include "system/detail/oxProcessRecord.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxTimer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

// Starts programs with posix_spawn and follows them to their end, with all state kept in the
// Record behind each oxProcess. A successful start marks the record Running; refreshState later
// notices the end, reaps a child, stores the exit code and detaches the record. Records come in
// three kinds, and the methods branch on their flags: a child (attached and child), the observed
// parent (attached only) and the calling process itself (Running but not attached). Terminating
// and killing only send a signal and note it in sentSignal, which refreshState reads to tell a
// requested death from a crash.
extern char** environ;

namespace ox {

namespace {

// A result of -1 is stored in the record as it is: a negative handle selects the fallbacks, such
// as timed sleeps in waitForFinished.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

// Signals through the pidfd when there is one, so that a recycled pid can
// never receive it.
bool sendSignal(const oxProcess::Record& record, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (record.handle >= 0)
        return syscall(SYS_pidfd_send_signal, record.handle, signal, nullptr, 0) == 0;
#endif
    // Without a pidfd only an unreaped child is safe to signal: its zombie keeps the pid.
    return record.child && ::kill(record.pid, signal) == 0;
}

// Closes the pidfd and forgets which process the record meant. State, exit code and flags stay for
// the caller to set, and a second call does nothing more because the handle is then -1.
void detachRecord(oxProcess::Record& record)
{
    if (record.handle >= 0)
        ::close(record.handle);
    record.handle = -1;
    record.attached = false;
    record.child = false;
    record.pid = 0;
}

std::string readWholeFile(const std::string& path)
{
    // Read through the stream buffer because files under /proc report a size of zero. A file that
    // cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty fields are kept and a closing NUL adds none: "a\0\0b\0" gives "a", "" and "b". Text
// without a closing NUL still yields its last field.
std::vector<std::string> splitNulSeparated(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        fields.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return fields;
}

bool readLink(const std::string& path, std::string& target)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof(buffer));
    if (length <= 0)
        return false;
    // readlink writes no terminating NUL, so the length decides. On failure the target keeps its
    // former content.
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

// The change flag separates "leave the nice value alone" from Normal, which really asks for 0 even
// when the calling thread runs at another value.
int niceValueFor(oxProcess::ProcessPriority priority, bool& change)
{
    change = true;
    switch (priority) {
    case oxProcess::ProcessPriority::Low: return 10;
    case oxProcess::ProcessPriority::Normal: return 0;
    case oxProcess::ProcessPriority::High: return -5;
    default: change = false; return 0;
    }
}

// Linux keeps a nice value per thread, and the child of posix_spawn starts
// with the one of the thread that calls it. A thread of its own takes the
// wanted value and spawns, so that the child runs at that priority from its
// first instruction (set after the spawn, a loaded machine let it run a while
// at the caller's), and the caller's thread keeps its own: going back would
// need privileges once lowered. Raising above the caller's needs privileges
// too; without them the child starts at the caller's priority, as before.
int spawnWithNiceValue(int nice, const std::function<int()>& spawn)
{
    int error = 0;
    try {
        std::thread spawner([&] {
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
            error = spawn();
        });
        // The thread works on this frame's variables by reference, so it must end before they go
        // and before error is read.
        spawner.join();
    } catch (const std::system_error&) {
        // No thread to be had: the child starts at the caller's priority.
        error = spawn();
    }
    return error;
}

} // namespace

namespace impl {

// Lets go of a process without ending it. A running child still needs someone to wait for it or it
// would stay a zombie, so a detached thread does that; it holds a copy of the pid because
// detachRecord clears the record's.
void releaseProcessHandle(oxProcess::Record& record)
{
    if (record.attached && record.child && record.state == oxProcess::ProcessState::Running) {
        const pid_t pid = record.pid;
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
    detachRecord(record);
}

} // namespace impl

void oxProcess::refreshState()
{
    Record& r = *mRecord;
    if (r.state != ProcessState::Running || !r.attached)
        return;
    if (r.child) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(r.pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        // With WNOHANG, 0 means the child still runs, so the record stays untouched.
        if (done == 0)
            return;
        r.flags &= ~uint32_t(Record::Crashed);
        if (done < 0) {
            r.exitCode = 0; // reaped elsewhere: nothing more can be known
        } else if (WIFEXITED(status)) {
            r.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            // Examples: a child that dies of the SIGTERM sent here gets 128 + 15 = 143 and no
            // Crashed flag; an unrequested SIGSEGV gives 128 + 11 = 139 with the flag. A SIGKILL
            // from elsewhere counts as a crash too, with 137.
            const int signal = WTERMSIG(status);
            if (signal == SIGKILL && r.sentSignal == SIGKILL) {
                r.exitCode = kKilledExitCode;
            } else {
                r.exitCode = 128 + signal;
                if (signal != r.sentSignal)
                    r.flags |= Record::Crashed;
            }
        }
    } else {
        // An observed process (the parent): its pidfd becomes readable when it ends.
        if (r.handle < 0)
            return;
        pollfd fd{r.handle, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            return;
        r.exitCode = 0;
    }
    // Once reaped, the pid may be given to another process, so the record must drop it.
    detachRecord(r);
    r.state = ProcessState::Stopped;
}

bool oxProcess::startProcess(const std::string& program, const std::vector<std::string>& arguments, bool resolve,
                             ProcessPriority priority)
{
    refreshState();
    Record& r = *mRecord;
    if (r.state == ProcessState::Running)
        return false;
    detachRecord(r);
    r.state = ProcessState::Stopped;
    r.exitCode = 0;
    r.sentSignal = 0;
    r.flags &= ~uint32_t(Record::Crashed | Record::Started);
    r.program = program;
    r.arguments = arguments;

    // The absolute path replaces the name only if such a file exists; otherwise a bare name can
    // still reach the PATH lookup.
    std::string path = program;
    if (resolve && !program.empty()) {
        const std::string absolute = oxDirUtils::GetAbsolutePathUtf8(program);
        if (oxDirUtils::FileExistsUtf8(absolute))
            path = absolute;
    }
    const int32_t priorityValue = static_cast<int32_t>(priority);
    if (path.empty() || priorityValue < 0 || priorityValue > 4) {
        oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr)
            << "CreateProcessW return an error " << (path.empty() ? ENOENT : EINVAL);
        return false;
    }

    // These arrays only borrow the characters of path and the record's strings, which must stay
    // unchanged until the spawn returns. The child's argv[0] is the resolved path.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : r.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : r.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Descriptors of this process (sockets, lock files) must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child changes folder before it executes the program, so a relative path that contains a
    // slash is taken from this folder.
    const std::string folder =
        r.workingDirectory.empty() ? std::string() : oxDirUtils::GetAbsolutePathUtf8(r.workingDirectory);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals and the signal mask survive an exec. Without these resets, a child of a
    // process that ignores SIGPIPE or blocks SIGTERM would do the same.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // An empty environment in the record means "inherit the caller's", not "run with none".
    char** environment = r.environment.empty() ? environ : envp.data();
    pid_t pid = 0;
    auto spawn = [&] {
        // A bare name is looked up in PATH; anything with a folder is taken as it stands.
        return path.find('/') == std::string::npos
                   ? posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv.data(), environment)
                   : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environment);
    };
    bool change = false;
    const int nice = niceValueFor(priority, change);
    const int error = change ? spawnWithNiceValue(nice, spawn) : spawn();
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr) << "CreateProcessW return an error " << error;
        return false;
    }

    r.pid = pid;
    // The child has not been waited for here, so its pid still names it when the pidfd is opened.
    r.handle = openPidfd(pid);
    r.attached = true;
    r.child = true;
    r.mainThreadId = static_cast<uint32_t>(pid);
    r.flags |= Record::Started;
    r.state = ProcessState::Running;
    return true;
}

bool oxProcess::waitForFinished(uint32_t ms)
{
    Record& r = *mRecord;
    // The calling process cannot be seen to end from within, so an infinite wait on it would never
    // return.
    if (!r.attached && r.state == ProcessState::Running)
        return false;
    const int64_t start = oxTimer::TickCount();
    for (;;) {
        refreshState();
        if (r.state != ProcessState::Running)
            return true;
        const int64_t elapsed = oxTimer::TickCount() - start;
        if (ms != kInfinite && elapsed > int64_t(ms))
            return false;
        // Steps last at most 100 ms. With ms = 250 and 200 elapsed, 51 remain, so the next step
        // passes the limit and the elapsed test ends the wait. With ms = 0 the state may be
        // checked again after a 1 ms step.
        const int64_t remaining = ms == kInfinite ? 100 : std::max<int64_t>(1, int64_t(ms) - elapsed + 1);
        const int step = static_cast<int>(std::min<int64_t>(remaining, 100));
        if (r.handle >= 0) {
            // The pidfd wakes us as soon as the process ends instead of at the next step.
            pollfd fd{r.handle, POLLIN, 0};
            ::poll(&fd, 1, step);
        } else {
            ::usleep(static_cast<useconds_t>(std::min(step, 10)) * 1000);
        }
    }
}

uint64_t oxProcess::getCurrentRamInUse()
{
    refreshState();
    const Record& r = *mRecord;
    if (r.state != ProcessState::Running)
        return 0;
    const std::string status =
        readWholeFile(r.attached ? "/proc/" + std::to_string(r.pid) + "/status" : std::string("/proc/self/status"));
    // The values are in kB: "RssAnon: 2048 kB" and "VmSwap: 512 kB" give 2560 * 1024 = 2621440
    // bytes. A missing key adds nothing, so an unreadable file gives 0.
    uint64_t total = 0;
    for (const char* key : {"RssAnon:", "VmSwap:"}) {
        const size_t pos = status.find(key);
        if (pos != std::string::npos)
            total += std::strtoull(status.c_str() + pos + std::strlen(key), nullptr, 10) * 1024;
    }
    return total;
}

// Only asks the process to end; the record stays Running until refreshState sees the end. The
// signal is noted only if it was sent, so that this death is not taken for a crash.
void oxProcess::terminateProcess()
{
    Record& r = *mRecord;
    if (!r.attached || r.pid == 0)
        return;
    if (sendSignal(r, SIGTERM))
        r.sentSignal = SIGTERM;
}

// After a successful send, a child that dies of SIGKILL reports kKilledExitCode instead of 137.
void oxProcess::killProcess()
{
    Record& r = *mRecord;
    if (!r.attached)
        return;
    if (sendSignal(r, SIGKILL))
        r.sentSignal = SIGKILL;
}

// Leaves the record Running but unattached, so refreshState never stops it and terminateProcess
// and killProcess ignore it. The link is read before the record is overwritten, so a failure there
// keeps the old details.
bool oxProcess::GetCurrentProcess(oxProcess& process)
{
    process.refreshState();
    Record& r = *process.mRecord;
    if (r.state == ProcessState::Running)
        return false;
    std::string program;
    if (!readLink("/proc/self/exe", program))
        return false;
    detachRecord(r);
    r.program = program;
    r.workingDirectory = oxDirUtils::GetCurrentWorkingDirUtf8();
    r.environment.clear();
    for (char** entry = environ; entry && *entry; ++entry)
        r.environment.emplace_back(*entry);
    r.arguments = splitNulSeparated(readWholeFile("/proc/self/cmdline"));
    r.pid = ::getpid();
    r.mainThreadId = static_cast<uint32_t>(r.pid);
    r.state = ProcessState::Running;
    r.exitCode = 0;
    r.flags = (r.flags & ~uint32_t(Record::Crashed)) | Record::Started;
    return true;
}

// Describes the parent as attached but not a child: it cannot be waited for, so its end shows only
// through the pidfd and its exit code reads 0. Without a pidfd it stays Running and cannot be
// signalled.
void oxProcess::GetParentProcess(oxProcess& process)
{
    Record& r = *process.mRecord;
    detachRecord(r);
    r.state = ProcessState::Stopped;
    r.exitCode = 0;
    r.flags &= ~uint32_t(Record::Crashed | Record::Started);
    // getppid gives 0 when the parent lies outside this pid namespace; the record then stays
    // Stopped.
    const pid_t parent = ::getppid();
    if (parent <= 0)
        return;
    r.pid = parent;
    r.handle = openPidfd(parent);
    r.attached = true;
    r.child = false;
    // Cleared first because readLink leaves its target alone on failure, which would keep the
    // previous program's name.
    r.program.clear();
    (void)readLink("/proc/" + std::to_string(parent) + "/exe", r.program);
    r.arguments.clear();
    r.mainThreadId = 0;
    r.flags |= Record::Started;
    r.state = ProcessState::Running;
}

} // namespace ox
