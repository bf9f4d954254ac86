#include "system/oxDirUtils.h"

#include "system/detail/oxDirUtilsNative.h"
#include "system/oxLog.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ox {

struct oxDirUtils::FileSystemVisitor::WalkState {
    // Folders on the way down from the walk's start, so that a symbolic link
    // pointing back up is reported but not walked into again and again.
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    // Some entry was left out because its name cannot be handed on.
    bool incomplete = false;

    bool isAncestor(const struct stat& st) const
    {
        for (const auto& id : ancestors) {
            if (id.first == st.st_dev && id.second == st.st_ino)
                return true;
        }
        return false;
    }
};

namespace {

bool isDotOrDotDot(const char* name)
{
    return name[0] == '\0' || (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')));
}

bool passesExtensionFilter(const std::string& name, const std::vector<std::string>* extensions)
{
    if (!extensions || extensions->empty())
        return true;
    for (const std::string& extension : *extensions) {
        if (extension.empty())
            continue;
        const std::string suffix = extension[0] == '.' ? extension : "." + extension;
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Linux names are bytes, but every path here is UTF-8 with either slash as a
// separator: a name that is not valid UTF-8 reaches no file through these
// functions, and one holding a backslash reaches another one. Handing such a
// name out would give the caller a path that the rest of the system refuses.
const char* unusableNameReason(const std::string& name)
{
    if (impl::nativePath(name).empty())
        return "its name is not valid UTF-8";
    if (name.find('\\') != std::string::npos)
        return "its name holds a backslash";
    return nullptr;
}

// A path that is not valid UTF-8 with its bytes outside printable ASCII as
// \xHH, so that the record itself stays valid UTF-8.
std::string printableName(const std::string& name)
{
    if (!impl::nativePath(name).empty())
        return name;
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

void reportLeftOut(const std::string& path, const char* reason)
{
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
        << "The folder walk leaves out \"" << printableName(path) << "\": " << reason;
}

} // namespace

std::string oxDirUtils::FileSystemVisitor::concatPathAndFile(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    if (last == '/' || last == '\\')
        return folder + name;
    return folder + "/" + name;
}

bool oxDirUtils::FileSystemVisitor::visit(const std::string& folder, bool recursive,
                                          const std::vector<std::string>* extensions)
{
    // Backslashes are separators here; only the encoding can make the start unusable.
    if (!folder.empty() && impl::nativePath(folder).empty()) {
        reportLeftOut(folder, "its name is not valid UTF-8");
        return false;
    }
    WalkState walk;
    const bool goOn = visitFolder(folder, recursive, extensions, walk);
    return goOn && !walk.incomplete;
}

bool oxDirUtils::FileSystemVisitor::visitFolder(const std::string& folder, bool recursive,
                                                const std::vector<std::string>* extensions, WalkState& walk)
{
    std::string path = folder;
    impl::replaceBackslashes(path);

    DIR* listing = ::opendir(impl::nativePath(path).c_str());
    if (!listing)
        return true;
    struct stat self;
    const bool knowsSelf = ::fstat(::dirfd(listing), &self) == 0;
    if (knowsSelf)
        walk.ancestors.emplace_back(self.st_dev, self.st_ino);

    bool goOn = onEnterFolder(path);
    while (goOn) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        const std::string name = entry->d_name;

        bool isFolder = entry->d_type == DT_DIR;
        struct stat st;
        bool statDone = false;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK || isFolder) {
            // Links count as what they point to, as folder links do on Windows.
            statDone = ::fstatat(::dirfd(listing), entry->d_name, &st, 0) == 0;
            if (entry->d_type != DT_DIR)
                isFolder = statDone && S_ISDIR(st.st_mode);
        }

        if (isFolder && isDotOrDotDot(entry->d_name))
            continue;
        if (!isFolder && !passesExtensionFilter(name, extensions))
            continue;
        if (const char* reason = unusableNameReason(name)) {
            reportLeftOut(concatPathAndFile(path, name), reason);
            walk.incomplete = true;
            continue;
        }
        if (isFolder) {
            goOn = onFolder(path, name);
            if (goOn && recursive && !(statDone && walk.isAncestor(st)))
                goOn = visitFolder(concatPathAndFile(path, name), true, extensions, walk);
        } else {
            goOn = onFile(path, name);
        }
    }
    if (goOn)
        goOn = onLeaveFolder(path);

    if (knowsSelf)
        walk.ancestors.pop_back();
    ::closedir(listing);
    return goOn;
}

bool oxDirUtils::GlobFileAndFolderUtf8(const std::string& folder, std::vector<std::string>* folders,
                                       std::vector<std::string>* files, const std::vector<std::string>* extensions,
                                       int flags)
{
    if (!(flags & GlobKeepContent)) {
        if (folders)
            folders->clear();
        if (files)
            files->clear();
    }
    GlobFileAndFolderFunctor functor(folders, files, !(flags & GlobNamesOnly));
    return functor.visit(folder, (flags & GlobRecursive) != 0, extensions);
}

namespace {

bool cancelRequested(const bool* cancel)
{
    // The flag may be set by another thread while the clearing runs.
    return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED);
}

void setFirstError(std::string* error, const std::string& text)
{
    if (error && error->empty())
        *error = text;
}

// Clears the folder `name` under `parentFd`; `shownPath` is only for messages.
// Entries are opened relative to their folder without following links, so a
// link inside the folder is deleted itself and nothing outside is touched.
bool clearFolder(int parentFd, const std::string& name, const std::string& shownPath, bool remove, bool followTop,
                 std::string* error, const bool* cancel)
{
    const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followTop ? 0 : O_NOFOLLOW);
    const int fd = ::openat(parentFd, name.c_str(), openFlags);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        setFirstError(error, "FindFirstFileW error " + std::to_string(code) + " for " + shownPath + "/*");
        return false;
    }

