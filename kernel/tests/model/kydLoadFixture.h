#pragma once

// A started kernel with an initialised model manager over temporary cache
// and work folders, and the helpers the load tests share: a load driven
// start to end, cache names computed independently of the cache, and fake
// mesh drivers registered with the I/O manager for the test's lifetime.

#include "../application/kydTestApplication.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"
#include "kernel/loading/kydTesselationInfos.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

namespace kyd::test {

// SHA-256 through Qt, not through the cache's own digest code.
inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QString expectedCacheName(const QString& cacheFolder, const QString& sourcePath, uint64_t time)
{
    const QFileInfo info(sourcePath);
    QByteArray name = info.fileName().toUtf8();
    for (int i = 0; i < 8; ++i)
        name.append(char((time >> (8 * i)) & 0xFF));
    return cacheFolder + "/_" + sha256Hex(info.absolutePath().toUtf8()) + "/_" + sha256Hex(name) + ".veb";
}

inline uint64_t modificationTime(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? uint64_t(info.lastModified().toSecsSinceEpoch()) : 0;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Registered with the mesh manager while it lives.
class ScopedDriver {
public:
    explicit ScopedDriver(ox::oxCoreMeshDriver& driver) : mDriver(driver)
    {
        ox::oxIoManager::edit().editMeshManager().registerDriver(&mDriver, false);
    }
    ~ScopedDriver() { ox::oxIoManager::edit().editMeshManager().unregisterDriver(&mDriver); }
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;

private:
    ox::oxCoreMeshDriver& mDriver;
};

// An application with an initialised model manager over temporary cache and
// work folders.
class LoadEnvironment {
public:
    explicit LoadEnvironment(uint64_t cacheMegabytes = 1024)
    {
        EXPECT_TRUE(mFolder.isValid());
        mApplication = std::make_unique<TestApplication>();
        mApplication->renderer();
        ready = manager().initializeDMManager(mApplication.get(), cacheFolder(), cacheMegabytes,
                                              mFolder.filePath("work"), 33554432, {1.0f});
        EXPECT_TRUE(ready);
    }

    oxDMManager& manager() { return mApplication->manager(); }
    const oxDMDatabase& database() { return manager().getDatabase(); }
    TestApplication& application() { return *mApplication; }
    ox::oxNode* modelRoot() { return mApplication->renderer().getModelRoot(); }
    QString cacheFolder() const { return mFolder.filePath("cache"); }
    QString workFolder() const { return mFolder.filePath("work"); }
    QString source(const QString& name) const { return mFolder.filePath("sources/" + name); }
    // A source file with some content, for the fake drivers.
    QString makeSource(const QString& name)
    {
        const QString path = source(name);
        writeFile(path, "fake");
        return path;
    }

    // Waits for the load thread; false after ten seconds.
    bool waitForLoad()
    {
        QElapsedTimer timer;
        timer.start();
        while (!manager().isAsyncLoadFinished()) {
            if (timer.elapsed() > 10000)
                return false;
            QThread::msleep(1);
        }
        return true;
    }

    oxDMManager::oxError load(const QString& file, oxDMComponentId parent = oxDMComponentId(),
                              std::vector<QString>* messages = nullptr,
                              const kydTesselationInfos& tessellation = kydTesselationInfos())
    {
        const oxDMManager::oxError started = manager().startAsyncLoad({file}, tessellation, nullptr);
        if (started != oxDMManager::OX_LOAD_OK)
            return started;
        EXPECT_TRUE(waitForLoad()) << file.toStdString();
        return end(parent, messages);
    }
    // A source file of that text, loaded.
    oxDMManager::oxError loadText(const QString& name, const QByteArray& text)
    {
        const QString path = source(name);
        writeFile(path, text);
        return load(path);
    }
    oxDMManager::oxError end(oxDMComponentId parent = oxDMComponentId(), std::vector<QString>* messages = nullptr)
    {
        std::vector<QString> texts;
        const oxDMManager::oxError result = manager().endAsyncLoad(parent, texts);
        if (messages)
            *messages = texts;
        return result;
    }

    // Every converted file of the cache.
    QStringList convertedFiles() const
    {
        QStringList files;
        for (const QString& folder : QDir(cacheFolder()).entryList({"_*"}, QDir::Dirs))
            for (const QString& file : QDir(cacheFolder() + "/" + folder).entryList({"*.veb"}, QDir::Files))
                files << cacheFolder() + "/" + folder + "/" + file;
        return files;
    }

    bool ready = false;

private:
    QTemporaryDir mFolder;
    std::unique_ptr<TestApplication> mApplication;
};

// A load environment with the FBX (and other Assimp formats) and VRML
// readers registered for its life.
class ReadersLoadEnvironment : public LoadEnvironment {
private:
    kydFBXLoader mFbx;
    kydNewVrmlLoader mVrml;
    ScopedDriver mFbxRegistration{mFbx}, mVrmlRegistration{mVrml};
};

} // namespace kyd::test
