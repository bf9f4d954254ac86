#include "system/oxDirUtils.h"

#include "system/detail/oxDirUtilsNative.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

namespace impl {

namespace {

bool isValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        if (static_cast<size_t>(end - p) <= extra)
            return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

void replaceBackslashes(std::string& path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
}

std::string nativePath(const std::string& utf8Path)
{
    if (!isValidUtf8(utf8Path))
        return std::string();
    std::string path = utf8Path;
    replaceBackslashes(path);
    return path;
}

} // namespace impl

void oxFileInfoUtf8::clearInfos()
{
    *this = oxFileInfoUtf8();
}

bool oxFileInfoUtf8::operator==(const oxFileInfoUtf8& other) const
{
    return path == other.path && lastAccessTime == other.lastAccessTime && creationTime == other.creationTime &&
           modificationTime == other.modificationTime && size == other.size && exists == other.exists &&
           hasFileType == other.hasFileType && isFolder == other.isFolder;
}

bool oxDirUtils::FileExistsUtf8(const std::string& path)
{
    struct stat st;
    return ::stat(impl::nativePath(path).c_str(), &st) == 0 && (st.st_mode & S_IFMT) != 0;
}

bool oxDirUtils::DirExistsUtf8(const std::string& path)
{
    struct stat st;
    return ::stat(impl::nativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void oxDirUtils::GetFileInfoUtf8(const std::string& path, oxFileInfoUtf8& info)
{
    info.clearInfos();
    info.path = path;
    struct stat st;
    if (::stat(impl::nativePath(path).c_str(), &st) != 0)
        return;
    info.lastAccessTime = st.st_atime;
    // Linux keeps no creation time in stat; the status change time stands in.
    info.creationTime = st.st_ctime;
    info.modificationTime = st.st_mtime;
    info.size = st.st_size;
    info.exists = true;
    info.hasFileType = (st.st_mode & S_IFMT) != 0;
    info.isFolder = S_ISDIR(st.st_mode);
}

namespace {

bool makeOneFolder(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace

bool oxDirUtils::MkpathUtf8(const std::string& path)
{
    const std::string native = impl::nativePath(path);
    if (native.empty())
        return false;
    for (size_t i = 0; i < native.size(); ++i) {
        if (native[i] != '/' || i == 0 || native[i - 1] == '/')
            continue;
        if (!makeOneFolder(native.substr(0, i)))
            return false;
    }
    return makeOneFolder(native);
}

namespace {

// Windows refuses to delete a read-only file; a file nobody may write is the
// Linux form of it (and root would delete it otherwise).
bool isReadOnlyFile(int dirFd, const char* name)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies a regular file; errno tells why it failed.
bool copyRegularFile(const std::string& source, const std::string& target, bool overwrite)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat sourceStat;
    int statError = 0;
    if (::fstat(in, &sourceStat) != 0)
        statError = errno;
    else if (!S_ISREG(sourceStat.st_mode))
        statError = S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL;
    if (statError != 0) {
        ::close(in);
        errno = statError;
        return false;
    }
    // Opening the source itself for writing would truncate it before the copy.
    struct stat targetStat;
    if (::stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
        targetStat.st_ino == sourceStat.st_ino) {
        ::close(in);
        errno = overwrite ? EINVAL : EEXIST;
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (overwrite ? 0 : O_EXCL);
    const int out = ::open(target.c_str(), flags, sourceStat.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    int error = ok ? 0 : errno;
    if (ok) {
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ::close(in);
    errno = error;
    return ok;
}

} // namespace

bool oxDirUtils::CopyFileUtf8(const std::string& source, const std::string& target, bool overwrite)
{
    const std::string from = impl::nativePath(source);
    const std::string to = impl::nativePath(target);
    if (from.empty() || to.empty())
        return false;
    return copyRegularFile(from, to, overwrite);
}

bool oxDirUtils::RenameFileUtf8(const std::string& source, const std::string& target, std::string* error)
{
    const std::string from = impl::nativePath(source);
    const std::string to = impl::nativePath(target);
    int code = EINVAL;
    if (!from.empty() && !to.empty()) {
        if (::rename(from.c_str(), to.c_str()) == 0)
            return true;
        code = errno;
        // Across file systems: copy, then drop the source.
        if (code == EXDEV) {
            if (copyRegularFile(from, to, true)) {
                if (::unlink(from.c_str()) == 0)
                    return true;
                code = errno;
                ::unlink(to.c_str());
            } else {
                code = errno;
            }
        }
    }
    if (error)
        *error = "MoveFileExW error " + std::to_string(static_cast<unsigned>(code));
    return false;
}

bool oxDirUtils::RemoveFileUtf8(const std::string& path)
{
    const std::string native = impl::nativePath(path);
    if (native.empty() || isReadOnlyFile(AT_FDCWD, native.c_str()))
        return false;
    return ::unlink(native.c_str()) == 0;
}

} // namespace ox
