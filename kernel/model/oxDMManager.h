#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QByteArray>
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
#include "kernel/model/SimplificationResult.h"

#include "kernel/database/oxDMDatabase.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "system/oxVariant.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#endif

namespace ox {
class oxCaoMeshDriver;
class oxGeometry;
class oxLODNode;
class oxMaterialState;
class oxBoundingVolume;
class oxGeometry;
class oxNode;
class oxProgressNotifierInterface;
class oxSpatial;
class oxTextureState;
} // namespace ox

namespace kyd {

class AttributesDictionary;
class LoadThread;
class kydDMComponentVisitor;
class kydDMInstanceVisitor;
class SimplifyThread;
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
    // No load may be running. A load that has finished but is not ended yet
    // is kept: it belongs to the model that replaces this one.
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
    // The result of a finished load before it is ended: whether the file was read.
    oxError getAsyncLoadResult() const;
    // Ends a finished load with nothing of it put into the model.
    void dropAsyncLoad();
    // Puts a finished load aside, neither ended nor dropped, so that the next
    // file can be read while the model it is to replace stays whole. The
    // loads put aside survive clearDMManager and are ended, in the order
    // they were put aside, or dropped all together.
    void parkAsyncLoad();
    size_t getParkedLoadCount() const { return mParkedLoads.size(); }
    [[nodiscard]] oxError endParkedLoad(oxDMComponentId parent, std::vector<QString>& messages);
    void dropParkedLoads();
    // The file, as it is on disk now, is already a component of the model: a
    // load of it reads nothing and takes the component.
    bool holdsFile(const QString& file);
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

    // Levels of detail: every instance may hold a level-of-detail node whose
    // child 0 is its full geometry and child 1 a simplified copy computed by
    // the simplification thread. All on the GUI thread but the run.
public:
    bool isSimplificationEnabled() const { return mSimplificationEnabled; }
    // Whether the first node met below the model root is a level-of-detail node.
    bool hasLOD() const;
    // Puts lod in place of the instance's geometry, which lends it its
    // buffers, states, transforms and metadata.
    bool copyAndReplaceOxGeometry(oxDMInstanceId id, ox::oxLODNode* lod);
    // Puts every instance's full geometry back in place of its node.
    bool removeSimplification(ox::oxSpatial* root);
    // Copies level 1 of each node of a simplification result into every
    // instance of its component.
    bool replaceSpatials(ox::oxSpatial* resultRoot);
    // Corrects the list; a list of more than the full level starts a run
    // unless it and the shown triangle count are those of the last run.
    void setSimplificationRatios(std::vector<float>& ratios);
    const std::vector<float>& getSimplificationRatios() const;
    bool isSimplificationInProgress() const;
    void beginSimplification(ox::oxSpatial* root);
    // The outcome of the last run, taken and applied once; 6 when polling is off.
    SimplificationResult updateSimplification();
    // Blocks until the library has stopped.
    void cancelSimplification();
    ox::oxProgressNotifierInterface* getSimplificationProgress() const;
    // Takes effect at the next run.
    void setSimplificationRam(uint64_t bytes);
    void setSimplificationCacheFolder(const QString& folder);
    const QString& getSimplificationCacheFolder() const;
    bool shouldUpdateSimplication() const { return mUpdateSimplificationEnabled; }
    void setUpdateSimplificationEnabled(bool enabled) { mUpdateSimplificationEnabled = enabled; }

protected:
    friend class SimplifyThread;
    bool createLODs(const DMUChunkVector<oxSpatialInitializer>& initializers, const std::set<oxDMInstanceId>& excluded);
    bool copyAndReplaceLodNode(oxDMInstanceId id, ox::oxGeometry* geometry);
    // The poll's half on the manager: the result goes into the scene.
    void applySimplificationResult(ox::oxSpatial* resultRoot);

private:
    std::unique_ptr<SimplifyThread> mSimplifyThread;
    uint64_t mSimplificationTriangleCount = 0;
    bool mUpdateSimplificationEnabled = true;
    bool mSimplificationEnabled;

public:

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
    // Attaches a placement to its parent without instancing it (the parent
    // is not placed yet); the shared node itself the first time, a copy after.
    void placeUnder(DMInstanciation& placement);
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

