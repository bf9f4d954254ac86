#include "system/oxLockFile.h"

#include "system/oxLog.h"
#include "system/oxThread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ox {

namespace {

// The open file is still the one at path: a releaser may have removed it (and
// another taker created a new one) between our open and our lock.
bool stillAtPath(int fd, const std::string& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// A link is never followed: whoever can plant one would have the taker empty
// and overwrite the file it names.
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;

void reportLink(const std::string& path)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "Lock file " << path << " is a symbolic link: the lock is not taken";
}

} // namespace

oxLockFile::~oxLockFile()
{
    releaseLock(true);
}

oxLockFile::oxLockFile(oxLockFile&& other) noexcept
    : mPath(std::move(other.mPath)), mHandle(std::exchange(other.mHandle, -1))
{
    other.mPath.clear();
}

oxLockFile& oxLockFile::operator=(oxLockFile&& other) noexcept
{
    if (this != &other) {
        releaseLock(true);
        mPath = std::move(other.mPath);
        other.mPath.clear();
        mHandle = std::exchange(other.mHandle, -1);
    }
    return *this;
}

bool oxLockFile::takeLockUtf8(const std::string& path, bool* existed, LockType type)
{
    if (existed)
        *existed = false;
    const std::string contents = "Lock from thread : " + oxThread::CurrentThreadId();
    if (isLocked())
        releaseLock(true);
    const int operation = (type == Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;

    // A few rounds at most: each retry means the file was replaced under us.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), kOpenFlags | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST && existed)
                *existed = true;
            fd = ::open(path.c_str(), kOpenFlags, 0644);
            if (fd < 0) {
                if (errno == ELOOP)
                    reportLink(path);
                return false;
            }
        }
        if (::flock(fd, operation) != 0) {
            ::close(fd);
            if (existed)
                *existed = true;
            return false;
        }
        if (!stillAtPath(fd, path)) {
            ::close(fd);
            continue;
        }
        if (type != Shared)
            (void)::ftruncate(fd, 0);
        (void)::pwrite(fd, contents.data(), contents.size(), 0);
        mHandle = fd;
        mPath = path;
        return true;
    }
    return false;
}

bool oxLockFile::releaseLock(bool removeFile)
{
    if (!isLocked())
        return false;
    // Only the last holder removes the file: an exclusive lock can be had only
    // when nobody else holds it. Removing first and closing after keeps a new
    // taker from locking the old file unnoticed (it re-checks the path).
    if (removeFile && ::flock(mHandle, LOCK_EX | LOCK_NB) == 0 && stillAtPath(mHandle, mPath))
        ::unlink(mPath.c_str());
    ::close(mHandle);
    mHandle = -1;
    mPath.clear();
    return true;
}

bool oxLockFile::UnitTestUtf8(const std::string& folder)
{
    bool ok = true;
    auto expect = [&ok](bool condition) { ok = ok && condition; };
    bool existed = false;
    {
        const std::string file = folder + "/file_ex.lock";
        ::unlink(file.c_str());
        oxLockFile a;
        oxLockFile b;
        expect(a.takeLockUtf8(file, nullptr, Exclusive));
        expect(!b.takeLockUtf8(file, nullptr, Exclusive));
        expect(a.releaseLock(true));
        expect(b.takeLockUtf8(file, &existed, Exclusive) && !existed);
        expect(b.releaseLock(false));
        expect(a.takeLockUtf8(file, &existed, Exclusive) && existed);
        expect(a.releaseLock(true));
    }
    {
        const std::string file = folder + "/file_shared.lock";
        ::unlink(file.c_str());
        oxLockFile a;
        oxLockFile b;
        oxLockFile d;
        expect(b.takeLockUtf8(file, &existed, Exclusive) && !existed);
        expect(!a.takeLockUtf8(file, nullptr, Shared));
        expect(b.releaseLock(true));
        expect(a.takeLockUtf8(file, &existed, Shared) && !existed);
        expect(!b.takeLockUtf8(file, nullptr, Exclusive));
        expect(d.takeLockUtf8(file, &existed, Shared) && existed);
        expect(!b.takeLockUtf8(file, nullptr, Exclusive));
        expect(a.releaseLock(true));
        expect(!b.takeLockUtf8(file, nullptr, Exclusive));
        expect(a.takeLockUtf8(file, &existed, Shared) && existed);
        expect(a.releaseLock(true));
        expect(d.releaseLock(true));
        expect(b.takeLockUtf8(file, &existed, Exclusive) && !existed);
        expect(b.releaseLock(true));
    }
    return ok;
}

} // namespace ox
