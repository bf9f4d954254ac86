#pragma once

#include "kernel/database/oxDMComponentId.h"
#include "kernel/kydKernelApi.h"

#include "system/oxDirUtils.h"

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kyd {

// Key of a converted file: the source path with unified separators (letter
// case kept: two files differing only in case are two files) and its
// modification time in seconds, 0 for the cache's own work items.
struct KYD_KERNEL_API tCacheItem {
    QString name;
    uint64_t time = 0;

    bool operator<(const tCacheItem& other) const
    {
        const int order = QString::compare(name, other.name);
        return order != 0 ? order < 0 : time < other.time;
    }
};

struct KYD_KERNEL_API FileComponent {
    QString cacheName;
    oxDMComponentId componentId;
};

using kydCacheItems = std::map<tCacheItem, FileComponent>;

// The folder of converted files: names the converted file of a source file
// (SHA-256 of its folder and of its name with its time), remembers which
// component each belongs to, keeps the size and times of every file, and
// deletes the least recently used ones above the maximum size.
//
// It touches only files of its own name forms: _<64 hex>/_<64 hex>.veb and
// .dat, and work names (work_XXXXXX, work_XXXXXX.dat in the work folder,
// work_XXXXXX.veb in the cache folder); anything else in its folders stays.
// It adopts a folder only when the folder is empty or carries its marker.
// No lock of its own: the model manager calls it under its cache mutex.
class KYD_KERNEL_API kydDMCache {
public:
    // Marks a folder as the cache's: a non-empty folder without it is never adopted.
    static const char* const kMarkerName;

    kydDMCache(uint32_t maxSizeMegabytes, const QString& cacheFolder, const QString& workFolder);
    kydDMCache(const kydDMCache&) = delete;
    kydDMCache& operator=(const kydDMCache&) = delete;
    virtual ~kydDMCache();

    // False, with the current folder kept, for a non-empty folder without the
    // marker or one that cannot be created or marked.
    [[nodiscard]] bool setFolder(const QString& folder);
    const QString& getFolder() const { return mFolder; }
    // Where the work names (data files and work folders) are made.
    const QString& getWorkFolder() const { return mWorkFolder; }
    void setWorkFolder(const QString& folder) { mWorkFolder = folder; }
    // False while the folder given was not adopted: nothing in it is deleted.
    bool ownsFolder() const { return mOwnsFolder; }

    void setMaxSize(uint64_t bytes) { mMaxSize = bytes; }
    uint64_t getMaxSize() const { return mMaxSize; }
    uint64_t getTotalSize() const { return mTotalSize; }

    void clear();
    void rescan();
    void trimToMaxSize();

    // Answers the converted file's name; inserts the item unless its key exists.
    bool addItem(const QString& sourcePath, uint64_t time, QString& cacheName);
    bool insertItem(const QString& sourcePath, const QString& cacheName, uint64_t time, oxDMComponentId component);
    bool addWorkItem(const QString& path);
    bool setItemComponent(const QString& sourcePath, uint64_t time, oxDMComponentId component);
    oxDMComponentId getComponentId(const QString& sourcePath, uint64_t time) const;
    // The item with that exact time, or, when none has it, every item of the path.
    bool removeItem(const QString& sourcePath, uint64_t time);
    void removeComponentItem(oxDMComponentId component);

    // Adds or refreshes one file of the folder; false for a missing file or
    // one that is not of the cache's own forms.
    bool addFile(const std::string& utf8Path);

    // The items with a component, names relative to the folder.
    void getItems(kydCacheItems& out) const;
    const kydCacheItems& items() const { return mItems; }
    void collectUsedFiles(std::set<std::string>& out) const;
    // The files known with their sizes, by path.
    const std::map<std::string, ox::oxFileInfoUtf8>& files() const { return mFiles; }

    // Unique names: a new folder, and new files kept on disk until used.
    QString newWorkName();
    QString newWorkDataName();
    // Registered as a work item, so that trimming never deletes it.
    QString newResultFile();

    QString cacheFileName(const QString& sourcePath, uint64_t time) const;
    static QString NormalizeName(const QString& name);
    // SHA-256 of the UTF-8 text with "/" separators, then the time's 8 bytes
    // little-endian when it is not 0; 64 lower-case hex digits.
    static QString HashName(const QString& text, uint64_t time);

private:
    bool adopt(const QString& folder);
    void purgeWorkFiles();
    void scanFolder();
    void forgetFile(const std::string& path);
    // Deletes a file of the cache's own forms; false for others or on failure.
    bool deleteOwnFile(const QString& path);
    bool isOwnFile(const std::string& path) const;

    std::map<std::string, ox::oxFileInfoUtf8> mFiles;
    kydCacheItems mItems;
    QString mFolder;
    QString mWorkFolder;
    uint64_t mMaxSize = 0;
    uint64_t mTotalSize = 0;
    bool mOwnsFolder = false;
};

} // namespace kyd
