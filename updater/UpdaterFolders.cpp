#include "updater/UpdaterFolders.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace ox {

namespace {

bool isFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string UpdaterFolders::userSettingsPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"))
        folder = std::string(home) + "/.config";
    return folder + "/3DTrelkQorX64/Settings.ini";
}

std::string UpdaterFolders::machineSettingsPath()
{
    std::string folder = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        const std::string first = std::string(dirs).substr(0, std::string(dirs).find(':'));
        if (!first.empty() && first.front() == '/')
            folder = first;
    }
    return folder + "/3DTrelkQorX64/Settings.ini";
}

std::string UpdaterFolders::defaultCachePath()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache && *cache == '/')
        folder = cache;
    else if (const char* home = std::getenv("HOME"))
        folder = std::string(home) + "/.cache";
    else
        folder = ".";
    return folder + "/3DTrelkQorX64";
}

UpdaterFolders UpdaterFolders::ofRunningProgram()
{
    UpdaterFolders folders;
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    folders.program = length > 0 ? std::string(path, size_t(length)) : std::string();
    const std::string programFolder = parentOf(folders.program);
    const std::string prefix = parentOf(programFolder);
    folders.prefix = prefix + "/";
    folders.libraries = prefix + "/lib/";
    folders.data = isFolder(prefix + "/share/3dtrelk") ? prefix + "/share/3dtrelk/" : programFolder + "/";
    folders.userSettings = userSettingsPath();
    folders.machineSettings = machineSettingsPath();
    folders.defaultCache = defaultCachePath();
    return folders;
}

} // namespace ox
