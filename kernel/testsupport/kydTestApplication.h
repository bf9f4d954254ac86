#pragma once

// The GUI's pure operations as the kernel's tests need them: a model
// manager, a renderer, a main window that records what it is told, per-user
// settings in a temporary INI file, and a list of illustrate views.
// Header-only: the suites that use it link the kernel itself.

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "system/oxSystem.h"
#include "system/oxSystemApi.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTouchDevice>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QUndoCommand>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#if defined(OX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace kyd::test {

namespace detail {

inline std::unique_ptr<QApplication>& testQApplication()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

// Ends the application after the last test, before static destruction. Qt
// makes some of its globals only when first used (the per-thread font cache's
// storage when the first font is loaded): made after the application, they
// would be destroyed before it, and the application's exit routine could no
// longer free what they hold (the main thread's font cache leaked).
class QApplicationEnd : public ::testing::Environment {
public:
    void TearDown() override { testQApplication().reset(); }
};

} // namespace detail

// One widget application per test process, on the offscreen platform, ended
// once the tests have run.
inline void ensureQApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "KydKernel_tests";
    static char* argv[] = {name, nullptr};
    // Qt's list of touch devices must outlive the application, whose exit
    // routine empties it: made first, it is destroyed last.
    (void)QTouchDevice::devices();
    static const bool endRegistered = (::testing::AddGlobalTestEnvironment(new detail::QApplicationEnd), true);
    (void)endRegistered;
#if defined(OX_ADDRESS_SANITIZER)
    // The offscreen platform never frees the screen and cursor it makes at
    // start-up; the leak check at exit would fail every case for Qt's leak.
    __lsan::ScopedDisabler qtStartUp;
#endif
    detail::testQApplication() = std::make_unique<QApplication>(argc, argv);
#if defined(OX_THREAD_SANITIZER)
    // Qt is not built with ThreadSanitizer, so the mutex of the GUI thread's
    // event queue is invisible to it: a post from a worker (a load's queued
    // call or signal) that grows the queue allocates its storage on that
    // worker, and the GUI thread's later compaction of the queue looks like a
    // race with it. The queue gets its room here, on the GUI thread, and
    // keeps it.
    for (int i = 0; i < 256; ++i)
        QCoreApplication::postEvent(detail::testQApplication().get(), new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();
#endif
}

// The main window as the kernel sees it. Records what it is told (toasts,
// progress, the interface lock, the leaf icon and the loading state) and can
// own a graphics view that stands for the 3D view, whose cursor and scene
// the kernel's tools and overlays change.
class TestGUI : public kydGUIInterface {
public:
    struct Toast {
        QString text;
        QString buttonText;
        int duration = 0;
        unsigned int priority = 0;
    };

    void showFatalError(const QString&) override {}
    void setLoadingVisible(bool, bool) override {}
    void addErrorMessage(const QString&, int, const QString&) override {}
    void setProgress(float value) override { progress.push_back(value); }
    void showErrorMessages() override {}
    bool showXRefDialog(std::vector<LoadTask>&, const std::vector<QString>&) override { return true; }
    QStringList getOpenFileNames(const QString&, const QString&, bool, bool) override { return {}; }
    void setLeafIconVisible(bool visible) override { leafIcon.push_back(visible); }
    void setDynamicLoadingState(bool processing) override { dynamicLoading.push_back(processing); }
    void showToastMessage(const QString& text, const QString& buttonText, QObject*, const char*, int duration,
                          unsigned int priority, bool) override
    {
        toastLog.push_back({text, buttonText, duration, priority});
    }
    void setPanelVisible(bool) override {}
    void setOrientationWidgetVisible(bool) override {}
    void setDragAndDropEnabled(bool) override {}
    bool addErrorMessage(const QString&, const QString&) override { return false; }
    bool showErrorMessagesAndClearStatus() override { return false; }
    void setInterfaceLocked(bool locked) override { locks.push_back(locked); }
    void insertWidgetInView(int, QWidget*) override {}
    QWidget* getControlCenter() override { return nullptr; }
    QDialog* getSettingsDialog() override { return nullptr; }
    void addWidgetInView(QWidget*, int) override {}
    void updateWindowTitle(const QString& projectName, bool modified) override
    {
        titles.push_back(projectName);
        titleModified.push_back(modified);
    }
    QWidget* get3DView() override { return view; }
    QGraphicsView* get3DGraphicsView() override { return qobject_cast<QGraphicsView*>(view); }
    QWidget* getPanel() override { return nullptr; }
    QWidget* getSearchBox() override { return nullptr; }

