#include "viewer/shell/PluginManager.h"
#include "viewer/shell/detail/kydShellLog.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/loading/kydFBXLoader.h"
#include "kernel/loading/kydNewVrmlLoader.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/tools/FeatureManager.h"
#include "kernel/tools/GizmoManager.h"
#include "measure/cache/oxMeasureCache.h"
#include "viewer/search/kydDMSearchEngine.h"
#include "viewer/shell/KydSplashScreen.h"
#include "viewer/widgets/KeyPressWatcher.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <cstdio>
#include <cstdlib>

namespace kyd {

namespace {

template <class Loader>
void removeLoader(std::unique_ptr<Loader>& loader)
{
    if (!loader)
        return;
    if (ox::oxIoManager::msInstance)
        ox::oxIoManager::edit().editMeshManager().unregisterDriver(loader.get());
    loader.reset();
}

} // namespace

// A load may wait for the GUI thread (a question, a queued call), so queued
// events keep running while we wait; user input does not, the windows are
// going. A load that never ends would hang the exit for good: past the limit
// the process ends at once, without running destructors, since the load
// thread still uses the model manager, the drivers and the libraries.
void PluginManager::waitForAsyncLoad()
{
    if (!mDMManager)
        return;
    QElapsedTimer waited;
    waited.start();
    while (!mDMManager->isAsyncLoadFinished()) {
        if (waited.elapsed() > mLoadWaitLimitMs) {
            ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
                << "The model load did not end within " << std::to_string(mLoadWaitLimitMs).c_str()
                << " ms of the exit; ending the process";
            // What the closing window wrote (its panel, its size) is kept.
            if (mSettings)
                mSettings->sync();
            std::fflush(nullptr);
            std::_Exit(kLoadHangExitCode);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(50);
    }
}

void PluginManager::applicationFinished()
{
    if (mDMManager)
        disconnect(&mDMManager->getAttributesDictionary(), &AttributesDictionary::attributeDictionaryChanged, this,
                   &PluginManager::onAttributeDictionaryChanged);
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "application Finished called"));
    editSelection().clearSelection();
    clearIllustrateData();
    if (mMeasureCache)
        mMeasureCache->cancelAllComputations();
    if (mFeatureManager)
        mFeatureManager->clearAll();
    cancelFrameUpdaters();
    waitForAsyncLoad();
    // Only now: a running load may be reading through either loader.
    removeLoader(mVrmlLoader);
    removeLoader(mFBXLoader);
    mSplash.reset();
    clearSearchEngines();
    if (mSearchEngine) {
        (void)unregisterSearchEngine(mSearchEngine.get());
        mSearchEngine.reset();
    }

    mMaterialManager.reset();
    if (mDMManager)
        mDMManager->clearDMManager();
    if (mDMRenderer) {
        mDMRenderer->clearController();
        mDMRenderer->finalizeRenderer();
    }
    if (mThumbnailManager)
        mThumbnailManager->cancelAllThumbnailRequest();
    finalizePluginManager();
    // Only after the usage report is complete: it may still read the window.
    destroyGui();
    // The engine goes with the renderer, after these two.
    if (ox::oxEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr) {
        if (mThumbnailManager)
            engine->removeController(mThumbnailManager.get());
        if (mMeasureCache)
            engine->removeController(mMeasureCache.get());
    }
    mSettings.reset();
    mThumbnailManager.reset();
    setGizmoManager(nullptr);
    mFeatureManager.reset();
    mMeasureCache.reset();
    mDMManager.reset();
    mDMRenderer.reset();
    mKeyPressWatcher.reset();
    KydSettingsRegistry::ClearSettings();
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End application Finished called"));
    terminateLibraries();
}

} // namespace kyd
