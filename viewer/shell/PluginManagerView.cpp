/*
 * Builds the main window, brings up the rendering engine behind it and passes picking, projection
 * and camera requests on to the 3D window. createGui has to run before initialize3DView, which
 * fails without a widget, while both engine steps take their engine from mDMRenderer and fail
 * without it. The shared state is mMainWidget: it is empty until createGui and again after
 * destroyGui, so the forwarding methods test it, and mostly its 3D window too, on each call. The
 * frame timer itself belongs to ViewerApp and is reached through mViewerApp, which may be null.
 */
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/detail/kydShellLog.h"

#include "viewer/mainwindow/MainWidget.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/mainwindow/Q3DWnd.h"
#include "viewer/shell/ViewerApp.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "rendering/device/oxGLConfiguration.h"
#include "rendering/device/oxGLRenderer.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

namespace kyd {

namespace {

// What the budgets fall back on when the settings hold nothing usable: the
// registered defaults, and if even those are missing a size that a desktop
// holds (llvmpipe's "GPU" memory is system memory too).
constexpr uint64_t kFallbackBudgetBytes = 1073741824ULL;

// Tries the stored value, then the registered default, then the constant. Missing, non-numeric and
// zero values all count as unusable: a stored "0" with a default of "2000" gives 2000.
uint64_t budgetFrom(PluginManager& app, const QString& key)
{
    bool ok = false;
    uint64_t bytes = app.getSettings().value(key).toULongLong(&ok);
    if (ok && bytes > 0)
        return bytes;
    bytes = app.getDefaultSettingsValue(key).toULongLong(&ok);
    return ok && bytes > 0 ? bytes : kFallbackBudgetBytes;
}

// Pending events are delivered inside this call, so queued slots can run in the middle of a start
// step. The steps call it before they read their pointers or replace the widget.
void pumpWhileSplash()
{
    QCoreApplication::processEvents();
}

} // namespace

void PluginManager::MainWidgetDeleter::operator()(MainWidget* widget) const
{
    delete widget;
}

bool PluginManager::MeetsOpenGLRequirement(int glMajor, int glMinor, int shadingMajor, int shadingMinor)
{
    const auto atLeast = [](int major, int minor, int wantMajor, int wantMinor) {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    };
    return atLeast(glMajor, glMinor, 2, 1) && atLeast(shadingMajor, shadingMinor, 1, 3);
}

uint64_t PluginManager::getCPUMemoryBudget()
{
    return budgetFrom(*this, QStringLiteral("Resources/MaxCPUMemory3D"));
}

uint64_t PluginManager::getGPUMemoryBudget()
{
    return budgetFrom(*this, QStringLiteral("Resources/MaxGPUMemory"));
}

bool PluginManager::createGui()
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Start createGui"));
    pumpWhileSplash();
    // The new widget is fully constructed before reset deletes an earlier one, so on a repeated
    // call both exist for a moment.
    mMainWidget.reset(new MainWidget(mViewerApp, this));
    mMainWidget->hide();
    mMainWidget->setupGui();
    mMainWidget->updateWindowTitle(QString(), false);
    // Lets the widget change the interval of the frame timer; destroyGui cuts this connection
    // again.
    if (mViewerApp)
        connect(mMainWidget.get(), &MainWidget::frameIntervalRequested, mViewerApp, &ViewerApp::setEngineInterval);
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End createGui"));
    return true;
}

bool PluginManager::initialize3DView()
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Start initialize3DView"));
    pumpWhileSplash();
    ox::oxEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
    // An early return leaves a "Start" entry in the log without its "End", which shows the step
    // that failed.
    if (!engine || !mMainWidget || !mMainWidget->get3DWnd())
        return false;
    mMainWidget->get3DWnd()->setEngine(engine);
    mMainWidget->get3DWnd()->initialize();
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End initialize3DView"));
    return true;
}

// Engine types other than DeferredEngine skip the version check and count as capable. Materials
// and memory budgets are set up only after the check has passed.
bool PluginManager::initialize3dEngine()
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Start initialize3dEngine"));
    pumpWhileSplash();
    ox::oxEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
    if (!engine)
        return false;
    engine->initializeEngine();
    // Before the check, so that a card too weak for the OpenGL engine is
    // reported with what it is.
    writeEngineStartValues();
    bool ok = true;
    if (mDMRenderer->getEngineType() == oxDMRenderer::DeferredEngine) {
        auto* gl = dynamic_cast<ox::oxGLRenderer*>(ox::oxRendererInterface::GetHardwareRenderer());
        // Stays false when the hardware renderer is null or not an oxGLRenderer, because the cast
        // then yields null and there is no version to compare.
        ok = false;
        if (gl) {
            int32_t glMajor = 0, glMinor = 0, shadingMajor = 0, shadingMinor = 0;
            gl->getGLConfiguration().getGLVersion(glMajor, glMinor);
            gl->getGLConfiguration().getShadingVersion(shadingMajor, shadingMinor);
            // The override replaces all four numbers at once, so the check never mixes them with
            // those the driver reported.
            if (mGLVersionOverride) {
                glMajor = mGLVersionOverride->glMajor;
                glMinor = mGLVersionOverride->glMinor;
                shadingMajor = mGLVersionOverride->shadingMajor;
                shadingMinor = mGLVersionOverride->shadingMinor;
            }
            ok = MeetsOpenGLRequirement(glMajor, glMinor, shadingMajor, shadingMinor);
        }
        engine->setEnabled(ok);
    }
    if (!ok) {
        ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
            << "OpenGL capabilities too low, could not start, retry with the software renderer";
        return false;
    }
    if (mMaterialManager)
        mMaterialManager->initializeOnEngine(getThumbnailManager(), mDMRenderer.get());
    // Bounded by the settings: an unbounded budget lets one model take all
    // the memory there is.
    mDMRenderer->setupResourceController(getCPUMemoryBudget(), getGPUMemoryBudget());
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End initialize3dEngine"));
    return true;
}

