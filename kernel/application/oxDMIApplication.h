#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/AppStatus.h"
#include "kernel/application/PostSaveEventItem.h"
#include "kernel/application/kydUnit.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateExportSettings.h"
#include "kernel/illustrate/IllustrateId.h"
#include "kernel/materials/MaterialId.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/reports/ActivityReport.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPoint;
class QPointF;
class QQmlEngine;
class QRect;
class QSettings;
class QUndoCommand;
class QUrl;
class QWidget;

namespace Wm4 {
template <class Real>
class Matrix3;
template <class Real>
class Vector2;
template <class Real>
class Vector3;
template <class Real>
class Vector4;
} // namespace Wm4

namespace ox {
class ConcurrentPool;
class oxCamera;
class oxCameraListener;
class oxMaterialState;
class oxMeasureCache;
class oxSpatial;
class oxTextureState;
} // namespace ox

namespace kyd {

class FeatureManager;
class GizmoManager;
class IllustrateData;
class KydNavigationManager;
class ThumbnailManager;
class kydActionManager;
class kydAppEventListener;
class kydContentHandler;
class kydDMIInstancesListener;
class kydFrameUpdater;
class kydGUIInterface;
class kydMaterialManager;
class kydProject;
class kydSearchEngine;
class kydSearchEngineListener;
class kydStoreInterface;
class oxDMIDocumentIOHandler;
class oxDMManager;
class oxDMRenderer;

// The kernel's application object: the GUI derives its own from it and
// implements the pure operations; kernel code calls back into the GUI
// through it. It keeps the status and its events, the registries of
// listeners, frame updaters, content handlers and search engines, the action
// manager, the selection, display units and per-instance state bits.
// GUI thread only; nothing is locked. Registered objects are never owned:
// each owner unregisters its object before deleting it.
class KYD_KERNEL_API oxDMIApplication : public QObject {
    Q_OBJECT
public:
    // One instance's four state bits.
    enum InstanceState : uint32_t {
        Hidden = 1,
        Ghosted = 2,
        Selected = 4,
        FourthState = 8,
    };

    ~oxDMIApplication() override;

