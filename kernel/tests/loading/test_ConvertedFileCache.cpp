/*
 * Runs kydDMCache against real files in a temporary folder and checks how it names, counts, trims
 * and removes converted files. The tests share no state: each one builds its caches from a maximum
 * size, a cache folder and a work folder below the fixture's own temporary directory. makeFile
 * gives a file a known size and age, and digestName gives it a name of the form the cache takes
 * for its own. Where files must be on disk before a cache counts them, a short-lived cache first
 * adopts the empty folder, because a folder that already holds other files is refused.
 */
#include "kernel/loading/kydDMCache.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace kyd::test {
namespace {

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An underscore and 64 equal characters, as long as a SHA-256 digest in hex. The callers pass hex
// digits only, so the result looks like a name the cache made, and files in a test can be told
// apart by one character.
QString digestName(char fill)
{
    return "_" + QString(64, QLatin1Char(fill));
}

// A file of size bytes whose last access and modification are at time.
QString makeFile(const QString& path, qint64 size, time_t time)
{
    // QFile creates no missing folders, so the parents have to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(int(size), 'x'));
    file.close();
    // Set after the close, since writing the content would move the modification time to the
    // present.
    struct utimbuf times{time, time};
    EXPECT_EQ(utime(path.toUtf8().constData(), &times), 0);
    return path;
}

// Both folders lie in one QTemporaryDir, which deletes them with the fixture. The two functions
// only build paths; neither folder exists until a cache or makeFile creates it.
class ConvertedFileCache : public KernelLibraryTest {
protected:
    void SetUp() override { ASSERT_TRUE(mFolder.isValid()); }
    QString cacheFolder() const { return mFolder.filePath("cache"); }
    QString workFolder() const { return mFolder.filePath("work"); }
    QTemporaryDir mFolder;
};

TEST_F(ConvertedFileCache, NamesAreTheDigestsOfTheFolderAndOfTheNameWithItsTime)
{
    kydDMCache cache(100, cacheFolder(), workFolder());
    QByteArray name = "Part.stl";
    // Eight different bytes, so that a wrong byte order would change the digest. The loop appends
    // the lowest byte first: 08, 07, and so on up to 01.
    const uint64_t time = 0x0102030405060708ull;
    for (int i = 0; i < 8; ++i)
        name.append(char((time >> (8 * i)) & 0xFF));
    EXPECT_EQ(cache.cacheFileName("/models/engine/Part.stl", time),
              cache.getFolder() + "/_" + sha256("/models/engine") + "/_" + sha256(name) + ".veb");
    // Time 0 adds no bytes; a backslash counts as a separator.
    EXPECT_EQ(cache.cacheFileName("/models/engine\\Part.stl", 0),
              cache.getFolder() + "/_" + sha256("/models/engine") + "/_" + sha256("Part.stl") + ".veb");
}

TEST_F(ConvertedFileCache, KeysKeepLetterCaseAndUnifySeparators)
{
    kydDMCache cache(100, cacheFolder(), workFolder());
    QString upper, lower, backslash;
    // addItem answers true for a new key and false for one it already has, but fills in the cache
    // name in both cases.
    EXPECT_TRUE(cache.addItem("/models/Part.stl", 5, upper));
    EXPECT_TRUE(cache.addItem("/models/part.stl", 5, lower));
    EXPECT_NE(upper, lower);
    EXPECT_FALSE(cache.addItem("\\models\\Part.stl", 5, backslash));
    EXPECT_EQ(backslash, cache.cacheFileName("/models/Part.stl", 5));

    ASSERT_TRUE(cache.setItemComponent("/models/Part.stl", 5, oxDMComponentId(7)));
    // The component is found only by the exact pair of name and time: another letter case or time
    // 6 instead of 5 gives the default id.
    EXPECT_EQ(cache.getComponentId("/models/Part.stl", 5), oxDMComponentId(7));
    EXPECT_EQ(cache.getComponentId("/models/part.stl", 5), oxDMComponentId());
    EXPECT_EQ(cache.getComponentId("/models/Part.stl", 6), oxDMComponentId());
}

TEST_F(ConvertedFileCache, RemovingWithAnUnknownTimeRemovesEveryItemOfTheFile)
{
    kydDMCache cache(100, cacheFolder(), workFolder());
    QString first, second, other;
    cache.addItem("/m/a.stl", 1, first);
    cache.addItem("/m/a.stl", 2, second);
    cache.addItem("/m/b.stl", 1, other);
    // Only the first item gets a file on disk, and addFile counts its 10 bytes. The total of 0
    // below therefore shows that removing an item also deletes its file and subtracts its size.
    makeFile(first, 10, 1000);
    ASSERT_TRUE(cache.addFile(first.toStdString()));

    // No item has time 99, so both items of a.stl go, those with times 1 and 2, and b.stl stays.
    EXPECT_TRUE(cache.removeItem("/m/a.stl", 99));
    EXPECT_EQ(cache.items().size(), 1u);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(cache.getTotalSize(), 0u);
    EXPECT_FALSE(cache.removeItem("/m/a.stl", 1));
    EXPECT_TRUE(cache.removeItem("/m/b.stl", 1));
    EXPECT_TRUE(cache.items().empty());
}

TEST_F(ConvertedFileCache, ItemsForADocumentHaveAComponentAndRelativeNames)
{
    kydDMCache cache(100, cacheFolder(), workFolder());
    QString withComponent, without;
    cache.addItem("/m/a.stl", 1, withComponent);
    cache.addItem("/m/b.stl", 1, without);
    cache.setItemComponent("/m/a.stl", 1, oxDMComponentId(3));

    kydCacheItems items;
    cache.getItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->first.name, "/m/a.stl");
    EXPECT_EQ(items.begin()->second.componentId, oxDMComponentId(3));
    // The size of the folder's path plus 1 for the slash is cut off, which leaves the part
    // relative to the cache folder.
    EXPECT_EQ(items.begin()->second.cacheName, withComponent.mid(cache.getFolder().size() + 1));
    EXPECT_TRUE(items.begin()->second.cacheName.startsWith("_"));
}

