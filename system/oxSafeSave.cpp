#include "system/oxSafeSave.h"

#include "system/detail/oxSafeSaveNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

namespace ox {

namespace impl {

std::string followLinks(const std::string& path)
{
    // The kernel's own bound on the links of one path.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    std::vector<char> text(PATH_MAX + 1);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size() - 1);
        if (length <= 0)
            return current;
        std::string next(text.data(), static_cast<size_t>(length));
        if (next.front() != '/') {
            const size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = std::move(next);
    }
    errno = ELOOP;
    return std::string();
}

} // namespace impl

oxSafeSave::~oxSafeSave()
{
    discard();
}

bool oxSafeSave::open(const std::string& requested, const std::string& suffix, const std::string& prefix)
{
    discard();
    const std::string target = impl::followLinks(requested);
    if (target.empty())
        return false;
    // Each killed save would otherwise leave one more copy of the file beside it.
    (void)impl::removeLeftoversOf(target, suffix, prefix);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char unique[48];
        std::snprintf(unique, sizeof(unique), ".%d.%u.%llx", static_cast<int>(::getpid()), ++counter,
                      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
        // The name's layout is what removeLeftovers parses.
        const std::string temporary = folder + prefix + name + unique + suffix;
        // A new file is made with the mode any created file gets (0666 less
        // the umask); a replacement starts private and takes the old mode.
        const int fd =
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Held while the file is written: a process of another machine
        // sharing the folder, whose id means nothing here, still keeps its
        // file from removeLeftovers. Not every file system locks; the id
        // alone then decides.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (replacing) {
            // Owner first, since a change of owner clears set-id bits; only
            // root may give a file away, others keep the owner they can.
            (void)::fchown(fd, old.st_uid, old.st_gid);
            if (::fchmod(fd, old.st_mode & 07777) != 0) {
                ::close(fd);
                ::unlink(temporary.c_str());
                return false;
            }
        }
        mTarget = target;
        mTemporary = temporary;
        mDescriptor = fd;
        return true;
    }
    return false;
}

bool oxSafeSave::write(const char* data, std::size_t size)
{
    if (mDescriptor < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(mDescriptor, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool oxSafeSave::commit()
{
    if (mDescriptor < 0)
        return false;
    bool ok = ::fsync(mDescriptor) == 0;
    ok = ::close(mDescriptor) == 0 && ok;
    mDescriptor = -1;
    ok = ok && ::rename(mTemporary.c_str(), mTarget.c_str()) == 0;
    if (!ok)
        ::unlink(mTemporary.c_str());
    mTemporary.clear();
    mTarget.clear();
    return ok;
}

void oxSafeSave::discard()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    if (!mTemporary.empty())
        ::unlink(mTemporary.c_str());
    mDescriptor = -1;
    mTemporary.clear();
    mTarget.clear();
}

} // namespace ox
