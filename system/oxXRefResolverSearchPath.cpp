#include "system/oxXRefResolverSearchPath.h"

#include "system/oxDirUtils.h"
#include "system/oxLog.h"

#include <algorithm>
#include <cstdlib>

namespace ox {

namespace {

bool isVersionSuffix(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint64_t scoreCandidate(const std::string& candidate, const std::string& recorded)
{
    uint64_t lastSlash = 0;
    for (size_t i = 0;; ++i) {
        if (i == candidate.size())
            return (i == recorded.size() || recorded[i] == '/') ? candidate.size() : lastSlash;
        if (i == recorded.size())
            return recorded.size();
        if (candidate[i] != recorded[i])
            return lastSlash;
        if (candidate[i] == '/')
            lastSlash = i;
    }
}

} // namespace

class XRefResolverFileSystemVisitor : public oxDirUtils::FileSystemVisitor {
public:
    XRefResolverFileSystemVisitor(oxXRefResolverSearchPath& resolver, uint64_t maxFiles)
        : mResolver(resolver), mMaxFiles(maxFiles)
    {}
    uint64_t count() const { return mCount; }

protected:
    bool onEnterFolder(const std::string&) override { return mCount <= mMaxFiles; }
    bool onFolder(const std::string&, const std::string&) override { return mCount <= mMaxFiles; }
    bool onLeaveFolder(const std::string&) override { return mCount <= mMaxFiles; }
    bool onFile(const std::string& folder, const std::string& file) override
    {
        mResolver.addFile(concatPathAndFile(folder, file));
        ++mCount;
        return mCount <= mMaxFiles;
    }

private:
    oxXRefResolverSearchPath& mResolver;
    uint64_t mMaxFiles;
    uint64_t mCount = 0;
};

void oxXRefResolverSearchPath::tMatchResult::clearResult()
{
    mType = NotInitialized;
    mScore = 0;
    mPath.clear();
}

bool oxXRefResolverSearchPath::operator==(const oxXRefResolverSearchPath& other) const
{
    return mRootPrefix == other.mRootPrefix && mIndex == other.mIndex;
}

std::string oxXRefResolverSearchPath::CleanFilePath(const std::string& path)
{
    std::string out = path;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return out;
}

std::string oxXRefResolverSearchPath::ComputeFileIndex(const std::string& fileName)
{
    const std::string name = CleanFilePath(fileName);
    const size_t first = name.find('.');
    if (first == std::string::npos)
        return name;
    const std::string base = name.substr(0, first);
    const size_t second = name.find('.', first + 1);
    if (second == std::string::npos)
        return name.substr(first + 1) + "." + base;
    return name.substr(first + 1, second - first - 1) + "." + base + "." + name.substr(second + 1);
}

void oxXRefResolverSearchPath::SplitFullFilePath(const std::string& path, std::string& folder, std::string& file)
{
    folder.clear();
    file.clear();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        file = path;
        return;
    }
    folder = path.substr(0, slash);
    file = path.substr(slash + 1);
}

void oxXRefResolverSearchPath::clearSearchPath()
{
    mIndex.clear();
    mRootPrefix.clear();
    mCleanedRoot.clear();
    mGivenRoot.clear();
    mInitialized = false;
}

void oxXRefResolverSearchPath::setRoot(const std::string& root)
{
    if (root.empty()) {
        mRootPrefix.clear();
        mCleanedRoot.clear();
        mGivenRoot.clear();
        return;
    }
    mGivenRoot = root;
    mCleanedRoot = CleanFilePath(root);
    mRootPrefix = mCleanedRoot + "/";
}

void oxXRefResolverSearchPath::addFile(const std::string& diskPath)
{
    std::string cleaned = CleanFilePath(diskPath);
    // The walk starts at the given root, so the cleaned path starts with the cleaned root.
    std::string relative = cleaned.substr(std::min(cleaned.size(), mCleanedRoot.size()));
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    if (relative.empty())
        return;
    std::string folder;
    std::string file;
    SplitFullFilePath(relative, folder, file);
    std::reverse(folder.begin(), folder.end());
    mIndex[ComputeFileIndex(file)].push_back({file, folder, diskPath});
}

void oxXRefResolverSearchPath::logTooMany(uint64_t maxFiles) const
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "oxXRefResolverSearchPath too many files (more than " << maxFiles << ") in '" << mRootPrefix << "'";
}

bool oxXRefResolverSearchPath::indexDisk(uint64_t maxFiles)
{
    XRefResolverFileSystemVisitor visitor(*this, maxFiles);
    if (visitor.visit(mGivenRoot, true, nullptr))
        return true;
    if (visitor.count() > maxFiles)
        logTooMany(maxFiles);
    else
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Error while indexing content of '" << mRootPrefix << "'";
    return false;
}