    // A graphics view with a scene, owned by the double, becomes the 3D view.
    QGraphicsView& graphicsView(int width = 200, int height = 160)
    {
        if (!mOwnedView) {
            mOwnedView = std::make_unique<QGraphicsView>();
            mOwnedView->setScene(new QGraphicsScene(mOwnedView.get()));
            mOwnedView->resize(width, height);
        }
        view = mOwnedView.get();
        return *mOwnedView;
    }
    Qt::CursorShape cursorShape() const { return view ? view->cursor().shape() : Qt::ArrowCursor; }
    // The last toast's text, empty when none was shown.
    QString lastToast() const { return toastLog.empty() ? QString() : toastLog.back().text; }

    std::vector<QString> titles;
    std::vector<bool> titleModified;
    std::vector<Toast> toastLog;
    std::vector<float> progress;
    std::vector<bool> locks;
    std::vector<bool> leafIcon;
    std::vector<bool> dynamicLoading;
    // Not owned unless made by graphicsView(); none unless a test sets one.
    QWidget* view = nullptr;

private:
    std::unique_ptr<QGraphicsView> mOwnedView;
};

class TestApplication : public oxDMIApplication {
public:
    TestApplication()
        : mSettings(mSettingsFolder.filePath(QStringLiteral("user.ini")), QSettings::IniFormat),
          mGlobalSettings(mSettingsFolder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat)
    {
        ensureQApplication();
        setGlobalSettingsPath(mSettingsFolder.filePath(QStringLiteral("Settings.ini")));
        editSelection().setApplication(this);
    }
    ~TestApplication() override
    {
        for (IllustrateData* view : mViews)
            delete view;
    }

    // The kernel parts the GUI creates, made on demand.
    oxDMManager& manager()
    {
        if (!mManager)
            mManager = std::make_unique<oxDMManager>(0, false);
        return *mManager;
    }
    // Before the first manager(): a manager of the test's own kind.
    void setManager(std::unique_ptr<oxDMManager> manager) { mManager = std::move(manager); }
    oxDMRenderer& renderer()
    {
        if (!mRenderer)
            mRenderer = std::make_unique<oxDMRenderer>(this);
        return *mRenderer;
    }
    // Owned from now on.
    void setGUIForTest(TestGUI* gui) { mGui.reset(gui); }
    TestGUI& gui()
    {
        if (!mGui)
            mGui = std::make_unique<TestGUI>();
        return *mGui;
    }
    IllustrateData& addActiveView(IllustrateId id)
    {
        mViews.push_back(new IllustrateData(this, id, 0));
        mActiveId = id;
        return *mViews.back();
    }

    using oxDMIApplication::clearAllInstanceState;
    using oxDMIApplication::createThreadPool;
    using oxDMIApplication::editInstanceState;
    using oxDMIApplication::getContentHandler;
    using oxDMIApplication::setAllInstanceState;
    using oxDMIApplication::setGizmoManager;
    using oxDMIApplication::setInstanceState;

    int clearCount = 0;
    int centerCount = 0;
    // Not owned; none unless a test sets one.
    kydMaterialManager* materials = nullptr;
    KydNavigationManager* navigation = nullptr;
    ox::oxMeasureCache* measureCache = nullptr;
    FeatureManager* features = nullptr;
    // Owned, as the GUI's undo stack owns them.
    std::vector<std::unique_ptr<QUndoCommand>> pushedCommands;

    void pushCommand(QUndoCommand* command) override { pushedCommands.emplace_back(command); }