    virtual void clearViewerApp() = 0;
    virtual oxDMManager* getDMManager() const = 0;
    virtual ox::oxMeasureCache* getMeasureCache() const = 0;
    virtual FeatureManager* getFeatureManager() const = 0;
    virtual oxDMRenderer* getDMRenderer() const = 0;
    virtual kydMaterialManager* getMaterialManager() const = 0;
    virtual QWidget* getMainWindow() = 0;
    virtual void setActiveTool(int tool) = 0;
    virtual const QString& getLanguageCode() = 0;
    // The "supportUrl" of the all-users settings file; empty when absent.
    virtual QString getSupportUrl();
    virtual void computePickCoords(int x, int y, Wm4::Vector2<float>& pick, Wm4::Vector2<float>& size) const = 0;
    virtual void computePickCoords(const QRect& rect, int x, int y, Wm4::Vector2<float>& pick,
                                   Wm4::Vector2<float>& size) const = 0;
    virtual const std::vector<IllustrateData*>& getIllustrateDatas() const = 0;
    virtual std::vector<IllustrateData*>& editIllustrateDatas() = 0;
    virtual void setIllustrateDatas(const std::vector<IllustrateData*>& datas) = 0;
    virtual const IllustrateData* getIllustrateData(const IllustrateId& id) const = 0;
    virtual IllustrateData* editIllustrateData(const IllustrateId& id) = 0;
    virtual const IllustrateId& getActiveIllustrateId() const = 0;
    virtual void setActiveIllustrateId(const IllustrateId& id) = 0;
    virtual IllustrateId acquireNextIllustrateId() = 0;
    virtual IllustrateId createIllustrateData(int kind, const IllustrateId& parent) = 0;
    virtual void createIllustrateDataWithGivenId(const IllustrateId& id, int kind, const IllustrateId& parent) = 0;
    virtual IllustrateId cloneIllustrateData(const IllustrateId& id) = 0;
    virtual bool removeIllustrateData(const IllustrateId& id) = 0;
    // Turns the model root and the cut planes; with turnCamera, the saved
    // camera of the active view turns along, then the camera is centred.
    virtual void setRootOrientation(const Wm4::Matrix3<float>& rotation, bool turnCamera);
    virtual QString getDefaultSettingsValue(const QString& key) = 0;
    virtual const ox::oxCameraListener* getCameraListener() const = 0;
    virtual KydNavigationManager* getNavigationManager() const = 0;
    virtual kydGUIInterface* getGUI() const = 0;
    virtual QSettings& getSettings() = 0;
    virtual QSettings& getGlobalSettings() = 0;
    virtual kydProject* editProject() = 0;
    virtual void updateAfterCompleteLoading(bool complete) = 0;
    virtual void setScreenshotImageFolder(const QString& folder) = 0;
    virtual const QString& getScreenshotImageFolder() const = 0;
    // Upper case, each id once.
    virtual void registerApplicationId(const QString& id);
    virtual void setApplicationName(const QString& name) = 0;
    // To every application-event listener of the moment, in registration order.
    virtual void sendAppEvent(kydAppEvent event);
    // Replaces the status and sends event 0 and the transition's own event;
    // an equal status sends nothing.
    virtual void setApplicationStatus(const AppStatus& status);
    virtual void beginCommandMacro(const QString& text);
    virtual void endCommandMacro();
    virtual void pushCommand(QUndoCommand* command);
    virtual bool actionDeleteMaterial(MaterialId id) = 0;
    virtual bool actionApplyMaterial(MaterialId id, const std::vector<oxDMInstanceId>& instances) = 0;
    virtual bool actionApplyMaterialOnSelection(MaterialId id) = 0;
    virtual bool actionApplyMaterialNoUndo(MaterialId id, const std::vector<oxDMInstanceId>& instances) = 0;
    virtual bool actionChangeMaterialNoUndo(MaterialId id, const QString& name, ox::oxMaterialState* material,
                                            ox::oxTextureState* texture, int kind, const QString& oldName,
                                            ox::oxMaterialState* oldMaterial, ox::oxTextureState* oldTexture,
                                            int oldKind) = 0;
    virtual bool actionChangeMaterial(MaterialId id, const QString& name, ox::oxMaterialState* material,
                                      ox::oxTextureState* texture, int kind, const QString& oldName,
                                      ox::oxMaterialState* oldMaterial, ox::oxTextureState* oldTexture,
                                      int oldKind) = 0;
    virtual bool actionDuplicateMaterial(MaterialId id) = 0;
    virtual bool removeComponent(oxDMComponentId id) = 0;
    virtual bool actionRemoveComponent(oxDMComponentId id) = 0;
    virtual bool removeInstance(oxDMInstanceId id) = 0;
    virtual bool actionRemoveInstance(oxDMInstanceId id) = 0;
    virtual void setUpdateEngineEnabled(bool enabled) = 0;
    virtual bool projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point, QPointF& out) const = 0;
    virtual bool projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const = 0;
    virtual void projectFromScreen(const QPointF& point, const Wm4::Vector4<float>& plane,
                                   Wm4::Vector3<float>& out) const = 0;
    virtual void projectFromScreen(const QPoint& point, const Wm4::Vector4<float>& plane,
                                   Wm4::Vector3<float>& out) const = 0;
    virtual void applicationStarted() = 0;
    virtual void applicationFinished() = 0;
    virtual void setBucketManagerActive(bool active, bool visible) = 0;
    virtual bool saveDocument() = 0;
    virtual void loadDocument(const QStringList& files, bool clear) = 0;
    virtual void loadDocument(bool clear) = 0;
    virtual void checkConfirmSave(bool& save, bool& cancelled) = 0;
    virtual QQmlEngine* getDeclarativeEngine() const = 0;
    virtual QString configurationLoaded() = 0;
    virtual void setConfigurationLoaded(const QString& name) = 0;
    virtual void removeDMInstances(const std::vector<oxDMInstanceId>& instances) = 0;
    virtual ThumbnailManager* getThumbnailManager() const = 0;
    // Hands the files to the content handler of their extension; false for
    // no files or no handler.
    virtual bool loadScenes(const QStringList& files, bool clear, const oxDMComponentId& parent);
    virtual bool saveScene(const QString& fileName);
    virtual bool canSave() const;
    virtual void setSaveFormat(const QString& extension);
    virtual bool getNeedRestartApplication() const;
    virtual void setNeedRestartApplication(bool needRestart);
    // Every frame updater installed when the frame starts; one removed
    // meanwhile is not called any more in this frame.
    virtual void onFrameUpdate();
    // False when one of its formats is taken already (the others are mapped).
    virtual bool registerContentHandler(kydContentHandler* handler);
    virtual bool unregisterContentHandler(kydContentHandler* handler);
    virtual void cancelFrameUpdaters();
    virtual void clearCurrentContentHandler();
    virtual std::vector<PostSaveEventItem>& getPostSaveEventVector() = 0;
    virtual void gotoInstances(const std::vector<oxDMInstanceId>& instances, bool animate) = 0;
    virtual void centerCamera() = 0;
    virtual void setDocumentIOHandler(oxDMIDocumentIOHandler* handler);

