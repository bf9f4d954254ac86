#include "kernel/model/oxDMManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/loading/LoadThread.h"
#include "kernel/model/detail/kydSpatialMetadata.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>

#include <malloc.h>

#include <iostream>
#include <vector>

namespace kyd {

namespace {

QString lastOf(const std::list<QString>& files)
{
    return files.empty() ? QString() : files.back();
}

uint64_t modificationTimeOf(const QString& file)
{
    ox::oxFileInfoUtf8 info;
    ox::oxDirUtils::GetFileInfoUtf8(file.toUtf8().toStdString(), info);
    return info.exists && !info.isFolder ? uint64_t(info.modificationTime) : 0;
}

// Frees the vertex and index data of a freshly loaded model that the
// converted file holds: each buffer reads its block back from there when
// something needs it (the GPU upload, picking, export, measures, cuts and the
// software engine all load what is out of memory), as after its upload
// anyway. Kept until its upload, the parsed copy would stay in memory beside
// the one the upload reads from the file, for as long as the upload of a
// large model takes. Buffers without a file to read them back from, and
// those the resource controller holds, are left alone.
void releaseConvertedCPUData(ox::oxSpatial* model)
{
    std::vector<ox::oxGeometry*> geometries;
    ox::oxMeshUtils::GetNodeFunctor<ox::oxGeometry> collect(geometries, true, true);
    ox::oxSceneGraphVisitor(collect).preApply(model);
    for (ox::oxGeometry* geometry : geometries) {
        if (ox::oxVertexBuffer* vertices = geometry->getVertexBuffer())
            (void)ox::oxRendererInterface::DeleteCPUData(vertices, false);
        if (ox::oxIndexBuffer* indices = geometry->getIndexBuffer())
            (void)ox::oxRendererInterface::DeleteCPUData(indices, false);
    }
}

} // namespace

oxDMManager::oxError oxDMManager::startAsyncLoad(const std::list<QString>& files,
                                                 const kydTesselationInfos& tessellation,
                                                 ox::oxProgressNotifierInterface* progress)
{
    if (!mLoadThread || !mLoadThread->isIdle())
        return OX_LOAD_BUSY;
    if (mApplication && mApplication->getDMRenderer())
        mApplication->getDMRenderer()->setRootTransform(ox::oxGenericTransformation<float>());

    const QString file = lastOf(files);
    const uint64_t fileTime = modificationTimeOf(file);
    const QString cacheFile = addTrelkCacheItem(file, fileTime);
    mLoadToEnd = true;

    const bool loadHidden =
        mApplication && mApplication->getSettings().value(QStringLiteral("Import/LoadHiddenObjects"), false).toBool();
    mLoadThread->startLoad(files, fileTime, cacheFile, tessellation, progress, loadHidden);
    return OX_LOAD_OK;
}

bool oxDMManager::isAsyncLoadFinished() const
{
    return mLoadThread && mLoadThread->isIdle();
}

oxDMManager::oxError oxDMManager::getAsyncLoadResult() const
{
    return mLoadThread ? oxError(mLoadThread->getResult()) : OX_LOAD_FAILED;
}

void oxDMManager::dropAsyncLoad()
{
    if (!mLoadThread || !mLoadThread->isIdle())
        return;
    mLoadToEnd = false;
    std::vector<QString> messages;
    mLoadThread->takeMessages(messages);
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mLoadedFiles.clear();
    }
    // The converted file stays in the cache folder for the next attempt;
    // only the item that would tie it to a component goes.
    removeFromCache(lastOf(mLoadThread->getFiles()), mLoadThread->getFileTime());
}

bool oxDMManager::holdsFile(const QString& file)
{
    return getComponentIdFromCache(file, modificationTimeOf(file)) != oxDMComponentId();
}

void oxDMManager::parkAsyncLoad()
{
    if (!mLoadThread || !mLoadThread->isIdle() || !mLoadToEnd)
        return;
    mLoadToEnd = false;
    ParkedLoad parked;
    parked.files = mLoadThread->getFiles();
    parked.fileTime = mLoadThread->getFileTime();
    parked.result = oxError(mLoadThread->getResult());
    parked.cadSettingsUsed = mLoadThread->isCadSettingsUsed();
    mLoadThread->takeMessages(parked.messages);
    {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        if (!mLoadedFiles.empty())
            parked.scene = mLoadedFiles.back();
        mLoadedFiles.clear();
    }
    mParkedLoads.push_back(std::move(parked));
}

