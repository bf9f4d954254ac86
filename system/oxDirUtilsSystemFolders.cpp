#include "system/oxDirUtils.h"

#include "system/detail/oxDirUtilsNative.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ox {

std::string oxDirUtils::GetCurrentWorkingDirUtf8()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool oxDirUtils::SetCurrentWorkingDirUtf8(const std::string& path)
{
    const std::string native = impl::nativePath(path);
    return !native.empty() && ::chdir(native.c_str()) == 0;
}

bool oxDirUtils::GetFolderOfCurrentProcessUtf8(std::string& out)
{
    out.clear();
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return false;
    std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(slash == 0 ? 1 : slash);
    out = path;
    return true;
}

std::string oxDirUtils::GetTempFolderUtf8()
{
    const char* temp = std::getenv("TEMP");
    if (temp && *temp) {
        std::string folder = temp;
        impl::replaceBackslashes(folder);
        return folder;
    }
    // The system's temporary path keeps its trailing separator.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string folder = (tmpdir && *tmpdir) ? tmpdir : "/tmp/";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

namespace {

std::string firstCharacters(const std::string& text, size_t count)
{
    size_t end = 0;
    while (end < text.size() && count > 0) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        --count;
    }
    return text.substr(0, end);
}

// Creates a new empty file, readable and writable by its owner only, with a
// random name "<folder>/<3 prefix characters><hex><suffix>". Exclusive creation
// means nobody else can have planted a file or link of that name.
std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::string base = impl::nativePath(folder);
    if (!folder.empty() && base.empty())
        return std::string();
    if (!base.empty() && base.back() != '/')
        base += '/';
    // Prefix and suffix name a file inside the folder, never a way out of it.
    const std::string head = firstCharacters(prefix, 3);
    for (const std::string* part : {&head, &suffix}) {
        if (part->find_first_of("/\\") != std::string::npos || impl::nativePath(*part) != *part)
            return std::string();
    }
    const std::string stem = base + head;
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t number = 0;
        if (::getrandom(&number, sizeof(number), 0) != sizeof(number))
            return std::string();
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%X", number);
        const std::string name = stem + hex + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

} // namespace

std::string oxDirUtils::GetTempFileUtf8(const std::string& folder, const std::string& prefix)
{
    return createUniqueFile(folder, prefix, ".tmp");
}

std::string oxDirUtils::GetTempFileUtf8(const std::string& folder, const std::string& prefix,
                                        const std::string& extension)
{
    // The extension takes the place of ".tmp" at the end of the file name only.
    return createUniqueFile(folder, prefix, extension);
}

namespace {

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string xdgFolder(const char* variable, const char* homeRelativeDefault)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const std::string home = homeFolder();
    return home.empty() ? std::string(".") : home + "/" + homeRelativeDefault;
}

// A folder of user-dirs.dirs (XDG_PICTURES_DIR="$HOME/Pictures"), else the
// usual default under the home folder.
std::string userFolder(const char* key, const char* homeRelativeDefault)
{
    const std::string home = homeFolder();
    if (home.empty())
        return ".";
    std::ifstream file(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string head = std::string(key) + "=\"";
    while (std::getline(file, line)) {
        if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(head.size(), line.size() - head.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return home + "/" + homeRelativeDefault;
}

} // namespace

std::string oxDirUtils::GetFontFolderUtf8()
{
    return DirExistsUtf8("/usr/share/fonts") ? std::string("/usr/share/fonts") : std::string(".");
}

std::string oxDirUtils::GetCommonAppDataFolderUtf8()
{
    // First entry of XDG_DATA_DIRS, the shared data folder of all users.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    if (dirs && dirs[0] == '/') {
        const std::string list = dirs;
        return list.substr(0, list.find(':'));
    }
    return "/usr/local/share";
}

std::string oxDirUtils::GetAppDataFolderUtf8()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string oxDirUtils::GetPicturesFolderUtf8()
{
    return userFolder("XDG_PICTURES_DIR", "Pictures");
}

std::string oxDirUtils::GetDocumentsFolderUtf8()
{
    return userFolder("XDG_DOCUMENTS_DIR", "Documents");
}

uint64_t oxDirUtils::GetAvailableDiskSizeUtf8(const std::string& path, std::string& root)
{
    root.clear();
    std::string current = GetAbsolutePathUtf8(path);
    if (current.empty())
        return 0;
    // A path still to be created lies on the volume of its nearest existing folder.
    struct stat st;
    while (::stat(current.c_str(), &st) != 0) {
        const size_t slash = current.find_last_of('/');
        if (slash == std::string::npos || current == "/")
            return 0;
        current.erase(slash == 0 ? 1 : slash);
    }
    char resolved[PATH_MAX];
    if (!::realpath(current.c_str(), resolved))
        return 0;
    struct statvfs volume;
    if (::statvfs(resolved, &volume) != 0)
        return 0;

    // The mount point: the highest folder still on the same device.
    std::string mount = resolved;
    if (::stat(mount.c_str(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        mount.erase(mount.find_last_of('/') == 0 ? 1 : mount.find_last_of('/'));
    const dev_t device = st.st_dev;
    while (mount != "/") {
        const size_t slash = mount.find_last_of('/');
        const std::string parent = mount.substr(0, slash == 0 ? 1 : slash);
        struct stat parentStat;
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != device)
            break;
        mount = parent;
    }
    if (mount.back() != '/')
        mount += '/';
    root = mount;
    return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

bool oxDirUtils::GrantAllFilePermissionsUtf8(const std::string& path)
{
    const std::string native = impl::nativePath(path);
    struct stat st;
    if (native.empty() || ::stat(native.c_str(), &st) != 0)
        return false;
    // Everyone may read; the owner and the group may write; nobody else ever.
    mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH;
    mode &= ~static_cast<mode_t>(S_IWOTH);
    // Folders and programs stay usable by everyone who may read them.
    if (S_ISDIR(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        mode |= S_IXUSR | S_IXGRP | S_IXOTH;
    return ::chmod(native.c_str(), mode) == 0;
}

} // namespace ox
