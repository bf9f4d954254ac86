#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>
#include <QtCore/QString>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "kernel/application/kydUnit.h"
#include "kernel/database/DMInstanciation.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/loading/kydDMCache.h"

#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxVariant.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <vector>
#endif

namespace ox {
class oxCaoMeshDriver;
class oxMaterialState;
class oxNode;
class oxProgressNotifierInterface;
class oxSpatial;
} // namespace ox

namespace kyd {

class AttributesDictionary;
class LoadThread;
class kydTesselationInfos;
class oxDMDatabase;
class oxDMIApplication;

// The model manager: owns the model database, the table from instance id to
// scene node, the cache of converted files and the load thread; loads files
// asynchronously and turns them into components, instances and named nodes
// under the renderer's model root. Everything but the load thread's hand-over
// runs on the GUI thread.
class KYD_KERNEL_API oxDMManager : public QObject {
    Q_OBJECT
public:
    // Result of a load. The GUI adds its own checks (7, 9, 10, 11).
    enum oxError : int32_t {
        OX_LOAD_OK = 0,
        OX_LOAD_UNSUPPORTED_FORMAT = 1,
        OX_LOAD_FAILED = 2,
        OX_LOAD_BUSY = 3,
        OX_LOAD_EMPTY_FILE = 4,
        OX_LOAD_CACHE_WRITE_FAILED = 5,
        OX_LOAD_CACHE_FOLDER_FAILED = 6,
        OX_LOAD_ALREADY_LOADED = 7,
        OX_LOAD_CACHE_OVERFLOW = 8,
        OX_LOAD_OBJ_FOLDER_FAILED = 9,
        OX_LOAD_FBX_FOLDER_FAILED = 10,
        OX_LOAD_FBX_MEDIA_FOLDER_FAILED = 11,
        OX_LOAD_FILE_UNREACHABLE = 12,
    };

    // 0 a single geometry, 1 a group.
    enum oxDMType : int32_t { OX_DM_GEOMETRY = 0, OX_DM_GROUP = 1 };

    struct oxSpatialInitializer {
        ox::oxSpatial* spatial = nullptr;
    };

    // An external reference to load after the current file, into its component.
    struct LoadTask {
        QString fileName;
        oxDMComponentId componentId;
        std::list<QString> files;
    };

    using NodeComponentMap = std::map<ox::oxSpatial*, oxDMComponentId>;

    // The name prefix of the nodes that stand for instances.
    static const char* const kInstancePrefix;

    oxDMManager(uint64_t programTimeStamp, bool simplificationEnabled);
    ~oxDMManager() override;

    // Creates the folders, the cache, the database and the load thread; false,
    // with nothing created, when a folder is missing and cannot be made.
    [[nodiscard]] bool initializeDMManager(oxDMIApplication* application, const QString& cacheFolder,
                                           uint64_t cacheMaxSizeMegabytes, const QString& simplificationFolder,
                                           uint64_t simplificationMemory, const std::vector<float>& ratios);
    // No load may be running.
    void clearDMManager();
    // Not owned; called once at start-up.
    void registerMeshDriver(ox::oxCaoMeshDriver* driver);
    void initializeDefaultMaterial(ox::oxMaterialState* material);

    // The asynchronous load: start (3 while busy), poll, then end on the GUI
    // thread once finished. Only the last file of the list is loaded.
    [[nodiscard]] oxError startAsyncLoad(const std::list<QString>& files, const kydTesselationInfos& tessellation,
                                         ox::oxProgressNotifierInterface* progress);
    bool isAsyncLoadFinished() const;
    [[nodiscard]] oxError endAsyncLoad(oxDMComponentId parent, std::vector<QString>& messages);
    void getLoadTasks(std::vector<LoadTask>& out);
    // True once after a load that went through the CAD driver.
    bool hasUsedPluginToLoad();

    // The cache of converted files, under cacheMutex.
    QString addTrelkCacheItem(const QString& sourceFile, uint64_t fileTime);
    void removeFromCache(const QString& sourceFile, uint64_t fileTime);
    oxDMComponentId getComponentIdFromCache(const QString& sourceFile, uint64_t fileTime);
    void addCacheFile(const std::string& utf8Path);
    const QString& getCacheDirName() const;
    void getCacheComponents(kydCacheItems& out);

    // Scene units.
    double getSceneUnitsFactor() const { return mSceneUnitsFactor; }
    void setSceneUnits(double factor) { mSceneUnitsFactor = factor; }
    Unit getSceneUnits() const { return GetSceneUnitsEnumFromValue(float(mSceneUnitsFactor)); }
    // The unit within 0.001 of the length; 4 for 0 and for any other length.
    static Unit GetSceneUnitsEnumFromValue(float metres);

    const oxDMDatabase& getDatabase() const { return *mDatabase; }
    oxDMDatabase& editDatabase() { return *mDatabase; }
    const AttributesDictionary& getAttributesDictionary() const { return *mAttributesDictionary; }
    AttributesDictionary& editAttributesDictionary() { return *mAttributesDictionary; }

    // Simplification ratios in the order the levels use them: descending,
    // 1 first, no repeats, nothing below the smallest normal float, values
    // between 1 and 2 taken as 1. True when the list changed.
    static bool correctRatios(std::vector<float>& ratios);

    // The scene node of an instance; null for 0, an id outside the table
    // (reported on standard output) or an empty slot.
    ox::oxSpatial* getInstanceSpatial(oxDMInstanceId id) const;
    const DMUChunkVector<oxSpatialInitializer>& getInstanceSpatials() const { return mInstanceSpatials; }
    // The id held by the node's renderer metadata, else read from its name, else 0.
    static oxDMInstanceId getInstanceId(const ox::oxSpatial* spatial);
    // Whether instance or one of its ancestors is an instance of component.
    bool hasInstanciationLoop(oxDMInstanceId instance, oxDMComponentId component) const;
    static void cleanSpatial(ox::oxSpatial* spatial);

