#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/oxDMIApplication.h"

#include "system/oxTimer.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Quaternion.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QProcess;
class QSettings;
class QTranslator;
class QUndoStack;

namespace ox {
class oxMeasureCache;
} // namespace ox

namespace kyd {

class MainWidget;
class ViewerApp;
class KeyPressWatcher;
class kydCADLoaderPlugin;
class kydDMSearchEngine;
class kydFBXLoader;
class kydMaterialManager;
class kydNewVrmlLoader;
class kydProject;
class KydSplashScreen;

// The viewer's application object: it starts and stops the libraries, opens
// the two settings files, loads translation, fonts and style sheet, creates
// and owns the kernel's managers, and hands them to the kernel through the
// application interface. GUI thread only.
//
// A start runs initLibraries, loadLanguage, initSettings, createModel; the end
// runs applicationFinished once, whatever step failed before (every step of
// it tolerates objects that were never made).
class KYD_VIEWER_API PluginManager : public oxDMIApplication {
    Q_OBJECT
public:
    // The viewer's own id in "Plugins/InstalledPlugins".
    static const char* const kApplicationId;
    // How long applicationFinished waits for a running load before it gives
    // up on the process. The load was cancelled: a reader that asks whether
    // to go on ends well within it, and one that does not may never end.
    static constexpr int kDefaultLoadWaitLimitMs = 3000;
    // The exit code of a process whose load (or exit) never ended.
    static constexpr int kLoadHangExitCode = 3;

    PluginManager();
    ~PluginManager() override;

    // Libraries, in their fixed order. terminateLibraries stops each started
    // library once; a second call does nothing.
    void initLibraries();
    void terminateLibraries();
    bool areLibrariesTerminated() const { return mLibrariesTerminated; }
    // Each library row in start order with how often this object has started
    // it and not stopped it yet.
    std::vector<std::pair<std::string, int>> getLibraryStartCounts() const;
    // The web client's row of the fixed order, started at its first use
    // rather than with the others; once per initLibraries.
    void startHttpLibrary();

    // Fonts, sheet and translation, before any window. loadFonts uses
    // nothing but the font database, whose functions lock it, and may run on
    // a thread of its own.
    void loadFonts();
    void setStylesheet();
    // Reads "language" from the per-user file and installs the translation
    // of that code, else the English one, else none.
    void loadLanguage(QTranslator& translator);
    // Opens and checks the per-user settings, then opens the all-users ones.
    // False, with the reason in error, when a value is refused: the refused
    // keys then take their default and the previous file is kept beside as
    // "Settings.ini.bak"; every other value stays.
    [[nodiscard]] bool initSettings(QString& error);
    // The text after the last slash (a backslash counts as one) up to its
    // last ".", the whole rest when it has none.
    static QString getApplicationName(const QString& path);

    // The kernel's managers and the loaders in place of the libraries' VRML
    // and FBX drivers. False when a folder cannot be made; what was created
    // stays and goes in applicationFinished.
    [[nodiscard]] bool createModel(const std::string& programFolder);
    // The kernel renderer's engine, from the "engine" setting, and the gizmo
    // manager on it. False when the engine cannot be built.
    [[nodiscard]] bool initializeRenderer();
    // Registers the model's search engine and makes it the current one.
    void setupSearchEngine();
    void initializePluginManager();
    void applicationStarted() override;
    void applicationFinished() override;

    // Where translations and the drivers' "resources/" are looked for; the
    // program's data folder unless replaced (with a trailing "/").
    const QString& getDataFolder() const { return mDataFolder; }
    void setDataFolder(const QString& folder) { mDataFolder = folder; }
    const QString& getSettingsPath() const { return mSettingsPath; }
    void setLoadWaitLimitMs(int limit) { mLoadWaitLimitMs = limit; }

