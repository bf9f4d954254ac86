#include "system/oxSafeSave.h"

#include "system/detail/oxSafeSaveNames.h"
#include "system/oxLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ox {

namespace {

// The process id of a temporary file's name: middle is what open put between
// the target's name and the suffix, ".<pid>.<counter>.<hex>". 0 for any other
// text, which is then not a temporary of this target.
pid_t writerOf(const std::string& middle)
{
    const auto digits = [&](size_t from, size_t to, bool hex) {
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i) {
            const char c = middle[i];
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(hex && ((c >= 'a' && c <= 'f'))))
                return false;
        }
        return true;
    };
    if (middle.size() < 6 || middle[0] != '.')
        return 0;
    const size_t second = middle.find('.', 1);
    const size_t third = second == std::string::npos ? second : middle.find('.', second + 1);
    if (third == std::string::npos || !digits(1, second, false) || !digits(second + 1, third, false) ||
        !digits(third + 1, middle.size(), true) || second - 1 > 9)
        return 0;
    const long pid = std::strtol(middle.c_str() + 1, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A process of that id exists, whoever's it is (EPERM: another user's).
bool processLives(pid_t pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes one leftover of a dead writer; false when it is kept.
bool removeIfAbandoned(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {
    }, named{};
    bool remove = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid();
    // A writer still holding it (on another machine of a shared folder,
    // whose process ids are not ours) keeps it.
    if (remove && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        remove = false;
    // The name still names the file looked at.
    remove = remove && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
             named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return remove;
}

} // namespace

namespace impl {

int removeLeftoversOf(const std::string& target, const std::string& suffix, const std::string& prefix)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string start = prefix + (slash == std::string::npos ? target : target.substr(slash + 1));
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= start.size() + suffix.size() || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const pid_t pid = writerOf(name.substr(start.size(), name.size() - start.size() - suffix.size()));
        if (pid == 0 || processLives(pid))
            continue;
        const std::string path = folder + name;
        if (!removeIfAbandoned(path))
            continue;
        ++removed;
        oxLogObject(oxLogType::INFO, nullptr, oxLog::msInstance, nullptr)
            << "removed " << path << ", left by a save whose process " << pid << " is gone";
    }
    ::closedir(listing);
    return removed;
}

} // namespace impl

int oxSafeSave::removeLeftovers(const std::string& target, const std::string& suffix, const std::string& prefix)
{
    const std::string resolved = impl::followLinks(target);
    return resolved.empty() ? 0 : impl::removeLeftoversOf(resolved, suffix, prefix);
}

} // namespace ox
