#include "updater/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

FolderLock::FolderLock(const std::string& folder) : mPath(folder + "/tmp.lock")
{
    // A link planted under the name must not make us create or lock a file
    // elsewhere.
    const int file = open(mPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        close(file);
        return;
    }
    // The holder before us may have unlinked the file between our open and
    // our lock: a lock on a name-less file excludes nobody.
    struct stat held {};
    struct stat named {};
    if (fstat(file, &held) != 0 || lstat(mPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        close(file);
        return;
    }
    mFile = file;
}

FolderLock::~FolderLock()
{
    if (mFile < 0)
        return;
    // Unlinked while still held, so nobody locks the old file after us.
    unlink(mPath.c_str());
    close(mFile);
}

} // namespace ox