void PluginManager::initializeGui()
{
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "Begin initializeGui"));
    if (mMainWidget)
        mMainWidget->initializeMenus();
    detail::logShellStep(QT_TRANSLATE_NOOP("Logs", "End initializeGui"));
}

void PluginManager::showMainWidget()
{
    if (!mMainWidget)
        return;
    disableContextMenus(mMainWidget.get());
    mMainWidget->show();
    // Shown but disabled: ViewerApp enables the window once the splash is finished, and until then
    // keeps its reports of unloaded files back by testing this state.
    mMainWidget->setEnabled(false);
}

void PluginManager::hideMainWidget()
{
    if (mMainWidget)
        mMainWidget->hide();
}

void PluginManager::destroyGui()
{
    // Cut before the widget is deleted, so that nothing it emits while being destroyed reaches the
    // viewer app.
    if (mViewerApp && mMainWidget)
        disconnect(mMainWidget.get(), nullptr, mViewerApp, nullptr);
    mMainWidget.reset();
}

QWidget* PluginManager::getMainWindow()
{
    return mMainWidget.get();
}

kydGUIInterface* PluginManager::getGUI() const
{
    return mMainWidget.get();
}

KydNavigationManager* PluginManager::getNavigationManager() const
{
    return mMainWidget && mMainWidget->get3DWnd() ? mMainWidget->get3DWnd()->getNavigationManager() : nullptr;
}

// Without a 3D window the extent comes back as zero but pick keeps the caller's value. The
// overload taking a rectangle then leaves both untouched.
void PluginManager::computePickCoords(int x, int y, Wm4::Vector2<float>& pick, Wm4::Vector2<float>& extent) const
{
    extent = Wm4::Vector2<float>(0.0f, 0.0f);
    // One formula for every pick, the 3D window's.
    if (mMainWidget && mMainWidget->get3DWnd())
        mMainWidget->get3DWnd()->computePickCoords(x, y, pick, extent);
}

void PluginManager::computePickCoords(const QRect& rect, int x, int y, Wm4::Vector2<float>& pick,
                                      Wm4::Vector2<float>& extent) const
{
    if (mMainWidget && mMainWidget->get3DWnd())
        mMainWidget->get3DWnd()->computePickCoords(rect, x, y, pick, extent);
}

// False also when there is no 3D window, in which case out is not written.
bool PluginManager::projectToScreen(const ox::oxCamera* camera, const Wm4::Vector3<float>& point, QPointF& out) const
{
    return mMainWidget && mMainWidget->get3DWnd() && mMainWidget->get3DWnd()->projectToScreen(camera, point, out);
}

bool PluginManager::projectToScreen(const Wm4::Vector3<float>& point, QPointF& out) const
{
    return mMainWidget && mMainWidget->get3DWnd() && mMainWidget->get3DWnd()->projectToScreen(point, out);
}

// Without a 3D window out stays as it was and nothing tells the caller, so it should hold a usable
// value beforehand.
void PluginManager::projectFromScreen(const QPointF& point, const Wm4::Vector4<float>& plane,
                                      Wm4::Vector3<float>& out) const
{
    if (mMainWidget && mMainWidget->get3DWnd())
        mMainWidget->get3DWnd()->projectFromScreen(point, plane, out);
}

void PluginManager::projectFromScreen(const QPoint& point, const Wm4::Vector4<float>& plane,
                                      Wm4::Vector3<float>& out) const
{
    if (mMainWidget && mMainWidget->get3DWnd())
        mMainWidget->get3DWnd()->projectFromScreen(point, plane, out);
}

void PluginManager::setUpdateEngineEnabled(bool enabled)
{
    if (mViewerApp)
        mViewerApp->setEngineTimerEnabled(enabled);
}

// The tree goes to the first instance only, while the camera frames the volume of them all: for
// ids 7 and 9 the tree goes to 7 and the view is centred on both. The tree step needs neither the
// model manager nor the navigation manager.
void PluginManager::gotoInstances(const std::vector<oxDMInstanceId>& ids, bool showInTree)
{
    if (showInTree && !ids.empty() && mMainWidget && mMainWidget->getSceneGraphTreeWidget())
        mMainWidget->getSceneGraphTreeWidget()->gotoInstance(ids.front());
    KydNavigationManager* navigation = getNavigationManager();
    if (ids.empty() || !mDMManager || !navigation)
        return;
    ox::oxBoundingVolume volume;
    mDMManager->getBoundingVolume(ids, volume);
    navigation->centerCamera(volume);
}

void PluginManager::centerCamera()
{
    // Deferred until control is back in the event loop. With the 3D window as the timer's context,
    // the call is dropped if that window is destroyed first.
    if (mMainWidget && mMainWidget->get3DWnd())
        QTimer::singleShot(0, mMainWidget->get3DWnd(), &Q3DWnd::centerCamera);
}

} // namespace kyd