    QSettings& getSettings() override;
    QSettings& getGlobalSettings() override;
    kydMaterialManager* getMaterialManager() const override;
    oxDMManager* getDMManager() const override;
    ox::oxMeasureCache* getMeasureCache() const override;
    FeatureManager* getFeatureManager() const override;
    oxDMRenderer* getDMRenderer() const override;
    ThumbnailManager* getThumbnailManager() const override;
    kydNewVrmlLoader* getVrmlLoader() const { return mVrmlLoader.get(); }
    kydFBXLoader* getFBXLoader() const { return mFBXLoader.get(); }
    kydCADLoaderPlugin* getCADLoaderPlugin() const { return mCADLoaderPlugin.get(); }
    KeyPressWatcher* getKeyPressWatcher() const { return mKeyPressWatcher.get(); }
    kydDMSearchEngine* getSearchEngine() const { return mSearchEngine.get(); }
    kydProject* editProject() override { return mProject.get(); }
    const QString& getLanguageCode() override { return mLanguageCode; }
    QString getDefaultSettingsValue(const QString& key) override;
    void setApplicationName(const QString& name) override;
    void setScreenshotImageFolder(const QString& folder) override;
    const QString& getScreenshotImageFolder() const override { return mScreenshotFolder; }

    // The splash shows from the kernel objects until the command line is
    // handled, for kSplashMinimumMs at least; finishSplashcreen waits out the
    // rest and closes it, and returns at once when that time has passed. Its
    // waits run the event loop: the main window, shown by then, draws its
    // first frames while the splash is still up, not at the next poll.
    static constexpr int kSplashMinimumMs = 2000;
    static constexpr int kSplashPollMs = 100;
    void showSplashcreen();
    void finishSplashcreen();
    // What remains of the splash's minimum time, in milliseconds; 0 once it
    // has passed or when no splash was shown.
    int getSplashTimeLeftMs() const;
    bool isSplashScreenRunning() const { return mSplash != nullptr; }
    KydSplashScreen* getSplashScreen() const { return mSplash.get(); }
    // Replaces the splash's clock (milliseconds) and its sleep, for a start
    // whose timing is to be checked without waiting for it.
    void setSplashClock(std::function<qint64()> now, std::function<void(int)> sleep);

    // Reports. Each leaves the machine only with the user's recorded consent
    // (IsReportingAllowed) and a complete upload deployment in the all-users
    // settings; the home folder is written as "~" in it. Blocking.
    void sendCrashReport();
    bool uploadReport(const std::string& json, const std::string& kind);
    // The end of the run's usage report: durations, time, session, upload.
    // Also finalises the CAD loader plug-in. Once per application object.
    void finalizePluginManager();
    // The hardware report's device listing loads and starts every Vulkan and
    // OpenCL driver there is: the engine's start writes the rest of the
    // report, and the listing follows once the first frame is up and the
    // viewer has been idle for two seconds (listDevicesWhenIdle, from the
    // document controller's first frame), then writes the report's text, its
    // log record and the usage report's "hwinfo". finalizePluginManager
    // completes it at the latest.
    // The listing runs in a process of its own (the program
    // "3dtrelk-devices" beside the viewer's), so that the drivers it starts
    // leave no memory behind; without that program it runs here.
    static constexpr int kDeviceListingRetryMs = 250;
    static constexpr int kDeviceListingWaitMs = 10000;
    void listDevicesWhenIdle();
    // A load's first frames compile programs and upload the model, and what
    // they free stays with the allocator: once the viewer has been idle for
    // two seconds after a load's take-over, it goes back to the system.
    void trimMemoryWhenIdle();
    void completeHardwareReport();
    bool isHardwareReportComplete() const { return mHardwareReportComplete; }
    QString getDeviceListingProgram() const;
    void setDeviceListingProgram(const QString& program) { mDeviceListingProgram = program; }