TEST_F(ConvertedFileCache, TrimmingDeletesTheOldestUnusedFilesOfItsOwnOnly)
{
    const QString folder = cacheFolder();
    {
        kydDMCache marker(1, folder, workFolder()); // adopts the empty folder
    }
    const QString sub = folder + "/" + digestName('a');
    const qint64 kib = 1024;
    const QString oldest = makeFile(sub + "/" + digestName('1') + ".veb", 400 * kib, 1000);
    const QString used = makeFile(sub + "/" + digestName('2') + ".veb", 400 * kib, 1100);
    // The oldest of the cache's own files, at time 900, and never registered itself. It survives
    // because it shares its base name with the file in use.
    const QString usedCompanion = makeFile(sub + "/" + digestName('2') + ".dat", 200 * kib, 900);
    const QString middle = makeFile(sub + "/" + digestName('3') + ".veb", 400 * kib, 1200);
    const QString newest = makeFile(sub + "/" + digestName('4') + ".veb", 400 * kib, 1300);
    // Not of the cache's forms, and older than everything: never touched.
    const QString foreignTop = makeFile(folder + "/notes.txt", 300 * kib, 10);
    // Here the folder has the cache's form and the file has not; in the next line it is the other
    // way round. Both parts must fit before a file counts as the cache's own.
    const QString foreignInside = makeFile(sub + "/keep.veb", 300 * kib, 10);
    const QString foreignFolder = makeFile(folder + "/mine/" + digestName('5') + ".veb", 300 * kib, 10);
    const QString emptyOwn = folder + "/" + digestName('b');
    const QString emptyForeign = folder + "/empty";
    QDir().mkpath(emptyOwn);
    QDir().mkpath(emptyForeign);

    kydDMCache cache(100, folder, workFolder());
    // Five own files: 400 + 400 + 200 + 400 + 400 KiB. The three foreign files of 300 KiB each are
    // not counted.
    EXPECT_EQ(cache.getTotalSize(), uint64_t(1800 * kib));
    cache.insertItem("/m/used.stl", used, 1, oxDMComponentId(1));
    // This maximum is in bytes, whereas the constructor's is in MiB: the test below finds a cache
    // built with 1 exactly full at 1024 * 1024 bytes.
    cache.setMaxSize(1024 * kib);
    cache.trimToMaxSize();

    // 1800 KiB: the oldest unused goes (1400), then the next (1000 <= 1024).
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_FALSE(QFile::exists(middle));
    for (const QString& kept : {used, usedCompanion, newest, foreignTop, foreignInside, foreignFolder})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    EXPECT_EQ(cache.getTotalSize(), uint64_t(1000 * kib));
    EXPECT_FALSE(QDir(emptyOwn).exists());
    EXPECT_TRUE(QDir(emptyForeign).exists());
}