    // Axis 1 of the current frame: the "up" axis.
    const Wm4::Vector3<float>& getReferenceAxe() const { return mCurrentFrame[1]; }
    void getCurrentFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1, Wm4::Vector3<float>& axis2) const;
    void getCurrentTargetFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                               Wm4::Vector3<float>& axis2) const;
    void getModelReferenceFrame(Wm4::Vector3<float>& axis0, Wm4::Vector3<float>& axis1,
                                Wm4::Vector3<float>& axis2) const;
    // The axes as given, not normalised. Animating leaves the target frame
    // where it is, so that an animation can move toward it step by step.
    void setReferenceFrame(const Wm4::Vector3<float>& axis0, const Wm4::Vector3<float>& axis1,
                           const Wm4::Vector3<float>& axis2, bool animating);

    uint64_t getProgramTimeStamp() const { return mProgramTimeStamp; }
    bool isSimplificationEnabled() const { return mSimplificationEnabled; }

signals:
    void upAxeChanged();
    void cleared();
    void instanceNamingPolicyChanged();

protected:
    friend class LoadThread;

    // Load thread: queues the converted scene and records its files.
    void sendLoadedFile(ox::oxSpatial* scene, const QString& cacheFile, const QString& tessellationFile);
    // The newest queued scene, fitted to the model's unit; null when none.
    ox::oxPointer<ox::oxSpatial> getLastLoadedFile();
    // The model node of the loaded (or cached) file placed under parent's
    // instances or the model root; null on failure.
    ox::oxPointer<ox::oxSpatial> getModel(oxDMComponentId parent, const std::list<QString>& files,
                                          uint64_t fileTime, bool fromCadDriver);

    oxDMComponentId createComponents(ox::oxSpatial* scene, NodeComponentMap& out, oxDMComponentId parent,
                                     bool fromCadDriver, const std::list<QString>& files);
    void getComponentsFromLoadedFile(ox::oxSpatial* scene, NodeComponentMap& out,
                                     oxDMComponentId rootComponent) const;
    // keep holds the shared sub-scenes, which only their placeholders held.
    void retrieveInstanciations(ox::oxSpatial* scene, std::vector<DMInstanciation>& out,
                                std::vector<ox::oxPointer<ox::oxSpatial>>& keep);
    void loadInstanciations(std::vector<DMInstanciation>& list, const NodeComponentMap& map);
    ox::oxSpatial* instanciateBranch(ox::oxSpatial* source, const ox::oxGenericTransformation<float>& transformation,
                                     const std::string& name, const ox::oxVariantMapImpl* metadata,
                                     oxDMInstanceId target, const NodeComponentMap& map, bool copy, bool replace);
    bool registerInstance(ox::oxSpatial* spatial, oxDMInstanceId id);
    bool replaceInstance(ox::oxSpatial* spatial, oxDMInstanceId id);

    static bool isLegitComponent(const ox::oxSpatial* spatial);
    static ox::oxSpatial* getNextLegitComponent(int& position, ox::oxNode* node);
    static bool GetInstanceIdFromName(const std::string& name, oxDMInstanceId& out);
    static void renameSpatial(ox::oxSpatial* spatial, oxDMInstanceId id);
    static void renameSpatialToNull(ox::oxSpatial* spatial);
    static oxDMType getDMTypeFromRoot(const ox::oxSpatial* spatial);
    static int getNbNodes(const ox::oxSpatial* spatial);
    // Writes to the standard output each placement that is not an external
    // reference and each placed node that holds another placement.
    static void debugCheckInstanciations(const std::vector<DMInstanciation>& list);

    void lock() { mCacheMutex.lock(); }
    void unlock() { mCacheMutex.unlock(); }

private:
    ox::oxNode* modelRoot() const;
    void setDefaultFrames();

    std::vector<ox::oxPointer<ox::oxSpatial>> mLoadedFiles;
    DMUChunkVector<oxSpatialInitializer> mInstanceSpatials;
    DMUChunkVector<std::unique_ptr<Wm4::Vector3<float>>> mPivotLocations;
    std::vector<LoadTask> mLoadTasks;
    Wm4::Vector3<float> mCurrentFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                            Wm4::Vector3<float>::ZERO};
    Wm4::Vector3<float> mCurrentTargetFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                                  Wm4::Vector3<float>::ZERO};
    Wm4::Vector3<float> mModelReferenceFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                                   Wm4::Vector3<float>::ZERO};
    Wm4::Vector3<float> mObjectFrame[3] = {Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::ZERO,
                                           Wm4::Vector3<float>::ZERO};
    // Guards mCache and mLoadedFiles; no other lock is taken while it is held.
    // A standard mutex, so that ThreadSanitizer sees it (see WorkThread).
    std::mutex mCacheMutex;
    uint64_t mProgramTimeStamp;
    std::unique_ptr<AttributesDictionary> mAttributesDictionary;
    double mSceneUnitsFactor = 0.0;
    std::unique_ptr<oxDMDatabase> mDatabase;
    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<LoadThread> mLoadThread;
    std::unique_ptr<kydDMCache> mCache;
    uint64_t mSimplificationTriangleCount = 0;
    bool mUpdateSimplificationEnabled = true;
    bool mSimplificationEnabled;
    // Written by the load thread during a run, read once it is idle.
    std::atomic<bool> mUsedPluginToLoad{false};
    bool mCalculatedObjectFrameUsed = false;
};

} // namespace kyd