    // Main window, 3D view and engine. createGui needs the document
    // controller; each returns false when its step cannot be done.
    [[nodiscard]] bool createGui();
    [[nodiscard]] bool initialize3DView();
    // Starts the engine and checks the graphics card for the OpenGL engine:
    // false when it is too weak.
    [[nodiscard]] bool initialize3dEngine();
    void initializeGui();
    void showMainWidget();
    void hideMainWidget();
    // Deletes the main window and with it the 3D window and its navigation;
    // before the kernel objects go.
    void destroyGui();
    // OpenGL 2.1 with shading language 1.3 at least (minor numbers as the
    // configuration parses them: "1.20" is 1 and 20).
    static bool MeetsOpenGLRequirement(int glMajor, int glMinor, int shadingMajor, int shadingMinor);
    // The renderer's budgets: settings "Resources/MaxCPUMemory3D" and
    // "Resources/MaxGPUMemory" in megabytes, else a share of the memory.
    uint64_t getCPUMemoryBudget();
    uint64_t getGPUMemoryBudget();
    // Version numbers that replace the driver's in the OpenGL check, for a
    // machine whose driver cannot be made to report an old version.
    struct GLVersion {
        int glMajor = 0;
        int glMinor = 0;
        int shadingMajor = 0;
        int shadingMinor = 0;
    };
    void setGLVersionOverride(const std::optional<GLVersion>& version) { mGLVersionOverride = version; }
    MainWidget* getMainWidget() const { return mMainWidget.get(); }
    ViewerApp* getViewerApp() const { return mViewerApp; }
    void setViewerApp(ViewerApp* controller) { mViewerApp = controller; }

    QWidget* getMainWindow() override;
    kydGUIInterface* getGUI() const override;
    // 0 to 6 switch the illustrate tool bar; other values are ignored.
    void setActiveTool(int tool) override;
    void computePickCoords(int x, int y, Wm4::Vector2<float>& pick, Wm4::Vector2<float>& extent) const override;
    void computePickCoords(const QRect& rect, int x, int y, Wm4::Vector2<float>& pick,
                           Wm4::Vector2<float>& extent) const override;
    const ox::oxCameraListener* getCameraListener() const override { return nullptr; }
    KydNavigationManager* getNavigationManager() const override;

    // Illustrate views: an ordered list the application owns, ids handed out
    // from the last one given. Changing the active view turns the model to
    // the view's orientation and animates the reference frame towards its own.
    const std::vector<IllustrateData*>& getIllustrateDatas() const override { return mIllustrateDatas; }
    std::vector<IllustrateData*>& editIllustrateDatas() override { return mIllustrateDatas; }
    // The views formerly listed are not deleted.
    void setIllustrateDatas(const std::vector<IllustrateData*>& datas) override;
    const IllustrateData* getIllustrateData(const IllustrateId& id) const override;
    IllustrateData* editIllustrateData(const IllustrateId& id) override;
    const IllustrateId& getActiveIllustrateId() const override { return mActiveIllustrateId; }
    void setActiveIllustrateId(const IllustrateId& id) override;
    IllustrateId acquireNextIllustrateId() override { return ++mLastIllustrateId; }
    // index: below 0 or past the end appends.
    IllustrateId createIllustrateData(int index, const IllustrateId& parent) override;
    void createIllustrateDataWithGivenId(const IllustrateId& id, int index, const IllustrateId& parent) override;
    // Null for an unknown source.
    IllustrateId cloneIllustrateData(const IllustrateId& source) override;
    // The active id is kept, also when it named the removed view.
    bool removeIllustrateData(const IllustrateId& id) override;
    void setIllustrateDataOrder(const IllustrateId& id, int index);
    // -1 for an unknown id.
    int getIllustrateDataOrder(const IllustrateId& id) const;
    void clearIllustrateData();
    bool isReferenceFrameAnimating() const { return mReferenceAxeTimer.isActive(); }

    // Load completion and reset empty the undo stack: the document
    // controller's, else one set here (not owned) for a viewer without it.
    void setUndoStack(QUndoStack* stack) { mUndoStack = stack; }
    QUndoStack* getUndoStack() const;
    void updateAfterCompleteLoading(bool projectLoaded) override;
    void clearViewerApp() override;

