#include "updater/UpdaterCache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace ox {

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

} // namespace

bool cleanFolder(const std::string& folder, bool removeSelf, const std::string& keep)
{
    {
        std::unique_ptr<DIR, FolderCloser> entries(opendir(folder.c_str()));
        if (!entries)
            return false;
        while (const dirent* entry = readdir(entries.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == keep)
                continue;
            const std::string path = folder + "/" + name;
            struct stat status {};
            if (lstat(path.c_str(), &status) != 0)
                return false;
            if (S_ISDIR(status.st_mode)) {
                if (!cleanFolder(path, true))
                    return false;
            } else if (unlink(path.c_str()) != 0) {
                return false;
            }
        }
    }
    return !removeSelf || rmdir(folder.c_str()) == 0;
}

bool makeOwnFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string prefix;
    size_t next = 0;
    while (next != std::string::npos) {
        next = folder.find('/', next + 1);
        prefix = folder.substr(0, next);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status {};
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

std::string makeRunFolder(const std::string& folder)
{
    std::string pattern = folder + "/QorXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return std::string();
    return std::string(name.data());
}

} // namespace ox