bool oxXRefResolverSearchPath::buildFromAncestor(const oxXRefResolverSearchPath& ancestor, uint64_t maxFiles)
{
    if (ancestor.mRootPrefix == mRootPrefix) {
        uint64_t total = 0;
        for (const auto& [key, files] : ancestor.mIndex)
            total += files.size();
        if (total > maxFiles) {
            logTooMany(maxFiles);
            return false;
        }
        mIndex = ancestor.mIndex;
        return true;
    }
    std::string subPath = mRootPrefix.substr(ancestor.mRootPrefix.size());
    subPath.pop_back();
    std::string reversedSubPath(subPath.rbegin(), subPath.rend());
    uint64_t kept = 0;
    Index index;
    for (const auto& [key, files] : ancestor.mIndex) {
        std::vector<IndexedFile> keptFiles;
        for (const IndexedFile& file : files) {
            const std::string& folder = file.mReversedFolder;
            if (folder.size() < reversedSubPath.size() ||
                folder.compare(folder.size() - reversedSubPath.size(), std::string::npos, reversedSubPath) != 0)
                continue;
            const size_t rest = folder.size() - reversedSubPath.size();
            if (rest != 0 && folder[rest - 1] != '/')
                continue;
            keptFiles.push_back({file.mName, rest == 0 ? std::string() : folder.substr(0, rest - 1), file.mDiskPath});
            if (++kept > maxFiles) {
                logTooMany(maxFiles);
                return false;
            }
        }
        if (!keptFiles.empty())
            index.emplace(key, std::move(keptFiles));
    }
    mIndex.swap(index);
    return true;
}

bool oxXRefResolverSearchPath::initializeSearchPath(const std::string& root,
                                                    const std::vector<const oxXRefResolverSearchPath*>& ancestors,
                                                    uint64_t maxFiles)
{
    clearSearchPath();
    if (root.empty())
        return false;
    setRoot(root);
    const oxXRefResolverSearchPath* best = nullptr;
    for (const oxXRefResolverSearchPath* candidate : ancestors) {
        if (!candidate || candidate == this || !candidate->mInitialized ||
            mRootPrefix.compare(0, candidate->mRootPrefix.size(), candidate->mRootPrefix) != 0)
            continue;
        if (!best || candidate->mRootPrefix.size() > best->mRootPrefix.size())
            best = candidate;
    }
    if (best) {
        if (buildFromAncestor(*best, maxFiles)) {
            mInitialized = true;
            return true;
        }
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Fail to initialize search path '" << root << "' from '" << best->mGivenRoot
            << "', try the default method ";
        mIndex.clear();
    }
    setRoot(root);
    mInitialized = indexDisk(maxFiles);
    return mInitialized;
}

oxXRefResolverSearchPath::tMatchResult oxXRefResolverSearchPath::resolveXRef(const std::string& recordedPath) const
{
    if (!mInitialized)
        return tMatchResult(NotInitialized);
    std::string folder;
    std::string file;
    SplitFullFilePath(CleanFilePath(recordedPath), folder, file);
    std::reverse(folder.begin(), folder.end());
    const std::string key = ComputeFileIndex(file);

    auto found = mIndex.find(key);
    if (found == mIndex.end() && (key.rfind("prt", 0) == 0 || key.rfind("asm", 0) == 0 || key.rfind("neu", 0) == 0)) {
        // Versioned names: "prt.bolt" stands for "prt.bolt.<digits>", never for
        // a longer name such as "prt.bolts.1".
        long bestVersion = -1;
        for (auto it = mIndex.lower_bound(key); it != mIndex.end() && it->first.compare(0, key.size(), key) == 0;
             ++it) {
            if (it->first.size() <= key.size() + 1 || it->first[key.size()] != '.')
                continue;
            const std::string version = it->first.substr(key.size() + 1);
            if (!isVersionSuffix(version))
                continue;
            const long number = std::atol(version.c_str());
            if (number > bestVersion) {
                bestVersion = number;
                found = it;
            }
        }
    }
    if (found == mIndex.end() || found->second.empty())
        return tMatchResult(NotFound);

    tMatchResult result;
    bool first = true;
    for (const IndexedFile& candidate : found->second) {
        const uint64_t score = scoreCandidate(candidate.mReversedFolder, folder);
        const bool full = score == candidate.mReversedFolder.size();
        // On a tie a full match wins over a partial one.
        if (first || score > result.mScore || (score == result.mScore && full && result.mType != FullMatch)) {
            first = false;
            result.mScore = score;
            result.mType = full ? FullMatch : PartialMatch;
            result.mPath = candidate.mDiskPath;
            if (result.mType == FullMatch)
                break;
        }
    }
    return result;
}

} // namespace ox