    // Status and events.
    const AppStatus& getApplicationStatus() const { return mStatus; }
    const AppStatus& getPreviousApplicationStatus() const { return mPreviousStatus; }

    // Registries: false for a duplicate or an absent entry.
    bool registerAppEventListener(kydAppEventListener* listener);
    bool unregisterAppEventListener(kydAppEventListener* listener);
    bool registerInstanceChangeListener(kydDMIInstancesListener* listener);
    bool unregisterInstanceChangeListener(kydDMIInstancesListener* listener);
    bool registerSearchEngineListener(kydSearchEngineListener* listener);
    bool unregisterSearchEngineListener(kydSearchEngineListener* listener);
    bool installFrameUpdater(kydFrameUpdater* updater);
    bool removeFrameUpdater(kydFrameUpdater* updater);
    void notifyInstancesRemoved(const std::vector<oxDMComponentId>& components,
                                const std::vector<oxDMInstanceId>& instances);
    void notifyInstancesRestored(const std::vector<oxDMComponentId>& components,
                                 const std::vector<oxDMInstanceId>& instances);

    // Search engines.
    bool registerSearchEngine(kydSearchEngine* engine);
    bool unregisterSearchEngine(kydSearchEngine* engine);
    bool changeSearchEngine(kydSearchEngine* engine);
    bool changeSearchEngine(const QString& name);
    kydSearchEngine* getCurrentSearchEngine() const { return mCurrentSearchEngine; }
    const std::vector<kydSearchEngine*>& getSearchEngines() const { return mSearchEngines; }
    std::vector<kydSearchEngine*>& editSearchEngines() { return mSearchEngines; }
    void clearSearchEngines();
    bool initSearchEnginesDB();

    // Scene files.
    const QString& getSaveFormat() const { return mSaveFormat; }
    void getModelFileExtensions(std::vector<QString>& out) const;
    bool getLastLoadingClearFlag() const { return mLastLoadingClear; }

    // Owned and embedded objects.
    kydActionManager* getActionManager() { return mActionManager.get(); }
    GizmoManager* getGizmoManager() const { return mGizmoManager.get(); }
    const oxDMSelection& getSelection() const { return mSelection; }
    oxDMSelection& editSelection() { return mSelection; }
    const IllustrateExportSettings& getIllustrateExportSettings() const { return mExportSettings; }
    IllustrateExportSettings& grabIllustrateExportSettings() { return mExportSettings; }
    void setIllustrateExportSettings(const IllustrateExportSettings& settings) { mExportSettings = settings; }
    ActivityReport& editActivityReport() { return mActivityReport; }
    // The platform's application store; null where there is none (Linux).
    virtual kydStoreInterface* getStoreInterface() const { return nullptr; }
    const std::string& getHardwareReport() const { return mHardwareReport; }
    // The process-wide pool of the system library; not owned.
    ox::ConcurrentPool* getThreadPool();
    // The application's own pool; null until createThreadPool.
    ox::ConcurrentPool* getWorkerThreadPool() { return mWorkerPool.get(); }
    const std::vector<QString>& getInstalledApplicationIds() const { return mInstalledIds; }

    // Opens an http or https URL with the desktop's handler; any other
    // scheme is refused with a WARNING record.
    static bool OpenUrl(const QUrl& url);
    // "2.4.4380".
    static QString GetKernelVersion();

