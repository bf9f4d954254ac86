/*
 * Holds the state of the loaded model and runs the objects that work on it: the database, the
 * attribute dictionary, the file cache and the load and simplify threads. initializeDMManager
 * creates the cache and starts both threads, so the calls that use the cache need it to have
 * succeeded. clearDMManager empties everything for the next model but spares a load that is
 * already waiting to become that model. The cache's items are shared between threads, so adding,
 * removing and looking up go through mCacheMutex.
 */
#include "kernel/model/oxDMManager.h"

#include "kernel/database/oxDMDatabase.h"
#include "kernel/loading/LoadThread.h"
#include "kernel/model/SimplifyThread.h"
#include "kernel/search/AttributesDictionary.h"

#include "scenegraph/nodes/oxSpatial.h"

#include "system/oxDirUtils.h"

#include <bit>
#include <cmath>
#include <iostream>

namespace kyd {

oxDMManager::oxDMManager(uint64_t programTimeStamp, bool simplificationEnabled)
    : mSimplificationEnabled(simplificationEnabled), mProgramTimeStamp(programTimeStamp),
      mAttributesDictionary(std::make_unique<AttributesDictionary>(this)), mDatabase(std::make_unique<oxDMDatabase>())
{}

oxDMManager::~oxDMManager()
{
    // The threads may still hold the cache mutex or hand a scene over: they go first.
    mSimplifyThread.reset();
    mLoadThread.reset();
    mCache.reset();
    mInstanceSpatials.clear();
    mPivotLocations.clear();
    mAttributesDictionary.reset();
    mDatabase.reset();
    mLoadedFiles.clear();
}

void oxDMManager::setDefaultFrames()
{
    // The third axis is the cross product of the first two, X by Z giving minus Y, so the frame is
    // right-handed.
    const Wm4::Vector3<float> frame[3] = {Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Z,
                                          -Wm4::Vector3<float>::UNIT_Y};
    for (int axis = 0; axis < 3; ++axis) {
        mModelReferenceFrame[axis] = frame[axis];
        mObjectFrame[axis] = frame[axis];
        mCurrentFrame[axis] = frame[axis];
    }
}

bool oxDMManager::initializeDMManager(oxDMIApplication* application, const QString& cacheFolder,
                                      uint64_t cacheMaxSizeMegabytes, const QString& simplificationFolder,
                                      uint64_t simplificationMemory, const std::vector<float>& ratios)
{
    setDefaultFrames();
    // setDefaultFrames leaves the target frame alone, so it is filled here to start equal to the
    // current one.
    for (int axis = 0; axis < 3; ++axis)
        mCurrentTargetFrame[axis] = mCurrentFrame[axis];
    emit upAxeChanged();

    for (const QString& folder : {cacheFolder, simplificationFolder}) {
        const std::string path = folder.toUtf8().toStdString();
        // Failing here leaves the cache and both threads uncreated.
        if (!ox::oxDirUtils::DirExistsUtf8(path) && !ox::oxDirUtils::MkpathUtf8(path))
            return false;
    }
    {
        // The cache must exist before the load thread starts, because that thread looks up
        // component ids in it.
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mCache = std::make_unique<kydDMCache>(uint32_t(cacheMaxSizeMegabytes), cacheFolder, simplificationFolder);
    }
    // Replaces the database made by the constructor, so a reference taken from the manager before
    // this call must not be kept.
    mDatabase = std::make_unique<oxDMDatabase>();
    mLoadThread = std::make_unique<LoadThread>(this);
    mLoadThread->start();
    mApplication = application;
    mSimplifyThread = std::make_unique<SimplifyThread>(application, simplificationMemory, ratios);
    mSimplifyThread->start();
    emit instanceNamingPolicyChanged();
    return true;
}

void oxDMManager::clearDMManager()
{
    emit instanceNamingPolicyChanged();
    mInstanceSpatials.clear();
    mPivotLocations.clear();
    // A file read for the model that replaces this one, and those put aside
    // for it: cleared, they would leave nothing to build that model from.
    const bool keepLoad = mLoadToEnd && mLoadThread && mLoadThread->isIdle();
    std::vector<ox::oxPointer<ox::oxSpatial>> finished;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        // Swapping the scenes out keeps their references, so the clear below finds an empty list
        // and they can be put back later.
        if (keepLoad)
            finished.swap(mLoadedFiles);
        mLoadedFiles.clear();
    }
    mDatabase->clearDatabase();
    mAttributesDictionary->clearDictionary();
    // The load thread does not exist before initialization, and clearing must work then too.
    if (mLoadThread)
        mLoadThread->clearImageCatalog();
    mSceneUnitsFactor = 0.0;
    mSimplificationTriangleCount = 0;
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        if (mCache)
            mCache->clear();
        QString cacheName;
        if (keepLoad) {
            mLoadedFiles.swap(finished);
            const std::list<QString>& files = mLoadThread->getFiles();
            // Clearing the cache also dropped the entry of the kept load, so its last file is
            // entered again with its file time. The name returned is not needed here.
            if (mCache && !files.empty())
                (void)mCache->addItem(files.back(), mLoadThread->getFileTime(), cacheName);
        }
        // Parked loads lost their entries in the same way and get them back, whether or not a
        // finished load was kept.
        for (const ParkedLoad& parked : mParkedLoads)
            if (mCache && !parked.files.empty())
                (void)mCache->addItem(parked.files.back(), parked.fileTime, cacheName);
    }
    setDefaultFrames();
    emit upAxeChanged();
    emit cleared();
}

