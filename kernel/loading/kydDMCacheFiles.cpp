/*
 * Does the cache's work on disk: adopting a folder, listing its files, deleting them and keeping
 * the total size. mTotalSize follows the sizes recorded in mFiles, so each step that adds,
 * refreshes or drops a record adjusts both. Two guards stand before deletions in the cache folder:
 * mOwnsFolder, set only by adopt, and the name forms. scanFolder rebuilds the records from
 * nothing, and trimToMaxSize relies on them, so a scan comes before a trim.
 */
#include "kernel/loading/kydDMCache.h"

#include "kernel/loading/detail/kydCacheNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <tuple>
#include <vector>

namespace kyd {

namespace {

QStringList entriesOf(const QString& folder, QDir::Filters filters)
{
    // Hidden entries are included so that a folder holding only dot files does not pass for empty.
    return QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The last use of a file. The record's creation time is stat's status-change
// time here, which any chmod or utime renews: it would make every file look
// new, so it does not count.
int64_t ageOf(const ox::oxFileInfoUtf8& info)
{
    // On a disk mounted without access times the modification time stands in. The result is a
    // point in time, so the smallest value is the file unused for longest.
    return std::max(info.lastAccessTime, info.modificationTime);
}

} // namespace

bool kydDMCache::adopt(const QString& folder)
{
    const std::string absolute = ox::oxDirUtils::GetAbsolutePathUtf8(folder.toStdString());
    // A missing folder is created; an empty path is refused.
    if (absolute.empty() || (!ox::oxDirUtils::DirExistsUtf8(absolute) && !ox::oxDirUtils::MkpathUtf8(absolute)))
        return false;
    const QString path = QString::fromStdString(absolute);
    const QString marker = path + QLatin1Char('/') + QLatin1String(kMarkerName);
    // A folder with the marker is accepted whatever else it holds.
    if (!QFile::exists(marker)) {
        // A folder already holding other files may be anyone's: a cache that
        // trims it would delete them.
        if (!entriesOf(path, QDir::AllEntries).isEmpty())
            return false;
        QFile file(marker);
        // Opening for writing is what creates the marker, which stays empty. A folder where this
        // fails is refused, which also catches one that cannot be written.
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    // The members change only after every check has passed, so a refusal leaves the current folder
    // in use.
    mFolder = path;
    mOwnsFolder = true;
    return true;
}

bool kydDMCache::isOwnFile(const std::string& path) const
{
    // The closing slash keeps /cache2/x from passing as a file of /cache.
    const std::string prefix = mFolder.toStdString() + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string_view relative = std::string_view(path).substr(prefix.size());
    const size_t slash = relative.find('/');
    // Directly in the folder only work files are the cache's own; the marker fails this test and
    // so is never deleted as one.
    if (slash == std::string_view::npos)
        return detail::isWorkName(relative, ".veb");
    const std::string_view folder = relative.substr(0, slash);
    // A further slash stays in this part and fails the hex digit check, so only one level of
    // subfolders is accepted.
    const std::string_view file = relative.substr(slash + 1);
    return detail::isDigestName(folder, "") && (detail::isDigestName(file, ".veb") || detail::isDigestName(file, ".dat"));
}

bool kydDMCache::deleteOwnFile(const QString& path)
{
    const std::string utf8 = path.toUtf8().toStdString();
    // The checks run from left to right, and the removal comes last, so nothing is touched unless
    // ownership, form and existence all hold.
    if (!mOwnsFolder || !isOwnFile(utf8) || !ox::oxDirUtils::FileExistsUtf8(utf8) ||
        !ox::oxDirUtils::RemoveFileUtf8(utf8))
        return false;
    forgetFile(utf8);
    return true;
}

void kydDMCache::forgetFile(const std::string& path)
{
    const auto found = mFiles.find(path);
    if (found == mFiles.end())
        return;
    // Limited to the total, because an unsigned subtraction below zero would wrap to a huge size.
    mTotalSize -= std::min<uint64_t>(mTotalSize, uint64_t(found->second.size));
    mFiles.erase(found);
}

// Looks at names only, not at mItems or mFiles: callers empty the items beforehand, and scan
// afterwards if the cache stays in use.
void kydDMCache::purgeWorkFiles()
{
    if (mOwnsFolder)
        for (const QString& name : entriesOf(mFolder, QDir::Files))
            if (detail::isWorkName(name.toStdString(), ".veb"))
                QFile::remove(mFolder + QLatin1Char('/') + name);
    if (mWorkFolder.isEmpty())
        return;
    // The work folder carries no marker, so here the name form alone decides what is deleted.
    for (const QString& name : entriesOf(mWorkFolder, QDir::Dirs))
        if (detail::isWorkName(name.toStdString(), ""))
            ox::oxDirUtils::ClearFolderUtf8((mWorkFolder + QLatin1Char('/') + name).toStdString(), true);
    for (const QString& name : entriesOf(mWorkFolder, QDir::Files))
        if (detail::isWorkName(name.toStdString(), ".dat"))
            QFile::remove(mWorkFolder + QLatin1Char('/') + name);
}

void kydDMCache::scanFolder()
{
    mFiles.clear();
    mTotalSize = 0;
    // With both tables empty, a later trim finds no candidates in a folder that was not adopted.
    if (!mOwnsFolder)
        return;
    std::vector<QString> found;
    for (const QString& name : entriesOf(mFolder, QDir::Files))
        if (detail::isWorkName(name.toStdString(), ".veb"))
            found.push_back(mFolder + QLatin1Char('/') + name);
    for (const QString& folderName : entriesOf(mFolder, QDir::Dirs)) {
        if (!detail::isDigestName(folderName.toStdString(), ""))
            continue;
        const QString folder = mFolder + QLatin1Char('/') + folderName;
        if (entriesOf(folder, QDir::AllEntries).isEmpty()) {
            // rmdir removes only an empty folder, so a file that appears after the check is not
            // lost.
            QDir(mFolder).rmdir(folderName);
            continue;
        }
        for (const QString& name : entriesOf(folder, QDir::Files)) {
            const std::string file = name.toStdString();
            if (detail::isDigestName(file, ".veb") || detail::isDigestName(file, ".dat"))
                found.push_back(folder + QLatin1Char('/') + name);
        }
    }
    for (const QString& path : found) {
        ox::oxFileInfoUtf8 info;
        const std::string utf8 = path.toUtf8().toStdString();
        ox::oxDirUtils::GetFileInfoUtf8(utf8, info);
        // The size is added only when the path is new, so that no file counts twice; a negative
        // size counts as 0.
        if (mFiles.emplace(utf8, info).second)
            mTotalSize += uint64_t(std::max<int64_t>(info.size, 0));
    }
}

void kydDMCache::trimToMaxSize()
{
    // With a maximum of 100 and a total of 130, files of 20, 20 and 90, oldest first, lose the
    // first two: 110 is still too much, 90 is enough.
    if (mTotalSize < mMaxSize)
        return;
    std::set<std::string> used;
    collectUsedFiles(used);
    // The key is the path: the record's own path field is not relied on.
    std::vector<std::pair<int64_t, const std::string*>> candidates;
    // Candidates point at the map's own keys, which stay in place as long as nothing is erased.
    for (const auto& [path, info] : mFiles) {
        if (used.count(path))
            continue;
        // A tessellation file lives exactly as long as its converted file.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dat") == 0 &&
            used.count(path.substr(0, path.size() - 4) + ".veb"))
            continue;
        candidates.emplace_back(ageOf(info), &path);
    }
    // Equal times are ordered by path, which makes the choice repeatable.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return std::tie(a.first, *a.second) < std::tie(b.first, *b.second); });
    std::vector<std::string> deleted;
    for (const auto& [age, path] : candidates) {
        if (mTotalSize <= mMaxSize)
            break;
        // A file that cannot be removed stays recorded and counted, and the loop goes on to the
        // next oldest.
        if (ox::oxDirUtils::RemoveFileUtf8(*path)) {
            mTotalSize -= std::min<uint64_t>(mTotalSize, uint64_t(std::max<int64_t>(mFiles.at(*path).size, 0)));
            deleted.push_back(*path);
        }
    }
    // Erased only now, because the candidates point into mFiles during the loop.
    for (const std::string& path : deleted)
        mFiles.erase(path);
}

bool kydDMCache::addFile(const std::string& utf8Path)
{
    if (utf8Path.empty() || !isOwnFile(utf8Path))
        return false;
    ox::oxFileInfoUtf8 info;
    ox::oxDirUtils::GetFileInfoUtf8(utf8Path, info);
    if (!info.exists || info.isFolder)
        return false;
    const uint64_t size = uint64_t(std::max<int64_t>(info.size, 0));
    const auto found = mFiles.find(utf8Path);
    if (found == mFiles.end()) {
        mFiles.emplace(utf8Path, info);
        mTotalSize += size;
        return true;
    }
    // The old size is taken out before the new one goes in: a total of 100 with a file growing
    // from 30 to 50 becomes 120. Nothing is trimmed here.
    mTotalSize = mTotalSize - std::min<uint64_t>(mTotalSize, uint64_t(std::max<int64_t>(found->second.size, 0))) + size;
    found->second = info;
    return true;
}

} // namespace kyd