    void clearViewerApp() override { ++clearCount; }
    oxDMManager* getDMManager() const override { return mManager.get(); }
    ox::oxMeasureCache* getMeasureCache() const override { return measureCache; }
    FeatureManager* getFeatureManager() const override { return features; }
    oxDMRenderer* getDMRenderer() const override { return mRenderer.get(); }
    kydMaterialManager* getMaterialManager() const override { return materials; }
    QWidget* getMainWindow() override { return mGui.get(); }
    void setActiveTool(int) override {}
    const QString& getLanguageCode() override { return mLanguage; }
    void computePickCoords(int, int, Wm4::Vector2<float>&, Wm4::Vector2<float>&) const override {}
    void computePickCoords(const QRect&, int, int, Wm4::Vector2<float>&, Wm4::Vector2<float>&) const override {}
    const std::vector<IllustrateData*>& getIllustrateDatas() const override { return mViews; }
    std::vector<IllustrateData*>& editIllustrateDatas() override { return mViews; }
    void setIllustrateDatas(const std::vector<IllustrateData*>& views) override { mViews = views; }
    const IllustrateData* getIllustrateData(const IllustrateId& id) const override { return find(id); }
    IllustrateData* editIllustrateData(const IllustrateId& id) override { return find(id); }
    const IllustrateId& getActiveIllustrateId() const override { return mActiveId; }
    void setActiveIllustrateId(const IllustrateId& id) override { mActiveId = id; }
    IllustrateId acquireNextIllustrateId() override { return ++mLastId; }
    IllustrateId createIllustrateData(int, const IllustrateId&) override { return 0; }
    void createIllustrateDataWithGivenId(const IllustrateId&, int, const IllustrateId&) override {}
    IllustrateId cloneIllustrateData(const IllustrateId&) override { return 0; }
    bool removeIllustrateData(const IllustrateId&) override { return false; }
    QString getDefaultSettingsValue(const QString&) override { return QString(); }
    const ox::oxCameraListener* getCameraListener() const override { return nullptr; }
    KydNavigationManager* getNavigationManager() const override { return navigation; }
    kydGUIInterface* getGUI() const override { return mGui.get(); }
    QSettings& getSettings() override { return mSettings; }
    QSettings& getGlobalSettings() override { return mGlobalSettings; }
    kydProject* editProject() override { return &mProject; }
    void updateAfterCompleteLoading(bool) override
    {
        setApplicationStatus(AppStatus());
        sendAppEvent(kydAppEventLoadTakenOver);
    }
    void setScreenshotImageFolder(const QString& folder) override { mScreenshotFolder = folder; }
    const QString& getScreenshotImageFolder() const override { return mScreenshotFolder; }
    void setApplicationName(const QString&) override {}
    bool actionDeleteMaterial(MaterialId) override { return false; }
    bool actionApplyMaterial(MaterialId, const std::vector<oxDMInstanceId>&) override { return false; }
    bool actionApplyMaterialOnSelection(MaterialId) override { return false; }
    bool actionApplyMaterialNoUndo(MaterialId, const std::vector<oxDMInstanceId>&) override { return false; }
    bool actionChangeMaterialNoUndo(MaterialId, const QString&, ox::oxMaterialState*, ox::oxTextureState*, int,
                                    const QString&, ox::oxMaterialState*, ox::oxTextureState*, int) override
    {
        return false;
    }
    bool actionChangeMaterial(MaterialId, const QString&, ox::oxMaterialState*, ox::oxTextureState*, int,
                              const QString&, ox::oxMaterialState*, ox::oxTextureState*, int) override
    {
        return false;
    }
    bool actionDuplicateMaterial(MaterialId) override { return false; }
    bool removeComponent(oxDMComponentId) override { return false; }
    bool actionRemoveComponent(oxDMComponentId) override { return false; }
    bool removeInstance(oxDMInstanceId) override { return false; }
    bool actionRemoveInstance(oxDMInstanceId) override { return false; }
    void setUpdateEngineEnabled(bool) override {}
    bool projectToScreen(const ox::oxCamera*, const Wm4::Vector3<float>&, QPointF&) const override { return false; }
    bool projectToScreen(const Wm4::Vector3<float>&, QPointF&) const override { return false; }
    void projectFromScreen(const QPointF&, const Wm4::Vector4<float>&, Wm4::Vector3<float>&) const override {}
    void projectFromScreen(const QPoint&, const Wm4::Vector4<float>&, Wm4::Vector3<float>&) const override {}
    void applicationStarted() override {}
    void applicationFinished() override {}
    void setBucketManagerActive(bool, bool) override {}
    bool saveDocument() override { return false; }
    void loadDocument(const QStringList&, bool) override {}
    void loadDocument(bool) override {}
    void checkConfirmSave(bool& save, bool& cancelled) override { save = cancelled = false; }
    QQmlEngine* getDeclarativeEngine() const override { return nullptr; }
    QString configurationLoaded() override { return QString(); }
    void setConfigurationLoaded(const QString&) override {}
    void removeDMInstances(const std::vector<oxDMInstanceId>&) override {}
    ThumbnailManager* getThumbnailManager() const override { return nullptr; }
    std::vector<PostSaveEventItem>& getPostSaveEventVector() override { return mPostSave; }
    void gotoInstances(const std::vector<oxDMInstanceId>&, bool) override {}
    void centerCamera() override { ++centerCount; }

private:
    IllustrateData* find(IllustrateId id) const
    {
        for (IllustrateData* view : mViews)
            if (view->getId() == id)
                return view;
        return nullptr;
    }

    QTemporaryDir mSettingsFolder;
    QSettings mSettings;
    QSettings mGlobalSettings;
    std::unique_ptr<oxDMManager> mManager;
    std::unique_ptr<oxDMRenderer> mRenderer;
    std::unique_ptr<TestGUI> mGui;
    std::vector<IllustrateData*> mViews;
    std::vector<PostSaveEventItem> mPostSave;
    kydProject mProject{this};
    QString mLanguage = QStringLiteral("en");
    QString mScreenshotFolder;
    IllustrateId mActiveId = 0;
    IllustrateId mLastId = 0;
};

} // namespace kyd::test
