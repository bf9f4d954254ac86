#include "updater/UpdaterProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

extern char** environ;

namespace ox {

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

} // namespace

namespace {

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())
                : std::string();
}

// The real user id of the "Uid:" line; -1 when there is none.
long userOfStatus(const std::string& status)
{
    const size_t line = status.find("\nUid:");
    if (line == std::string::npos)
        return -1;
    char* end = nullptr;
    const long uid = std::strtol(status.c_str() + line + 5, &end, 10);
    return end != status.c_str() + line + 5 ? uid : -1;
}

// The value of name in a NUL-separated environment; empty when it is not set.
std::string environmentValue(const std::string& environment, const std::string& name)
{
    const std::string prefix = name + "=";
    for (size_t begin = 0; begin < environment.size();) {
        size_t end = environment.find('\0', begin);
        if (end == std::string::npos)
            end = environment.size();
        if (environment.compare(begin, prefix.size(), prefix) == 0)
            return environment.substr(begin + prefix.size(), end - begin - prefix.size());
        begin = end + 1;
    }
    return std::string();
}

std::string ownDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return displayOfEnvironment(x11 ? x11 : "", wayland ? wayland : "");
}

} // namespace

bool otherInstanceRuns(const InstanceMatch& match, const std::string& processRoot)
{
    std::unique_ptr<DIR, FolderCloser> processes(opendir(processRoot.c_str()));
    if (!processes)
        return false;
    const long self = static_cast<long>(getpid());
    const long user = static_cast<long>(getuid());
    const std::string display = match.sameUserAndDisplay ? ownDisplay() : std::string();
    while (const dirent* entry = readdir(processes.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string folder = processRoot + "/" + entry->d_name;
        char target[PATH_MAX + 1];
        const ssize_t length = readlink((folder + "/exe").c_str(), target, PATH_MAX);
        if (length <= 0)
            continue;
        std::string program(target, static_cast<size_t>(length));
        // A program replaced on disk while it runs (an update) still counts.
        static const std::string kDeleted = " (deleted)";
        if (program.size() > kDeleted.size() &&
            program.compare(program.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            program.resize(program.size() - kDeleted.size());
        if (std::find(match.programs.begin(), match.programs.end(), program) == match.programs.end())
            continue;
        if (!match.sameUserAndDisplay)
            return true;
        if (userOfStatus(readWholeFile(folder + "/status")) != user)
            continue;
        // An environment that cannot be read tells no display: not ours.
        const std::string environment = readWholeFile(folder + "/environ");
        if (environment.empty())
            continue;
        if (displayOfEnvironment(environmentValue(environment, "DISPLAY"),
                                 environmentValue(environment, "WAYLAND_DISPLAY")) == display)
            return true;
    }
    return false;
}

bool startProgram(const std::string& path, const std::vector<std::string>& arguments, bool wait)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::vector<std::string> owned = arguments;
    if (owned.empty())
        owned.push_back(path);
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    if (!wait) {
        // Reaped by nobody while this short-lived process runs; init takes
        // it over when the updater ends.
        return true;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

bool startHeldProgram(int descriptor, const std::vector<std::string>& arguments)
{
    std::vector<std::string> owned = arguments;
    if (owned.empty())
        owned.emplace_back("installer");
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child tells through this pipe why it could not start the program;
    // a successful start closes it with nothing written.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only calls that are safe after a fork of a threaded process. The
        // copy is not closed on exec: an interpreter reads the script
        // through it.
        const int program = dup(descriptor);
        if (program >= 0)
            fexecve(program, argv.data(), environ);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(report[0]);
    if (got != 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return false;
    }
    // Reaped by nobody while this short-lived process runs; init takes it
    // over when the updater ends.
    return true;
}

} // namespace ox
