#include "system/oxDirUtils.h"

#include "system/detail/oxDirUtilsNative.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

std::string oxDirUtils::GetAbsolutePathUtf8(const std::string& path)
{
    const std::string native = impl::nativePath(path);
    if (native.empty())
        return std::string();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error)
        return std::string();
    // Resolved by text like GetFullPathName: the path need not exist.
    return absolute.lexically_normal().string();
}

bool oxDirUtils::IsPathRelativeUtf8(const std::string& path)
{
    return path.empty() || (path[0] != '/' && path[0] != '\\');
}

std::string oxDirUtils::GetParentPathUtf8(const std::string& path)
{
    std::string text = path;
    impl::replaceBackslashes(text);
    // Split like reading lines: a trailing slash yields no final empty piece.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() < 2)
        return std::string();
    std::string parent = pieces[0];
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
        parent += "/" + pieces[i];
    return parent;
}

namespace {

// The spelling stored on disk for `component` inside `folder` (may end with a
// slash, "" is the working directory): the exact name when it exists, else the
// single entry that differs from it only in ASCII case.
bool storedSpelling(const std::string& folder, const std::string& component, std::string& spelling)
{
    if (component.empty() || component == "." || component == "..")
        return false;
    std::string candidate = folder;
    if (!candidate.empty() && candidate.back() != '/')
        candidate += '/';
    candidate += component;
    struct stat st;
    if (::lstat(candidate.c_str(), &st) == 0) {
        spelling = component;
        return true;
    }
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return false;
    int matches = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != component.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            const unsigned char a = static_cast<unsigned char>(name[i]);
            const unsigned char b = static_cast<unsigned char>(component[i]);
            same = (a < 0x80 && b < 0x80) ? std::tolower(a) == std::tolower(b) : a == b;
        }
        if (same) {
            spelling = name;
            ++matches;
        }
    }
    ::closedir(listing);
    return matches == 1;
}

} // namespace

std::string oxDirUtils::GetActualPathNameUtf8(const std::string& path)
{
    const std::string text = impl::nativePath(path);
    if (text.empty())
        return std::string();

    std::string result;
    size_t pos = 0;
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
        result = "//";
        pos = 2;
    } else if (text[0] == '/') {
        result = "/";
        pos = 1;
    } else if (text.size() >= 2 && text[1] == ':') {
        result += static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        result += ':';
        pos = 2;
        if (text.size() > 2 && text[2] == '/') {
            result += '/';
            pos = 3;
        }
    }

    bool first = true;
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        if (slash == std::string::npos)
            slash = text.size();
        const std::string component = text.substr(pos, slash - pos);
        std::string spelling;
        if (!storedSpelling(result, component, spelling))
            spelling = component;
        if (!first)
            result += '/';
        result += spelling;
        first = false;
        pos = slash + 1;
    }
    return result;
}

} // namespace ox