    // Display units.
    static QString GetUnitNameFromEnum(Unit unit);
    // Exact, case-sensitive; any other text gives millimetres.
    static Unit GetUnitEnumFromString(const QString& name);
    float ConvertUnits(float value, Unit from, Unit to) const;
    // From the scene unit to the display unit.
    float ConvertUnits(float value);
    float getSceneUnitsFactor() const;
    Unit getSceneUnits() const;
    // Read from the settings once ("units/name", "units/nbDecimals").
    Unit getAppUnits();
    uint32_t getAppUnitsNbDecimals();
    QString getAppUnitsName() const;
    float getAppUnitsFactor() const { return mAppUnitsFactor; }
    // Emits unitsChanged, also with the unit held.
    void updateAppUnits(Unit unit, uint32_t decimals);
    QString getSceneUnitsString(float value, bool withUnit);

    // Per-instance state: 4 bits per instance id, 16 instances per word.
    const std::vector<uint64_t>& getInstanceState() const { return mInstanceStates; }

    // Culling mode 1 (never drawn) or 0.
    static void IgnoreSpatial(ox::oxSpatial* spatial, bool ignore);
    static bool IsSpatialIgnored(const ox::oxSpatial* spatial);

signals:
    void unitsChanged(int oldUnit, int newUnit);
    // The material manager rebuilds the view materials from the new view.
    void activeIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);

protected:
    oxDMIApplication();

    virtual kydContentHandler* getContentHandler(const QString& fileName) const;

    void notifyChangeEngineSearchEngineListeners() const;
    void notifyInitDBSearchEngineListeners() const;

    void createThreadPool();
    // Owned from now on; a manager set before is deleted.
    void setGizmoManager(GizmoManager* manager);
    void setHardwareReport(const std::string& report) { mHardwareReport = report; }
    void setGlobalSettingsPath(const QString& path) { mGlobalSettingsPath = path; }
    const QString& getGlobalSettingsPath() const { return mGlobalSettingsPath; }

    std::vector<uint64_t>& editInstanceState() { return mInstanceStates; }
    void setInstanceState(const std::vector<uint64_t>& words);
    void setAllInstanceState(InstanceState flags);
    void clearAllInstanceState(InstanceState flags);

private:
    friend class oxDMSelection;
    // A view sets and reads the hidden and ghosted bits of the live state words.
    friend class IllustrateData;
    // The GUI's keyboard watcher ghosts every instance while Tab is held and
    // then puts the saved words back.
    friend class KeyPressWatcher;

    static float GetUnitsFactorFromUnit(Unit unit);
    void setAppUnitsFactor(float factor) { mAppUnitsFactor = factor; }
    Unit getAppUnitsFromSettings();
    uint32_t getAppUnitsNbDecimalsFromSettings();
    void markInstanceStatesDirty();

    QMap<QString, kydContentHandler*> mContentHandlers;
    std::vector<kydSearchEngine*> mSearchEngines;
    std::vector<kydSearchEngineListener*> mSearchEngineListeners;
    std::vector<kydFrameUpdater*> mFrameUpdaters;
    std::vector<kydFrameUpdater*> mFrameUpdateList;
    std::vector<QString> mInstalledIds;
    std::vector<kydDMIInstancesListener*> mInstanceListeners;
    std::vector<IllustrateData*> mIllustrateDatas;
    IllustrateExportSettings mExportSettings;
    oxDMSelection mSelection;
    std::vector<uint64_t> mInstanceStates;
    std::string mHardwareReport;
    QString mGlobalSettingsPath;
    QString mSaveFormat;
    kydSearchEngine* mCurrentSearchEngine = nullptr;
    std::unique_ptr<kydActionManager> mActionManager;
    std::unique_ptr<GizmoManager> mGizmoManager;
    std::unique_ptr<ox::ConcurrentPool> mWorkerPool;
    ActivityReport mActivityReport;
    bool mNeedRestart = false;
    float mAppUnitsFactor = 0.0f;
    Unit mAppUnits = UnitMillimeter;
    uint32_t mAppUnitsNbDecimals = 0;
    bool mAppUnitsLoaded = false;
    bool mAppUnitsNbDecimalsLoaded = false;
    std::vector<kydAppEventListener*> mAppEventListeners;
    AppStatus mStatus;
    AppStatus mPreviousStatus;
    bool mLastLoadingClear = true;
    // Set while onFrameUpdate runs: a nested frame update copies into a list
    // of its own instead of the one being walked.
    bool mInFrameUpdate = false;
};

} // namespace kyd
