/*
 * Reads and writes whole files through POSIX calls. Reading goes through a read-only mapping of a
 * regular file; writing makes only new files, under names that safeFileComponent has reduced to
 * one path component.
 */
#include "platform/fbxsdk/FbxFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace ox::fbx {

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool FbxMappedFile::open(const std::string& path)
{
    // Drops an earlier mapping, so one object can open several files in turn; views of the old one
    // end here.
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // An empty file is refused too, as mmap does not take a length of 0.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    void* data = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return false;
    mData = data;
    mSize = size_t(info.st_size);
    return true;
}

void FbxMappedFile::close()
{
    if (mData)
        ::munmap(mData, mSize);
    // Cleared so that the destructor can call close again after an explicit one.
    mData = nullptr;
    mSize = 0;
}

std::string safeFileComponent(const std::string& name)
{
    std::string safe;
    for (char c : name)
        safe.push_back(std::isalnum(uint8_t(c)) || c == '-' || c == '_' || c == '.' ? c : '_');
    // One change is enough, as the front is then an underscore: "../a" has become ".._a" by now
    // and ends as "_._a".
    while (!safe.empty() && safe.front() == '.')
        safe.front() = '_';
    return safe.empty() ? std::string("texture") : safe;
}

std::string writeNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const void* data, size_t size)
{
    const std::string stem = safeFileComponent(base);
    const std::string ext = safeFileComponent(extension);
    // Tries wood.png, then wood_1.png, up to wood_9999.png, and gives up after that.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string path =
            folder + "/" + stem + (attempt == 0 ? std::string() : "_" + std::to_string(attempt)) + "." + ext;
        // O_EXCL makes the test for a free name and the creation one step, so two writers cannot
        // both get the same name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const char* bytes = static_cast<const char*>(data);
        size_t left = size;
        // A call may take fewer bytes than offered, so the next goes on where it stopped. A
        // failure removes the partial file.
        while (left > 0) {
            const ssize_t written = ::write(fd, bytes, left);
            if (written <= 0) {
                ::close(fd);
                ::unlink(path.c_str());
                return {};
            }
            bytes += written;
            left -= size_t(written);
        }
        // Some write errors show only on closing, so the path is answered after that succeeds.
        if (::close(fd) != 0) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

} // namespace ox::fbx
