#include "system/oxSafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace ox {

oxSafeSave::~oxSafeSave()
{
    discard();
}

bool oxSafeSave::open(const std::string& target, const std::string& suffix, const std::string& prefix)
{
    discard();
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