    bool failed = false;
    for (;;) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        const std::string entryName = entry->d_name;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        const std::string entryPath = shownPath + "/" + entryName;
        if (isFolder) {
            if (entryName != "." && entryName != "..") {
                if (!clearFolder(fd, entryName, entryPath, true, false, error, cancel))
                    failed = true;
            }
        } else {
            struct stat st;
            const bool readOnly = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                                  (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            if (readOnly || ::unlinkat(fd, entry->d_name, 0) != 0) {
                const int code = readOnly ? EACCES : errno;
                setFirstError(error, "DeleteFileW error " + std::to_string(code) + " for " + entryPath);
                failed = true;
            }
        }
        if (failed || cancelRequested(cancel))
            break;
    }
    ::closedir(listing);

    if (cancelRequested(cancel)) {
        if (error)
            *error = "Canceled";
        return false;
    }
    if (remove && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        setFirstError(error, "RemoveDirectoryW error " + std::to_string(errno) + " for " + shownPath);
        failed = true;
    }
    return !failed;
}

} // namespace

bool oxDirUtils::ClearFolderUtf8(const std::string& folder, bool removeFolder, std::string* error, const bool* cancel)
{
    if (error)
        error->clear();
    if (!DirExistsUtf8(folder))
        return true;
    return clearFolder(AT_FDCWD, impl::nativePath(folder), folder, removeFolder, true, error, cancel);
}

} // namespace ox

bool GlobFileAndFolderFunctor::onFile(const std::string& folder, const std::string& file)
{
    if (mFiles)
        mFiles->push_back(mFullPaths ? concatPathAndFile(folder, file) : file);
    return true;
}

bool GlobFileAndFolderFunctor::onFolder(const std::string& folder, const std::string& subFolder)
{
    if (mFolders)
        mFolders->push_back(mFullPaths ? concatPathAndFile(folder, subFolder) : subFolder);
    return true;
}