    // Materials, each edit one labelled undo step; removals.
    bool actionDeleteMaterial(MaterialId material) override;
    bool actionApplyMaterial(MaterialId material, const std::vector<oxDMInstanceId>& instances) override;
    bool actionApplyMaterialOnSelection(MaterialId material) override;
    bool actionApplyMaterialNoUndo(MaterialId material, const std::vector<oxDMInstanceId>& instances) override;
    bool actionChangeMaterialNoUndo(MaterialId id, const QString& oldName, ox::oxMaterialState* oldMaterial,
                                    ox::oxTextureState* oldTexture, int oldType, const QString& newName,
                                    ox::oxMaterialState* newMaterial, ox::oxTextureState* newTexture,
                                    int newType) override;
    bool actionChangeMaterial(MaterialId id, const QString& oldName, ox::oxMaterialState* oldMaterial,
                              ox::oxTextureState* oldTexture, int oldType, const QString& newName,
                              ox::oxMaterialState* newMaterial, ox::oxTextureState* newTexture,
                              int newType) override;
    bool actionDuplicateMaterial(MaterialId source) override;
    bool removeComponent(oxDMComponentId component) override;
    bool actionRemoveComponent(oxDMComponentId component) override;
    bool removeInstance(oxDMInstanceId) override { return false; }
    bool actionRemoveInstance(oxDMInstanceId instance) override;
    void setUpdateEngineEnabled(bool enabled) override;
    bool projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point, QPointF& out) const override;
    bool projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const override;
    void projectFromScreen(const QPointF& point, const Wm4::Vector4<float>& plane,
                           Wm4::Vector3<float>& out) const override;
    void projectFromScreen(const QPoint& point, const Wm4::Vector4<float>& plane,
                           Wm4::Vector3<float>& out) const override;
    void setBucketManagerActive(bool, bool) override {}
    bool saveDocument() override;
    void loadDocument(const QStringList& files, bool newProject) override;
    void loadDocument(bool newProject) override;
    void checkConfirmSave(bool& save, bool& cancelled) override;
    QQmlEngine* getDeclarativeEngine() const override { return nullptr; }
    QString configurationLoaded() override;
    void setConfigurationLoaded(const QString& text) override;
    void removeDMInstances(const std::vector<oxDMInstanceId>& ids) override;
    std::vector<PostSaveEventItem>& getPostSaveEventVector() override { return mPostSaveEvents; }
    void gotoInstances(const std::vector<oxDMInstanceId>& ids, bool showInTree) override;
    void centerCamera() override;
    void beginCommandMacro(const QString& text) override;
    void endCommandMacro() override;
    void pushCommand(QUndoCommand* command) override;
    void setDocumentIOHandler(oxDMIDocumentIOHandler* handler) override;

signals:
    void screenshotFolderChanged(QString folder);
    void illustrateCreated(const IllustrateId& id);
    void illustrateRemoved(const IllustrateId& id);
    void illustrateOrderChanged(const IllustrateId& id, int index);
    void illustratesChanged();

public slots:
    void onUpdateReferenceAxeTimeOut();
    void onReferenceFrameChanged(const Wm4::Matrix3<float>& frame);
    void onRootOrientationChanged(const Wm4::Matrix3<float>& orientation);
    void onAttributeDictionaryChanged();

private:
    [[nodiscard]] bool initSettingsImpl(QString& error);
    void openUserSettings();
    void resetRefusedSettings();
    void waitForAsyncLoad();
    // Hardware report and the start values of the usage report.
    void writeEngineStartValues();
    void onDeviceListingTimeOut();
    void onTrimTimeOut();
    // One more look, a quarter second after the last, at whether the viewer
    // is idle: true once it has been for two seconds in a row, the frames of
    // a start or a load then drawn; any load starts the count over.
    bool idleForTwoSeconds(int& idleChecks) const;
    // The listing process's sections, once it has ended; false (and nothing
    // taken) when it failed or there was none.
    bool takeListedDevices(ox::oxVariantMapImpl& hardware);
    void insertInIllustrateData(int index, IllustrateData* view);
    void connectActiveView(IllustrateData* view, bool connect);
    // One labelled step holding command; the stack runs its redo.
    void pushLabelledCommand(const QString& label, QUndoCommand* command);

