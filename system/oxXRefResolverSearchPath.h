#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ox {

// One search folder for externally referenced files whose recorded path is
// missing: every file under the root is indexed once, then a recorded path is
// answered with the indexed file whose name matches and whose folder repeats
// most of the recorded folder, counted from the innermost folder outward.
// Matching ignores ASCII letter case and separator kind; result paths are the
// files' paths as found on disk.
class OX_SYSTEM_API oxXRefResolverSearchPath {
public:
    enum MatchResultType : int32_t {
        NotInitialized = 0,
        NotFound = 1,
        // Found, but its folder is not a trailing part of the recorded folder.
        PartialMatch = 2,
        // Found, and its whole folder is a trailing part of the recorded folder.
        FullMatch = 3
    };

    struct tMatchResult {
        tMatchResult(MatchResultType type = NotInitialized) : mType(type) {}
        void clearResult();

        MatchResultType mType;
        // Characters of the recorded folder, from its end up to a folder
        // boundary, that the candidate repeats.
        uint64_t mScore = 0;
        std::string mPath;
    };

    // One indexed file: its cleaned name, its cleaned folder relative to the
    // root with the characters reversed (a/b is stored as b/a), and its path as
    // found on disk.
    struct IndexedFile {
        std::string mName;
        std::string mReversedFolder;
        std::string mDiskPath;
        bool operator==(const IndexedFile& other) const = default;
    };
    using Index = std::map<std::string, std::vector<IndexedFile>>;

    oxXRefResolverSearchPath() = default;
    bool operator==(const oxXRefResolverSearchPath& other) const;

    // Indexes the root, reusing the index of the initialized ancestor with the
    // longest root containing this one (no disk walk then). Fails when more
    // than maxFiles files would be indexed.
    [[nodiscard]] bool initializeSearchPath(const std::string& root,
                                            const std::vector<const oxXRefResolverSearchPath*>& ancestors,
                                            uint64_t maxFiles);
    void clearSearchPath();
    bool isInitialized() const { return mInitialized; }
    const std::string& getCleanedRootPath() const { return mCleanedRoot; }
    const std::string& getOriginalRootPath() const { return mGivenRoot; }
    const Index& getIndex() const { return mIndex; }

    tMatchResult resolveXRef(const std::string& recordedPath) const;

    // ASCII letters lower-cased, '\' turned into '/'.
    static std::string CleanFilePath(const std::string& path);
    // "Bolt.PRT.12" -> "prt.bolt.12": extension first, so that all versions of
    // one name sort next to each other.
    static std::string ComputeFileIndex(const std::string& fileName);
    static void SplitFullFilePath(const std::string& path, std::string& folder, std::string& file);

private:
    friend class XRefResolverFileSystemVisitor;

    void setRoot(const std::string& root);
    bool indexDisk(uint64_t maxFiles);
    bool buildFromAncestor(const oxXRefResolverSearchPath& ancestor, uint64_t maxFiles);
    void addFile(const std::string& diskPath);
    void logTooMany(uint64_t maxFiles) const;

    Index mIndex;
    std::string mRootPrefix;
    std::string mCleanedRoot;
    std::string mGivenRoot;
    bool mInitialized = false;
};

} // namespace ox