    // ---- Queries, removal, pivots, frames and project import ----
public:
    using oxDMInstanceIdVector = std::vector<oxDMInstanceId>;

    // The instance a spatial belongs to, from its own or its nearest
    // ancestor's id. Not exact: the nearest reachable instance on the way up.
    bool getInstanceId(const ox::oxSpatial* spatial, oxDMInstanceId& out, bool exact) const;
    void getInstanceIds(const std::vector<ox::oxGeometry*>& geometries, std::vector<oxDMInstanceId>& out,
                        bool exact) const;
    bool isReachableInstance(oxDMInstanceId id) const;
    // The drag-and-drop payload: big-endian int32 count, then uint32 ids;
    // never more ids than the payload holds.
    static void getInstanceFromMimeData(const QByteArray& payload, std::vector<oxDMInstanceId>& out);
    void setMaterialForInstance(oxDMInstanceId id, ox::oxMaterialState* material, ox::oxTextureState* texture);

    oxDMComponentId getComponentId(oxDMInstanceId id) const;
    oxDMInstanceId getParentInstanceId(oxDMInstanceId id) const;
    const std::vector<oxDMInstanceId>& getChildInstanceIds(oxDMInstanceId id) const;
    void getChildInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& out, bool recursive) const;
    void getInstanceGenealogy(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const;
    void getLeavesInstanceIds(oxDMInstanceId id, std::vector<oxDMInstanceId>& out) const;
    oxDMInstanceId getComponentFirstInstanceId(oxDMComponentId id) const;
    const std::vector<oxDMInstanceId>& getComponentInstanceIds(oxDMComponentId id, bool warn) const;
    void getComponentInstanceIds(oxDMComponentId id, std::vector<oxDMInstanceId>& out) const;
    const std::vector<oxDMInstanceId>& getRootInstanceIds() const;
    void getRootInstanceIds(std::vector<oxDMInstanceId>& out) const;
    void getAllInstanceIds(std::vector<oxDMInstanceId>& out, bool withUnreachable, bool leavesOnly) const;
    bool getComponentName(oxDMComponentId id, QString& name) const;
    void visitInstances(kydDMInstanceVisitor* visitor) const;
    void visitComponents(kydDMComponentVisitor* visitor) const;
    void setDefaultInstanceNamingPolicy(const oxDMDatabase::InstanceNamingPolicy& policy);

    uint32_t getNbInstances() const;
    bool isEmpty() const;
    uint32_t getComponentInstanceCount(oxDMComponentId id) const;
    uint32_t getMaxComponentId() const;
    bool isComponentVisible(oxDMComponentId id) const;
    // out is left untouched when no id counts.
    void getBoundingVolume(const std::vector<oxDMInstanceId>& ids, ox::oxBoundingVolume& out) const;
    Wm4::Vector3<float> getInstancesCenter(const std::vector<oxDMInstanceId>& ids) const;
    static std::string PrintMetadata(const ox::oxVariantMapImpl& map);
    static std::string PrintMetadata(const ox::oxSpatial* spatial);

    void setPivotLocation(oxDMInstanceId id, const Wm4::Vector3<float>& location);
    void resetPivotLocation(const oxDMInstanceId& id);
    const Wm4::Vector3<float>* getPivotLocation(const oxDMInstanceId& id) const;
    void _emitPivotLocationChanged();

    // Removes from the database and the scene; callers emit instancesDeleted.
    void removeInstance(oxDMInstanceId id);
    void removeInstances(const std::vector<oxDMInstanceId>& ids);
    bool removeComponent(oxDMComponentId id, std::vector<oxDMComponentId>& removedComponents,
                         std::vector<oxDMInstanceId>& removedInstances);

    bool isCacheFilled() const;
    void getComponentsTopCacheFiles(std::vector<QString>& out) const;
    void clearCacheOfComponent(oxDMComponentId id);
    void setMaxCacheSize(uint32_t megabytes);
    void setCacheDirName(const QString& folder);

    // A project's converted files and stored scene, read ids shifted by offset.
    [[nodiscard]] bool importCache(kydCacheItems& items);
    [[nodiscard]] bool import3d(ox::oxNode* storedScene, oxDMInstanceId offset);

    bool isCalculatedObjectFrameUsed() const { return mCalculatedObjectFrameUsed; }
    void setUseCalculatedObjectFrame(bool use, const std::vector<oxDMInstanceId>* ids);
    // Snaps the current frame onto the nearest axes of the model frame.
    void calculateClosestFrame();
    // Centre 0, the current frame's axes, extents 1.
    Wm4::Box3<float> getCurrentOBB() const;

signals:
    void instancesDeleted(oxDMInstanceIdVector ids);
    void instancesRestored(oxDMInstanceIdVector ids);
    void objectSpace();
    void pivotLocationChanged();

protected:
    void hideInstanceToDatabase(oxDMInstanceId id);
    void hideInstancesToDatabase(const std::vector<oxDMInstanceId>& ids);
    // Registers the named nodes of a stored sub-scene and attaches it under
    // the model root; false, with nothing attached, at the first node that
    // is badly named or cannot be registered.
    bool linkSpatialToInstances(ox::oxSpatial* spatial, oxDMInstanceId offset);
    // The axis (+X, -X, +Y, -Y, +Z, -Z) within 0.95 of v, else v itself.
    static Wm4::Vector3<float> getNormalizedAxis(const Wm4::Vector3<float>& v, bool& snapped);
    void setOBB(const Wm4::Box3<float>& box);

private:
    void computeAndSetObjectFrame(const std::vector<oxDMInstanceId>* ids);
    void setObjectFrame();
    void setDefaultFrame();
    void forgetInstanceSpatial(oxDMInstanceId id);

private:
    ox::oxNode* modelRoot() const;
    void setDefaultFrames();

    // What endAsyncLoad reads of the load thread, kept for a load put aside.
    struct ParkedLoad {
        std::list<QString> files;
        uint64_t fileTime = 0;
        oxError result = OX_LOAD_FAILED;
        bool cadSettingsUsed = false;
        std::vector<QString> messages;
        ox::oxPointer<ox::oxSpatial> scene;
    };
    [[nodiscard]] oxError endLoad(oxDMComponentId parent, const std::list<QString>& files, uint64_t fileTime,
                                  oxError result, bool cadSettingsUsed, std::vector<QString>& messages);

    std::vector<ox::oxPointer<ox::oxSpatial>> mLoadedFiles;
    std::deque<ParkedLoad> mParkedLoads;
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
    mutable std::mutex mCacheMutex;
    uint64_t mProgramTimeStamp;
    std::unique_ptr<AttributesDictionary> mAttributesDictionary;
    double mSceneUnitsFactor = 0.0;
    std::unique_ptr<oxDMDatabase> mDatabase;
    oxDMIApplication* mApplication = nullptr;
    std::unique_ptr<LoadThread> mLoadThread;
    std::unique_ptr<kydDMCache> mCache;
    // Written by the load thread during a run, read once it is idle.
    std::atomic<bool> mUsedPluginToLoad{false};
    // Started and not ended yet; GUI thread.
    bool mLoadToEnd = false;
    bool mCalculatedObjectFrameUsed = false;
};

template <>
struct ChunkZeroDefault<oxDMManager::oxSpatialInitializer> : std::true_type {};

} // namespace kyd
