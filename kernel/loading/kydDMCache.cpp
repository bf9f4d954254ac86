/*
 * Keeps the table of converted files, mItems, and derives their names on disk. Each item maps a
 * source path and time to a cache file and its component; separators are unified before each
 * lookup, so both spellings of a path meet in one key. A second table, mFiles, holds what lies on
 * disk and is filled by scanFolder. The two are linked by path alone: trimming spares a file as
 * long as some item names it, so dropping an item is what frees its file for deletion.
 */
#include "kernel/loading/kydDMCache.h"

#include "kernel/loading/detail/kydCacheNames.h"

#include "crypto/oxDigest.h"
#include "system/oxLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <vector>

namespace kyd {

const char* const kydDMCache::kMarkerName = ".kydcache";

// The size is widened before the shift: 4096 megabytes would already overflow 32 bits. After the
// folder is settled, leftover work files go first, so that the scan does not count them, and
// trimming comes last because it needs the scanned sizes.
kydDMCache::kydDMCache(uint32_t maxSizeMegabytes, const QString& cacheFolder, const QString& workFolder)
    : mWorkFolder(workFolder), mMaxSize(uint64_t(maxSizeMegabytes) << 20)
{
    if (!adopt(cacheFolder)) {
        // Named files still go there, but nothing in a folder of unknown
        // contents is ever deleted.
        mFolder = QString::fromStdString(ox::oxDirUtils::GetAbsolutePathUtf8(cacheFolder.toStdString()));
        // An empty folder is refused only when its marker cannot be made:
        // telling it "not empty" would send the user looking for files.
        const QDir folder(mFolder);
        const bool empty = !folder.exists() ||
                           folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << (empty ? "The cache folder cannot be written: converted files will not be kept: "
                      : "The cache folder is not empty and not a cache: nothing in it will be deleted: ")
            << mFolder.toUtf8().constData();
    }
    purgeWorkFiles();
    scanFolder();
    trimToMaxSize();
}

kydDMCache::~kydDMCache()
{
    // Converted files stay on disk for the next run; only work files are removed.
    mItems.clear();
    purgeWorkFiles();
}

bool kydDMCache::setFolder(const QString& folder)
{
    if (!adopt(folder))
        return false;
    // The file table still lists the previous folder's paths, so it is rebuilt before its total is
    // compared with the maximum.
    scanFolder();
    trimToMaxSize();
    return true;
}

void kydDMCache::clear()
{
    // Emptied first, so that no file counts as used when trimming. Converted files are not deleted
    // as such: they go only as far as the maximum size demands.
    mItems.clear();
    purgeWorkFiles();
    scanFolder();
    trimToMaxSize();
}

void kydDMCache::rescan()
{
    // Items are kept, unlike in clear, so the files they name survive the trimming.
    scanFolder();
    trimToMaxSize();
}

QString kydDMCache::NormalizeName(const QString& name)
{
    QString normalized = name;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalized;
}

QString kydDMCache::HashName(const QString& text, uint64_t time)
{
    std::string bytes = text.toUtf8().toStdString();
    // Replacing byte by byte cannot damage a UTF-8 character, since the bytes of longer sequences
    // are all 0x80 or above.
    for (char& c : bytes)
        if (c == '\\')
            c = '/';
    // A time of 0x0102 appends 02 01 and six zero bytes; a time of 0 appends nothing, which is how
    // a folder is hashed.
    if (time != 0)
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char((time >> (8 * i)) & 0xFF));
    std::vector<char> digest;
    if (!ox::ComputeHash(bytes.data(), bytes.size(), ox::Sha256, digest))
        return {};
    static const char kHex[] = "0123456789abcdef";
    QString hex;
    hex.reserve(int(digest.size() * 2));
    for (char byte : digest) {
        // The cast to unsigned comes before the shift because char may be signed; byte 0xAF gives
        // "af".
        hex.append(QLatin1Char(kHex[(uint8_t(byte) >> 4) & 0xF]));
        hex.append(QLatin1Char(kHex[uint8_t(byte) & 0xF]));
    }
    return hex;
}

QString kydDMCache::cacheFileName(const QString& sourcePath, uint64_t time) const
{
    const QString unified = NormalizeName(sourcePath);
    // For /parts/a.prt the split is 6, giving folder /parts and file a.prt. Sources of one folder
    // thus share one cache subfolder, and a new modification time changes only the file part.
    // Without a separator the split is -1 and the whole text is the file name.
    const int split = unified.lastIndexOf(QLatin1Char('/'));
    const QString folder = split < 0 ? QString() : unified.left(split);
    const QString file = unified.mid(split + 1);
    // A bare file name lies in the working folder; "/name" in the root.
    const std::string folderUtf8 = split < 0 ? std::string(".") : split == 0 ? std::string("/") : folder.toStdString();
    const QString absolute = QString::fromStdString(ox::oxDirUtils::GetAbsolutePathUtf8(folderUtf8));
    return mFolder + QStringLiteral("/_") + HashName(absolute, 0) + QStringLiteral("/_") + HashName(file, time) +
           QStringLiteral(".veb");
}