oxDMManager::oxError oxDMManager::endParkedLoad(oxDMComponentId parent, std::vector<QString>& messages)
{
    if (mParkedLoads.empty())
        return OX_LOAD_FAILED;
    ParkedLoad parked = std::move(mParkedLoads.front());
    mParkedLoads.pop_front();
    messages = std::move(parked.messages);
    // Built from the scene the load thread handed over then, as if it had
    // just handed it over.
    if (parked.scene) {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mLoadedFiles.push_back(parked.scene);
    }
    const oxError result =
        endLoad(parent, parked.files, parked.fileTime, parked.result, parked.cadSettingsUsed, messages);
    // A file read twice in one run is placed from the model the second time:
    // its own scene is not taken, and must not be taken for the next file's.
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (parked.scene && !mLoadedFiles.empty() && mLoadedFiles.back().get() == parked.scene.get())
        mLoadedFiles.pop_back();
    return result;
}

void oxDMManager::dropParkedLoads()
{
    for (const ParkedLoad& parked : mParkedLoads)
        removeFromCache(lastOf(parked.files), parked.fileTime);
    mParkedLoads.clear();
}

oxDMManager::oxError oxDMManager::endAsyncLoad(oxDMComponentId parent, std::vector<QString>& messages)
{
    mLoadToEnd = false;
    mLoadThread->takeMessages(messages);
    return endLoad(parent, mLoadThread->getFiles(), mLoadThread->getFileTime(), oxError(mLoadThread->getResult()),
                   mLoadThread->isCadSettingsUsed(), messages);
}

oxDMManager::oxError oxDMManager::endLoad(oxDMComponentId parent, const std::list<QString>& files, uint64_t fileTime,
                                          oxError result, bool cadSettingsUsed, std::vector<QString>& messages)
{
    if (result != OX_LOAD_OK) {
        removeFromCache(lastOf(files), fileTime);
    } else {
        ox::oxPointer<ox::oxSpatial> model = getModel(parent, files, fileTime, cadSettingsUsed);
        if (!model) {
            // The file converted, but nothing of it reached the model: a
            // success here would leave the user with an empty load, and the
            // item would make the next attempt skip the conversion.
            std::cout << "Could not build the model of " << lastOf(files).toUtf8().constData() << std::endl;
            messages.push_back(QCoreApplication::translate("LoadThread", "The model could not be built from %1")
                                   .arg(lastOf(files)));
            removeFromCache(lastOf(files), fileTime);
            return OX_LOAD_FAILED;
        }
        if (!files.empty() && mApplication) {
            std::string extension = ox::oxStringUtils::ExtractFileExtension(files.back().toUtf8().toStdString());
            ox::oxStringUtils::toLower(extension);
            mApplication->editActivityReport().incrementFieldExtension("loadedext", "count", extension, true);
        }
        ox::oxAutoRotationSystemMD::CheckAndInitMetadata(model.get());
        releaseConvertedCPUData(model.get());
    }
    // A load frees a great deal at once (the reader's and writer's
    // temporaries on the load thread, the placeholders of every placement),
    // and the allocator would keep all those pages resident for the rest of
    // the session.
    ::malloc_trim(0);
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (mCache->getTotalSize() > mCache->getMaxSize())
        return OX_LOAD_CACHE_OVERFLOW;
    return result;
}

void oxDMManager::getLoadTasks(std::vector<LoadTask>& out)
{
    out = mLoadTasks;
    mLoadTasks.clear();
}

bool oxDMManager::hasUsedPluginToLoad()
{
    return mUsedPluginToLoad.exchange(false, std::memory_order_relaxed);
}

void oxDMManager::sendLoadedFile(ox::oxSpatial* scene, const QString& cacheFile, const QString& tessellationFile)
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    mLoadedFiles.emplace_back(scene);
    for (const QString& path : {cacheFile, tessellationFile}) {
        const std::string utf8 = path.toUtf8().toStdString();
        if (!utf8.empty() && ox::oxDirUtils::FileExistsUtf8(utf8))
            mCache->addFile(utf8);
    }
    mCache->trimToMaxSize();
}

