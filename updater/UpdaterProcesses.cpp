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
#include <memory>

extern char** environ;

namespace ox {

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

} // namespace

std::string baseNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool otherInstanceRuns(const std::vector<std::string>& names)
{
    std::unique_ptr<DIR, FolderCloser> processes(opendir("/proc"));
    if (!processes)
        return false;
    const long self = static_cast<long>(getpid());
    while (const dirent* entry = readdir(processes.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        char target[PATH_MAX + 1];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t length = readlink(link.c_str(), target, PATH_MAX);
        if (length <= 0)
            continue;
        std::string program(target, static_cast<size_t>(length));
        // A program replaced on disk while it runs (an update) still counts.
        static const std::string kDeleted = " (deleted)";
        if (program.size() > kDeleted.size() &&
            program.compare(program.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            program.resize(program.size() - kDeleted.size());
        if (std::find(names.begin(), names.end(), baseNameOf(program)) != names.end())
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
