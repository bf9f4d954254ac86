#include "scenegraph/io/oxTextureFileLocator.h"

#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace ox {

namespace {

// "C:/..." or "C:name": a path of a system with drive letters, which names
// nothing on this one.
bool hasDriveLetter(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (hasDriveLetter(name))
        name.erase(0, 2);
    return name;
}

// The regular file that path names in another case, where exactly one entry of
// each folder on the way matches it without regard to ASCII case; empty when
// none does. Models made on Windows name "IMAGE1.JPG" for "image1.jpg".
std::string inStoredCase(const std::string& path)
{
    const std::string stored = oxDirUtils::GetActualPathNameUtf8(path);
    return stored != path && oxTextureFileLocator::isRegularFile(stored) ? stored : std::string();
}

} // namespace

bool oxTextureFileLocator::isRegularFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::string native =
        oxStringUtils::convertCharset(path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
    struct stat status {};
    return ::stat(native.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string oxTextureFileLocator::intendedPath(const std::string& name, const std::string& modelFolder)
{
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || slashed[0] == '/' || hasDriveLetter(slashed) || modelFolder.empty())
        return slashed;
    return modelFolder + "/" + slashed;
}

std::string oxTextureFileLocator::locate(const std::string& name, const std::string& modelFolder)
{
    const std::string intended = intendedPath(name, modelFolder);
    if (isRegularFile(intended))
        return intended;
    if (std::string stored = inStoredCase(intended); !stored.empty())
        return stored;
    const std::string fileName = fileNameOf(intended);
    if (fileName.empty() || fileName == "." || fileName == "..")
        return intended;
    const std::string beside = modelFolder.empty() ? fileName : modelFolder + "/" + fileName;
    if (isRegularFile(beside))
        return beside;
    const std::string stored = inStoredCase(beside);
    return stored.empty() ? intended : stored;
}

} // namespace ox