TEST_F(ConvertedFileCache, ATotalEqualToTheMaximumDeletesNothing)
{
    {
        kydDMCache marker(1, cacheFolder(), workFolder());
    }
    const QString sub = cacheFolder() + "/" + digestName('c');
    const QString a = makeFile(sub + "/" + digestName('1') + ".veb", 512 * 1024, 1000);
    const QString b = makeFile(sub + "/" + digestName('2') + ".veb", 512 * 1024, 2000);
    kydDMCache cache(1, cacheFolder(), workFolder());
    EXPECT_EQ(cache.getTotalSize(), cache.getMaxSize());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    // One byte more makes the oldest go.
    const QString c = makeFile(sub + "/" + digestName('3') + ".dat", 1, 3000);
    // The file was made after the cache had counted its folder. Without addFile the total would
    // still equal the maximum, and trimming would delete nothing.
    EXPECT_TRUE(cache.addFile(c.toStdString()));
    cache.trimToMaxSize();
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
}

TEST_F(ConvertedFileCache, AFolderWithOtherFilesIsNeverAdopted)
{
    // Each file is twice the 1 MiB maximum, so a cache that wrongly took over the folder would
    // have cause to delete it. The second file even has the cache's own name form, yet the
    // stranger beside it keeps the whole folder from being adopted.
    const QString foreign = makeFile(mFolder.filePath("documents/report.veb"), 2048 * 1024, 10);
    const QString own = mFolder.filePath("documents/" + digestName('d') + "/" + digestName('1') + ".veb");
    makeFile(own, 2048 * 1024, 10);
    {
        kydDMCache cache(1, mFolder.filePath("documents"), workFolder());
        EXPECT_FALSE(cache.ownsFolder());
        EXPECT_EQ(cache.getTotalSize(), 0u);
        cache.clear();
    }
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFile::exists(own));

    kydDMCache cache(1, cacheFolder(), workFolder());
    // A refused folder leaves the former one in use. An absent folder is created and gets the
    // marker file.
    EXPECT_FALSE(cache.setFolder(mFolder.filePath("documents")));
    EXPECT_EQ(cache.getFolder(), QFileInfo(cacheFolder()).absoluteFilePath());
    EXPECT_TRUE(cache.setFolder(mFolder.filePath("fresh")));
    EXPECT_TRUE(QFile::exists(mFolder.filePath("fresh/") + kydDMCache::kMarkerName));
}

TEST_F(ConvertedFileCache, WorkNamesKeepTheirFilesUntilTheCacheGoes)
{
    QString folderName, dataName, resultName;
    // Lies in the work folder but was not handed out by the cache, so it has to outlive the
    // cache's destructor.
    const QString stray = makeFile(workFolder() + "/notes.dat", 10, 10);
    {
        kydDMCache cache(100, cacheFolder(), workFolder());
        folderName = cache.newWorkName();
        dataName = cache.newWorkDataName();
        resultName = cache.newResultFile();
        EXPECT_TRUE(QFileInfo(folderName).isDir());
        EXPECT_TRUE(QFileInfo(dataName).isFile());
        EXPECT_TRUE(dataName.endsWith(".dat"));
        EXPECT_TRUE(QFileInfo(resultName).isFile());
        EXPECT_EQ(QFileInfo(resultName).absolutePath(), cache.getFolder());
        // Registered, so that trimming never takes it.
        EXPECT_EQ(cache.items().count(tCacheItem{kydDMCache::NormalizeName(resultName), 0}), 1u);
        EXPECT_NE(cache.newWorkDataName(), dataName);
    }
    EXPECT_FALSE(QFileInfo::exists(folderName));
    EXPECT_FALSE(QFileInfo::exists(dataName));
    EXPECT_FALSE(QFileInfo::exists(resultName));
    EXPECT_TRUE(QFileInfo::exists(stray));
}

} // namespace
} // namespace kyd::test