    std::unique_ptr<kydProject> mProject;
    QTimer mReferenceAxeTimer;
    oxHighResTimer mRunTimer;
    oxHighResTimer mSessionTimer;
    std::unique_ptr<kydCADLoaderPlugin> mCADLoaderPlugin;

    QString mDataFolder;
    QString mApplicationDataFolder;
    QString mSettingsPath;
    // The per-user file as the start found it (none when there was none), for
    // the backup of a start that replaces any of it.
    std::optional<QByteArray> mSettingsAsFound;
    QString mLanguageCode;
    QString mScreenshotFolder;
    std::unique_ptr<QSettings> mSettings;
    std::unique_ptr<QSettings> mGlobalSettings;

    std::unique_ptr<oxDMManager> mDMManager;
    std::unique_ptr<ox::oxMeasureCache> mMeasureCache;
    std::unique_ptr<oxDMRenderer> mDMRenderer;
    std::unique_ptr<kydMaterialManager> mMaterialManager;
    std::unique_ptr<kydNewVrmlLoader> mVrmlLoader;
    std::unique_ptr<kydFBXLoader> mFBXLoader;
    std::unique_ptr<FeatureManager> mFeatureManager;
    std::unique_ptr<kydDMSearchEngine> mSearchEngine;
    std::unique_ptr<ThumbnailManager> mThumbnailManager;
    std::unique_ptr<KeyPressWatcher> mKeyPressWatcher;

    std::vector<int> mLibraryStartCounts;
    std::vector<bool> mFirstUseLibrariesTried;
    bool mLibrariesTerminated = false;
    int mLoadWaitLimitMs = kDefaultLoadWaitLimitMs;

    // Defined where the main window is complete, so that this header needs
    // none of it.
    struct MainWidgetDeleter {
        void operator()(MainWidget* widget) const;
    };
    std::unique_ptr<MainWidget, MainWidgetDeleter> mMainWidget;
    ViewerApp* mViewerApp = nullptr;
    std::optional<GLVersion> mGLVersionOverride;

    std::vector<IllustrateData*> mIllustrateDatas;
    std::vector<PostSaveEventItem> mPostSaveEvents;
    IllustrateId mActiveIllustrateId = 0;
    IllustrateId mLastIllustrateId = 0;
    // The reference-frame animation: t runs from 0 to 1 in tenths.
    Wm4::Matrix3<float> mTargetFrame;
    Wm4::Quaternion<float> mStartRotation;
    Wm4::Quaternion<float> mEndRotation;
    float mFrameAnimationT = 0.0f;
    QUndoStack* mUndoStack = nullptr;

    struct SplashDeleter {
        void operator()(KydSplashScreen* splash) const;
    };
    std::unique_ptr<KydSplashScreen, SplashDeleter> mSplash;
    qint64 mSplashShownAt = 0;
    std::function<qint64()> mSplashNow;
    std::function<void(int)> mSplashSleep;
    bool mPluginManagerFinalized = false;
    // The report without its devices, from the engine's start until the
    // listing completes it.
    std::optional<ox::oxVariantMapImpl> mPartialHardwareReport;
    bool mHardwareReportComplete = false;
    QTimer mDeviceListingTimer;
    int mDeviceListingIdleChecks = 0;
    QTimer mTrimTimer;
    int mTrimIdleChecks = 0;
    QString mDeviceListingProgram;
    std::unique_ptr<QProcess> mDeviceListing;
};

} // namespace kyd