void oxDMManager::registerMeshDriver(ox::oxCaoMeshDriver* driver)
{
    // Before initializeDMManager there is no load thread and the driver is not remembered, so it
    // has to be registered afterwards.
    if (mLoadThread)
        mLoadThread->setCadDriver(driver);
}

void oxDMManager::initializeDefaultMaterial(ox::oxMaterialState* material)
{
    // As with the driver, a material given before the load thread exists is dropped.
    if (mLoadThread)
        mLoadThread->setDefaultMaterial(material);
}

QString oxDMManager::addTrelkCacheItem(const QString& sourceFile, uint64_t fileTime)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    QString cacheName;
    mCache->addItem(sourceFile, fileTime, cacheName);
    return cacheName;
}

void oxDMManager::removeFromCache(const QString& sourceFile, uint64_t fileTime)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mCache->removeItem(sourceFile, fileTime);
}

oxDMComponentId oxDMManager::getComponentIdFromCache(const QString& sourceFile, uint64_t fileTime)
{
    // The load thread asks while the GUI thread may add items: the map must not
    // be read while it changes.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    return mCache->getComponentId(sourceFile, fileTime);
}

void oxDMManager::addCacheFile(const std::string& utf8Path)
{
    // Adding and trimming share one lock, so no other thread that takes it can see the cache
    // between the two. The simplifier calls this from its own thread.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mCache->addFile(utf8Path);
    mCache->trimToMaxSize();
}

const QString& oxDMManager::getCacheDirName() const
{
    // The reference comes from the cache object and must not be used after that object is replaced
    // or destroyed.
    return mCache->getFolder();
}

void oxDMManager::getCacheComponents(kydCacheItems& out)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mCache->getItems(out);
}

ox::oxSpatial* oxDMManager::getInstanceSpatial(oxDMInstanceId id) const
{
    // Id 0 stands for no instance and gives null silently, while an id past the table is also
    // reported on the console.
    if (id.id == 0)
        return nullptr;
    if (id.id >= mInstanceSpatials.size()) {
        std::cout << "Could not find spatial from id " << id.id << std::endl;
        return nullptr;
    }
    return mInstanceSpatials[id.id].spatial;
}

Unit oxDMManager::GetSceneUnitsEnumFromValue(float metres)
{
    // Zero means that no unit is given and is answered before the comparison.
    if (metres == 0.0f)
        return UnitUnknown;
    struct Candidate {
        float metres;
        Unit unit;
    };
    // The inch as 1/39.37 m, the float 0x3CD013C4.
    const Candidate candidates[] = {{0.001f, UnitMillimeter},
                                    {0.01f, UnitCentimeter},
                                    {1.0f, UnitMeter},
                                    {std::bit_cast<float>(uint32_t(0x3CD013C4)), UnitInch}};
    // The tolerance is 0.001 m for every candidate, and the resulting ranges do not overlap, so
    // their order does not matter. For example, 0.0254 matches the inch and 0.0015 still reads as
    // millimetres, but 0.3048 matches nothing and gives UnitUnknown.
    for (const Candidate& candidate : candidates)
        if (std::fabs(metres - candidate.metres) < 0.001f)
            return candidate.unit;
    return UnitUnknown;
}

void oxDMManager::getCurrentFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                  Wm4::Vector3<float>& axis2) const
{
    axis0 = mCurrentFrame[0];
    axis1 = mCurrentFrame[1];
    axis2 = mCurrentFrame[2];
}

void oxDMManager::getCurrentTargetFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                        Wm4::Vector3<float>& axis2) const
{
    axis0 = mCurrentTargetFrame[0];
    axis1 = mCurrentTargetFrame[1];
    axis2 = mCurrentTargetFrame[2];
}

void oxDMManager::getModelReferenceFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                         Wm4::Vector3<float>& axis2) const
{
    axis0 = mModelReferenceFrame[0];
    axis1 = mModelReferenceFrame[1];
    axis2 = mModelReferenceFrame[2];
}

void oxDMManager::setReferenceFrame(const Wm4::Vector3<float>& axis0, const Wm4::Vector3<float>& axis1,
                                    const Wm4::Vector3<float>& axis2, bool animating)
{
    mCurrentFrame[0] = axis0;
    mCurrentFrame[1] = axis1;
    mCurrentFrame[2] = axis2;
    // During an animation only the current frame moves, and the target keeps the frame to be
    // reached. A call with animating false brings both together; the signal goes out either way.
    if (!animating) {
        mCurrentTargetFrame[0] = axis0;
        mCurrentTargetFrame[1] = axis1;
        mCurrentTargetFrame[2] = axis2;
    }
    emit upAxeChanged();
}

} // namespace kyd
