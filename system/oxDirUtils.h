#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// What one stat call tells about a path. Times are seconds since 1970 UTC.
struct OX_SYSTEM_API oxFileInfoUtf8 {
    std::string path;
    int64_t lastAccessTime = 0;
    int64_t creationTime = 0;
    int64_t modificationTime = 0;
    int64_t size = 0;
    bool exists : 1;
    bool hasFileType : 1;
    bool isFolder : 1;

    oxFileInfoUtf8() : exists(false), hasFileType(false), isFolder(false) {}

    void clearInfos();
    bool operator==(const oxFileInfoUtf8& other) const;
};

// Static file-system helpers. Every path taken or returned is UTF-8; the slash
// and the backslash are both accepted as separators.
class OX_SYSTEM_API oxDirUtils {
public:
    // Depth-first walk of a folder; a callback answering false stops the walk.
    class FileSystemVisitor {
    public:
        virtual ~FileSystemVisitor() = default;

        // Extensions filter files by a case-sensitive suffix ("txt" and ".txt"
        // are the same); folders are never filtered. A folder that cannot be
        // listed gives true without any callback.
        // An entry whose name the other functions here would refuse or misread
        // (not valid UTF-8, or holding a backslash) is not handed out nor
        // walked into: each is reported by a WARNING record, the walk goes on,
        // and the result is false, as it is when a callback stopped the walk.
        bool visit(const std::string& folder, bool recursive, const std::vector<std::string>* extensions);

    protected:
        virtual bool onEnterFolder(const std::string& folder) = 0;
        virtual bool onFile(const std::string& folder, const std::string& file) = 0;
        virtual bool onFolder(const std::string& folder, const std::string& subFolder) = 0;
        virtual bool onLeaveFolder(const std::string& folder) = 0;

        static std::string concatPathAndFile(const std::string& folder, const std::string& name);

    private:
        struct WalkState;
        bool visitFolder(const std::string& folder, bool recursive, const std::vector<std::string>* extensions,
                         WalkState& walk);
    };

    // Flags of GlobFileAndFolderUtf8.
    enum GlobFlag {
        GlobKeepContent = 1, // append to the vectors instead of emptying them
        GlobRecursive = 2,
        GlobNamesOnly = 4 // names without their folder path
    };

    static bool FileExistsUtf8(const std::string& path);
    static bool DirExistsUtf8(const std::string& path);
    static void GetFileInfoUtf8(const std::string& path, oxFileInfoUtf8& info);

    static bool MkpathUtf8(const std::string& path);
    static bool CopyFileUtf8(const std::string& source, const std::string& target, bool overwrite);
    // Replaces an existing target; moves across file systems by copying.
    static bool RenameFileUtf8(const std::string& source, const std::string& target, std::string* error = nullptr);
    static bool RemoveFileUtf8(const std::string& path);
    // Symbolic links inside the folder are removed, never followed. The cancel
    // flag may be set from another thread.
    static bool ClearFolderUtf8(const std::string& folder, bool removeFolder, std::string* error = nullptr,
                                const bool* cancel = nullptr);
    // False when some entry could not be listed (see FileSystemVisitor::visit).
    static bool GlobFileAndFolderUtf8(const std::string& folder, std::vector<std::string>* folders,
                                      std::vector<std::string>* files,
                                      const std::vector<std::string>* extensions = nullptr, int flags = 0);

    static std::string GetAbsolutePathUtf8(const std::string& path);
    static bool IsPathRelativeUtf8(const std::string& path);
    static std::string GetParentPathUtf8(const std::string& path);
    static std::string GetActualPathNameUtf8(const std::string& path);

    static std::string GetCurrentWorkingDirUtf8();
    static bool SetCurrentWorkingDirUtf8(const std::string& path);
    static bool GetFolderOfCurrentProcessUtf8(std::string& out);

    static std::string GetTempFolderUtf8();
    static std::string GetTempFileUtf8(const std::string& folder, const std::string& prefix);
    static std::string GetTempFileUtf8(const std::string& folder, const std::string& prefix,
                                       const std::string& extension);

    static std::string GetFontFolderUtf8();
    static std::string GetCommonAppDataFolderUtf8();
    static std::string GetAppDataFolderUtf8();
    static std::string GetPicturesFolderUtf8();
    static std::string GetDocumentsFolderUtf8();

    // Free bytes for the caller on the file system holding the path; root
    // receives that file system's mount point.
    static uint64_t GetAvailableDiskSizeUtf8(const std::string& path, std::string& root);
    // Read for everyone, write for the owner and the owner's group: never
    // world-writable.
    static bool GrantAllFilePermissionsUtf8(const std::string& path);
};

} // namespace ox

// Lists a folder into caller-owned vectors (either may be null).
class GlobFileAndFolderFunctor : public ox::oxDirUtils::FileSystemVisitor {
public:
    GlobFileAndFolderFunctor(std::vector<std::string>* folders, std::vector<std::string>* files, bool fullPaths)
        : mFolders(folders), mFiles(files), mFullPaths(fullPaths)
    {}

protected:
    bool onEnterFolder(const std::string&) override { return true; }
    bool onFile(const std::string& folder, const std::string& file) override;
    bool onFolder(const std::string& folder, const std::string& subFolder) override;
    bool onLeaveFolder(const std::string&) override { return true; }

private:
    std::vector<std::string>* mFolders;
    std::vector<std::string>* mFiles;
    bool mFullPaths;
};