bool kydDMCache::addItem(const QString& sourcePath, uint64_t time, QString& cacheName)
{
    cacheName = cacheFileName(sourcePath, time);
    // The name is filled in even when the key exists and false is returned. A new item has the
    // default component until setItemComponent gives it one.
    return mItems.emplace(tCacheItem{NormalizeName(sourcePath), time}, FileComponent{cacheName, oxDMComponentId()})
        .second;
}

bool kydDMCache::insertItem(const QString& sourcePath, const QString& cacheName, uint64_t time,
                            oxDMComponentId component)
{
    return mItems.emplace(tCacheItem{NormalizeName(sourcePath), time}, FileComponent{cacheName, component}).second;
}

bool kydDMCache::addWorkItem(const QString& path)
{
    // With time 0 and the default component the item protects its file from trimming, yet getItems
    // leaves it out.
    return mItems.emplace(tCacheItem{NormalizeName(path), 0}, FileComponent{path, oxDMComponentId()}).second;
}

bool kydDMCache::setItemComponent(const QString& sourcePath, uint64_t time, oxDMComponentId component)
{
    const auto found = mItems.find(tCacheItem{NormalizeName(sourcePath), time});
    if (found == mItems.end())
        return false;
    found->second.componentId = component;
    return true;
}

oxDMComponentId kydDMCache::getComponentId(const QString& sourcePath, uint64_t time) const
{
    const auto found = mItems.find(tCacheItem{NormalizeName(sourcePath), time});
    // The default id means either that the item is unknown or that it has no component yet.
    return found == mItems.end() ? oxDMComponentId() : found->second.componentId;
}

bool kydDMCache::removeItem(const QString& sourcePath, uint64_t time)
{
    const QString name = NormalizeName(sourcePath);
    const auto exact = mItems.find(tCacheItem{name, time});
    if (exact != mItems.end()) {
        // Deleted before the erase, which destroys the name. The item goes even when the file
        // could not be deleted.
        deleteOwnFile(exact->second.cacheName);
        mItems.erase(exact);
        return true;
    }
    bool erased = false;
    // Keys sort by name, then time, so time 0 finds the first item of the path. With times 10 and
    // 20 stored and 30 asked for, both are removed.
    for (auto item = mItems.lower_bound(tCacheItem{name, 0}); item != mItems.end() && item->first.name == name;) {
        deleteOwnFile(item->second.cacheName);
        item = mItems.erase(item);
        erased = true;
    }
    return erased;
}

void kydDMCache::removeComponentItem(oxDMComponentId component)
{
    for (auto item = mItems.begin(); item != mItems.end(); ++item)
        if (item->second.componentId == component) {
            // Only the first match goes, and returning at once avoids stepping on from an erased
            // iterator. The file stays on disk.
            mItems.erase(item);
            return;
        }
}

void kydDMCache::getItems(kydCacheItems& out) const
{
    out.clear();
    const QString prefix = mFolder + QLatin1Char('/');
    for (const auto& [key, value] : mItems) {
        if (value.componentId == oxDMComponentId())
            continue;
        FileComponent relative = value;
        // With folder /cache, /cache/_a/_b.veb becomes _a/_b.veb; a name without that prefix is
        // left as it is.
        relative.cacheName.remove(prefix, Qt::CaseSensitive);
        out.emplace(key, relative);
    }
}

void kydDMCache::collectUsedFiles(std::set<std::string>& out) const
{
    for (const auto& item : mItems)
        out.insert(item.second.cacheName.toUtf8().toStdString());
}

QString kydDMCache::newWorkName()
{
    // mkdtemp does not create missing parent folders, so the work folder is made first.
    ox::oxDirUtils::MkpathUtf8(mWorkFolder.toStdString());
    return QString::fromStdString(detail::makeWorkFolder(mWorkFolder.toStdString()));
}

QString kydDMCache::newWorkDataName()
{
    ox::oxDirUtils::MkpathUtf8(mWorkFolder.toStdString());
    return QString::fromStdString(detail::makeWorkFile(mWorkFolder.toStdString(), ".dat"));
}

QString kydDMCache::newResultFile()
{
    const QString name = QString::fromStdString(detail::makeWorkFile(mFolder.toStdString(), ".veb"));
    // A failed creation registers nothing and returns the empty name. The new file enters the size
    // total only with addFile or the next scan.
    if (!name.isEmpty())
        addWorkItem(name);
    return name;
}

} // namespace kyd
