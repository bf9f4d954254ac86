/*
 * Brings a load to its different outcomes and checks the code, the messages and what stays in the
 * cache. Each table row gets new drivers and a new environment, so no cached item of one row can
 * change the next. A row's function either prepares the disk and returns -1, after which the loop
 * does the load, or drives the load itself and returns the code to compare. The last test instead
 * runs the load thread's cache lookup alongside cache registrations made by the calling thread.
 */
#include "kydLoadFixture.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kyd::test {
namespace {

// Holds its loads until released.
class BlockingDriver : public ox::test::oxTestMeshDriver {
public:
    BlockingDriver() : oxTestMeshDriver({"fkwait"}) {}

    [[nodiscard]] bool loadMeshes(std::vector<ox::oxPointer<ox::oxObject>>& out, const std::string& fileName,
                                  ox::oxProgressNotifierInterface* notifier, const ox::oxVariantMapImpl& options,
                                  ox::oxCatalog<ox::oxImage>& images) override
    {
        // Runs on the load thread. The lock is given up while waiting and is held again during the
        // base class's load.
        std::unique_lock<std::mutex> lock(mMutex);
        // The wait depends on the flag and not on the notification alone, so a release that came
        // before the load lets it through at once.
        mReleased.wait(lock, [this] { return mOpen; });
        return oxTestMeshDriver::loadMeshes(out, fileName, notifier, options, images);
    }
    // Opens the driver for good: mOpen is not set back, so later loads do not wait either.
    void release()
    {
        // The flag changes under the mutex, so a load that has just found it false cannot miss the
        // notification before it sleeps.
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mReleased.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mReleased;
    bool mOpen = false;
};

ox::oxPointer<ox::oxObject> smallScene()
{
    ox::oxPointer<ox::oxNode> scene = new ox::oxNode;
    scene->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
    return ox::oxPointer<ox::oxObject>(scene.get());
}

// A box under a chain of groups one level deeper than a scene stream takes.
ox::oxPointer<ox::oxObject> sceneTooDeep()
{
    ox::oxPointer<ox::oxNode> scene = new ox::oxNode;
    ox::oxNode* last = scene.get();
    // The root is already one group, so adding kMaxNodeNesting more makes the chain exactly one
    // longer than the limit.
    for (uint32_t level = 0; level < ox::oxBaseStream::kMaxNodeNesting; ++level) {
        ox::oxPointer<ox::oxNode> child = new ox::oxNode;
        // The parent must take its reference here: child goes out of scope at the end of the pass,
        // and last is a plain pointer that keeps nothing alive.
        last->attachChild(child.get());
        last = child.get();
    }
    last->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
    return ox::oxPointer<ox::oxObject>(scene.get());
}

// Drivers of every kind the table needs, registered for one row.
struct Drivers {
    Drivers()
    {
        deep.objectsToReturn = {sceneTooDeep()};
        good.objectsToReturn = {smallScene()};
        failing.loadResult = false;
        // A material state is an object a driver may return, but it has no place in a scene graph.
        notSpatial.objectsToReturn = {ox::oxPointer<ox::oxObject>(new ox::oxMaterialState)};
        empty.objectsToReturn = {ox::oxPointer<ox::oxObject>(new ox::oxNode)};
        waiting.objectsToReturn = {smallScene()};
    }
    ox::test::oxTestMeshDriver good{{"fk"}};
    ox::test::oxTestMeshDriver failing{{"fkfail"}};
    ox::test::oxTestMeshDriver notSpatial{{"fkobj"}};
    ox::test::oxTestMeshDriver empty{{"fkempty"}};
    ox::test::oxTestMeshDriver deep{{"fkdeep"}};
    BlockingDriver waiting;
    // Declared after the drivers, so the registrations are undone before the drivers are
    // destroyed.
    ScopedDriver r1{good}, r2{failing}, r3{notSpatial}, r4{empty}, r5{waiting}, r6{deep};
};

// Writes a companion of the loaded file's converted file so that the cache
// holds exactly extra bytes more than its 1 MiB maximum; the companion of a
// referenced file is never trimmed.
oxDMManager::oxError loadWithCacheTotal(LoadEnvironment& env, const QString& file, int64_t extra)
{
    // Start, wait and end are called one by one here because the companion has to be in the folder
    // after the thread has written the converted file and before end() is called.
    EXPECT_EQ(env.manager().startAsyncLoad({file}, kydTesselationInfos(), nullptr), oxDMManager::OX_LOAD_OK);
    EXPECT_TRUE(env.waitForLoad());
    const QString converted = expectedCacheName(env.cacheFolder(), file, modificationTime(file));
    const int64_t size = QFileInfo(converted).size();
    EXPECT_GT(size, 0);
    QString companion = converted;
    companion.replace(".veb", ".dat");
    // With a converted file of 2000 bytes and extra 1, the companion gets 1048576 + 1 - 2000 =
    // 1046577 bytes, and the two together 1048577. This works only while the converted file is
    // smaller than the maximum.
    writeFile(companion, QByteArray(int((int64_t(1) << 20) + extra - size), 'x'));
    // The test wrote this file, not a load, so the manager has to be told of it.
    env.manager().addCacheFile(companion.toStdString());
    // An overflow shows up in this result, although the start was accepted with OX_LOAD_OK.
    return env.end();
}

class AsyncLoadCodes : public KernelLibraryTest {};

TEST_F(AsyncLoadCodes, EveryOutcomeHasItsCode)
{
    struct Row {
        const char* name;
        const char* fileName;
        // Prepares the row; returns the result when it drives the load itself.
        std::function<int(LoadEnvironment&, Drivers&, const QString&)> run;
        // The component to load into. 0 stands for none, and 999 in the last row is an id that was
        // not created.
        uint32_t parent;
        oxDMManager::oxError expected;
        // The start of the one message the load gives, if it must give one.
        const char* message = nullptr;
    };
    // A negative value cannot be mistaken for a result, so it tells the loop that the load is
    // still to be done.
    const auto nothing = [](LoadEnvironment&, Drivers&, const QString&) { return -1; };
    const Row rows[] = {
        {"a missing file", "absent.fk",
         [](LoadEnvironment&, Drivers&, const QString& file) {
             QFile::remove(file);
             return -1;
         },
         0, oxDMManager::OX_LOAD_FILE_UNREACHABLE},
        {"no driver for the extension", "thing.nodriver", nothing, 0, oxDMManager::OX_LOAD_UNSUPPORTED_FORMAT},
        {"a failed driver", "broken.fkfail", nothing, 0, oxDMManager::OX_LOAD_FAILED},
        {"a result that is not a scene node", "material.fkobj", nothing, 0, oxDMManager::OX_LOAD_FAILED},
        {"an empty unnamed group", "nothing.fkempty", nothing, 0, oxDMManager::OX_LOAD_EMPTY_FILE},
        {"the converted file's folder is a regular file", "blocked.fk",
         [](LoadEnvironment& env, Drivers&, const QString& file) {
             // The parent folder of the converted file is the path that gets blocked, so the
             // folder cannot be created.
             const QString folder = QFileInfo(expectedCacheName(env.cacheFolder(), file, modificationTime(file)))
                                        .absolutePath();
             writeFile(folder, "in the way");
             return -1;
         },
         0, oxDMManager::OX_LOAD_CACHE_FOLDER_FAILED},
        // Not a lack of space: the load must not be told as a full disk.
        {"the converted file cannot be written", "unwritable.fk",
         [](LoadEnvironment& env, Drivers&, const QString& file) {
             // This makes a directory at the path of the converted file itself: its folder exists,
             // but the path cannot be opened for writing.
             QDir().mkpath(expectedCacheName(env.cacheFolder(), file, modificationTime(file)));
             return -1;
         },
         0, oxDMManager::OX_LOAD_FAILED, "The converted file could not be written to "},
        {"a scene the stream refuses to store", "deep.fkdeep", nothing, 0, oxDMManager::OX_LOAD_FAILED,
         "The scene cannot be stored: nodes nest more than 4000 levels deep"},
        // The file still loads, without its converted file, and says why.
        {"a full disk under the converted file", "full.fk",
         [](LoadEnvironment& env, Drivers&, const QString& file) {
             const QString converted = expectedCacheName(env.cacheFolder(), file, modificationTime(file));
             QDir().mkpath(QFileInfo(converted).absolutePath());
             // On Linux every write to /dev/full fails with "no space left", which gives a full
             // disk without filling one. The folder has to exist before the link can be made in
             // it.
             EXPECT_TRUE(QFile::link("/dev/full", converted));
             return -1;
         },
         0, oxDMManager::OX_LOAD_OK, "Loaded without the cache: The disk of the cache folder "},
        {"a start while the thread works", "slow.fkwait",
         [](LoadEnvironment& env, Drivers& drivers, const QString& file) {
             EXPECT_EQ(env.manager().startAsyncLoad({file}, kydTesselationInfos(), nullptr), oxDMManager::OX_LOAD_OK);
             // The first load is still held by the driver, so the thread is certain to be busy.
             // Releasing before this call would turn the outcome into a race.
             const int busy = env.manager().startAsyncLoad({file}, kydTesselationInfos(), nullptr);
             drivers.waiting.release();
             EXPECT_TRUE(env.waitForLoad());
             EXPECT_EQ(env.end(), oxDMManager::OX_LOAD_OK);
             return busy;
         },
         0, oxDMManager::OX_LOAD_BUSY},
        {"the cache one byte above its maximum", "big.fk",
         [](LoadEnvironment& env, Drivers&, const QString& file) { return int(loadWithCacheTotal(env, file, 1)); },
         0, oxDMManager::OX_LOAD_CACHE_OVERFLOW},
        {"the cache exactly at its maximum", "full.fk",
         [](LoadEnvironment& env, Drivers&, const QString& file) { return int(loadWithCacheTotal(env, file, 0)); },
         0, oxDMManager::OX_LOAD_OK},
        {"a model that cannot be built", "orphan.fk", nothing, 999, oxDMManager::OX_LOAD_FAILED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built before the environment and so destroyed after it: the drivers outlive the manager
        // that loads with them.
        Drivers drivers;
        // The argument is the cache maximum in MiB, which loadWithCacheTotal counts on.
        LoadEnvironment env(1);
        ASSERT_TRUE(env.ready);
        const QString file = env.makeSource(row.fileName);
        int result = row.run(env, drivers, file);
        std::vector<QString> messages;
        if (result < 0)
            result = env.load(file, oxDMComponentId(row.parent), &messages);
        EXPECT_EQ(result, row.expected);
        // Busy and overflow are not failures of the file: in both rows its load runs to the end,
        // so its cache item may stay.
        const bool failed = row.expected != oxDMManager::OX_LOAD_OK && row.expected != oxDMManager::OX_LOAD_BUSY &&
                            row.expected != oxDMManager::OX_LOAD_CACHE_OVERFLOW;
        if (failed) {
            // A failed load leaves no item behind: the next attempt converts again.
            EXPECT_EQ(env.manager().getComponentIdFromCache(file, modificationTime(file)), oxDMComponentId());
        }
        if (row.message) {
            // Messages are collected only when the loop does the load, so a row with a message
            // must have a function that returns -1.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].startsWith(row.message)) << messages[0].toStdString();
            const QString converted = expectedCacheName(env.cacheFolder(), file, modificationTime(file));
            // Asks for a regular file and not for mere existence, because one row puts a directory
            // at this path and another a link to a device.
            EXPECT_FALSE(QFileInfo(converted).isFile()) << "nothing written of the converted file is left";
        }
        // The driver of this row succeeds and the failure comes when the model is built, so a
        // converted file already written has to be removed again.
        if (row.parent != 0) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].startsWith("The model could not be built")) << messages[0].toStdString();
            EXPECT_FALSE(QFile::exists(expectedCacheName(env.cacheFolder(), file, modificationTime(file))));
        }
    }
}

// Under ThreadSanitizer: the load thread looks its file up in the cache while
// the GUI thread registers other files; the lookup must take the cache lock.
TEST_F(AsyncLoadCodes, TheLoadThreadsCacheLookupTakesTheCacheLock)
{
    Drivers drivers;
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    // Released before the start, so the load runs freely while the loop below registers its files.
    drivers.waiting.release();
    const QString file = env.makeSource("part.fkwait");
    ASSERT_EQ(env.manager().startAsyncLoad({file}, kydTesselationInfos(), nullptr), oxDMManager::OX_LOAD_OK);
    // The names need no files behind them: 200 registrations with times 1 to 200 just keep the
    // cache changing while the thread looks its own file up.
    for (int i = 0; i < 200; ++i)
        env.manager().addTrelkCacheItem(env.source(QString("other%1.fk").arg(i)), uint64_t(i + 1));
    ASSERT_TRUE(env.waitForLoad());
    EXPECT_EQ(env.end(), oxDMManager::OX_LOAD_OK);
}

} // namespace
} // namespace kyd::test