ox::oxPointer<ox::oxSpatial> oxDMManager::getLastLoadedFile()
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    if (mLoadedFiles.empty())
        return nullptr;
    ox::oxPointer<ox::oxSpatial> scene = mLoadedFiles.back();
    mLoadedFiles.pop_back();

    double value = 0.001;
    if (auto* units = ox::oxStaticCast<ox::oxWorldUnitsMetaData>(
            scene->findMetadata(ox::oxWorldUnitsMetaData::MetadataTypeId))) {
        value = units->getValue();
        detail::removeSpatialMetadata(scene.get(), ox::oxWorldUnitsMetaData::MetadataTypeId);
        if (value == 0.0)
            return scene;
    }
    if (mSceneUnitsFactor == 0.0) {
        mSceneUnitsFactor = value;
    } else if (mSceneUnitsFactor != value) {
        ox::oxGenericTransformation<float> scale;
        scale.SetUniformScale(float(value / mSceneUnitsFactor));
        ox::oxGenericTransformation<float> fitted;
        fitted.Product(scale, scene->getLocalTransform());
        scene->editLocalTransform(true) = fitted;
        scene->UpdateGS(true);
    }
    return scene;
}

ox::oxPointer<ox::oxSpatial> oxDMManager::getModel(oxDMComponentId parent, const std::list<QString>& files,
                                                   uint64_t fileTime, bool fromCadDriver)
{
    const QString file = lastOf(files);
    oxDMComponentId known = getComponentIdFromCache(file, fileTime);
    const bool created = known == oxDMComponentId();
    const bool replace = !created || parent != oxDMComponentId();
    std::vector<oxDMInstanceId> targets;
    NodeComponentMap map;
    ox::oxPointer<ox::oxSpatial> scene;

    if (!created) {
        if (parent != oxDMComponentId()) {
            targets = mDatabase->getComponentInstanceIds(parent, true);
            if (targets.empty() || hasInstanciationLoop(targets.front(), known))
                return nullptr;
            if (!(parent == known) && !mDatabase->changeComponents(parent, known)) {
                std::cout << "Error while working with change components" << std::endl;
                return nullptr;
            }
        } else {
            targets = {oxDMInstanceId()};
        }
        scene = getInstanceSpatial(mDatabase->getComponentFirstInstanceId(known));
        if (!scene)
            return nullptr;
        getComponentsFromLoadedFile(scene.get(), map, known);
    } else {
        scene = getLastLoadedFile();
        if (!scene)
            return nullptr;
        known = createComponents(scene.get(), map, parent, fromCadDriver, files);
        if (parent != oxDMComponentId())
            targets = mDatabase->getComponentInstanceIds(parent, true);
        else
            targets = {oxDMInstanceId()};
    }
    if (targets.empty())
        return nullptr;

    const ox::oxGenericTransformation<float> identity;
    std::vector<ox::oxSpatial*> placed;
    size_t next = 0;
    if (!scene->getParent()) {
        ox::oxSpatial* node =
            instanciateBranch(scene.get(), identity, std::string(), nullptr, targets.front(), map, false, replace);
        if (!node) {
            std::cout << "Error while instanciation" << std::endl;
            return nullptr;
        }
        placed.push_back(node);
        next = 1;
    }
    std::vector<DMInstanciation> placements;
    std::vector<ox::oxPointer<ox::oxSpatial>> shared;
    retrieveInstanciations(scene.get(), placements, shared);
    loadInstanciations(placements, map);
    for (; next < targets.size(); ++next) {
        ox::oxSpatial* node =
            instanciateBranch(scene.get(), identity, std::string(), nullptr, targets[next], map, true, replace);
        if (!node) {
            std::cout << "Error while instanciation" << std::endl;
            return nullptr;
        }
        placed.push_back(node);
    }
    if (created) {
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mCache->setItemComponent(file, fileTime, known);
    }
    for (ox::oxSpatial* node : placed) {
        node->UpdateGS_Flags();
        cleanSpatial(node);
    }
    return scene;
}

} // namespace kyd
