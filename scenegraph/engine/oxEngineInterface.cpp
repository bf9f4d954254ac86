/*
 * Drives the frames of a scene. updateEngine refreshes the world data, runs the controllers, lets
 * drawOneFrame decide whether a new frame is worth computing, and asks the view to show it.
 * Drawing clears mPreviousFrameConsumed and restorePreviousFrame sets it again, which lets the
 * engine wait for a slow view; a redraw request restarts the count of frames drawn since the last
 * change. The scene and the camera node are held by reference count, while controllers are merely
 * listed. The other methods place the camera, fit its frustum and switch the pipeline between
 * rendering modes.
 */
#include "scenegraph/engine/oxEngineInterface.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxCoreCameraFrame.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "system/oxSystemUtils.h"
#include "system/oxTypeName.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace ox {

oxEngineInterface::oxEngineInterface()
    : mPipeline(new oxGenericPassPipeline), mStatCollector(new oxStatisticsCollector)
{
    // The engine stays the owner of the collector and deletes it after the pipeline.
    mPipeline->setStatisticsCollector(mStatCollector);
}

oxEngineInterface::~oxEngineInterface()
{
    delete mRenderingContext;
    mRenderingContext = nullptr;
    // Drops the pointers alone; the controllers themselves are not deleted here.
    mControllers.clear();
    delete mPipeline;
    // The renderer was built with the statistics collector and may still
    // report to it while it shuts down; the passes, which may still use the
    // renderer, are gone already.
    releaseHardwareRenderer();
    delete mStatCollector;
    // Gives back the references taken by setCameraNode and setScene.
    if (mCameraNode)
        mCameraNode->DecrementReferences();
    if (mScene)
        mScene->DecrementReferences();
}

// Takes ownership of the renderer. A different one held before is unregistered and finalized
// first, so it is gone by the time the new one is registered.
void oxEngineInterface::installHardwareRenderer(oxHardwareRendererInterface* renderer)
{
    if (renderer != mInstalledHardwareRenderer.get())
        releaseHardwareRenderer();
    oxRendererInterface::SetHardwareRenderer(renderer);
    mInstalledHardwareRenderer.reset(renderer);
}

void oxEngineInterface::releaseHardwareRenderer()
{
    if (!mInstalledHardwareRenderer)
        return;
    // Only this engine's own renderer: another engine may have installed its
    // renderer since, and that one stays installed.
    if (oxRendererInterface::GetHardwareRenderer() == mInstalledHardwareRenderer.get())
        oxRendererInterface::SetHardwareRenderer(nullptr);
    // Finalizing needs the object alive, so it comes before the reset, and after the unregistering
    // above so that nobody picks up a renderer that is shutting down.
    mInstalledHardwareRenderer->finalizeHardwareRenderer();
    mInstalledHardwareRenderer.reset();
}

void oxEngineInterface::newPipeline()
{
    for (oxGenericControllerInterface* controller : mControllers)
        controller->newPipeline();
}

void oxEngineInterface::setScene(oxScene* scene)
{
    if (scene == mScene)
        return;
    // The new scene is referenced before the old one is released: if the old scene held the last
    // other reference, the new one would be destroyed in between.
    if (scene)
        scene->IncrementReferences();
    if (mScene)
        mScene->DecrementReferences();
    mScene = scene;
}

void oxEngineInterface::setCameraNode(oxCameraNode* cameraNode)
{
    if (cameraNode != mCameraNode) {
        if (cameraNode)
            cameraNode->IncrementReferences();
        if (mCameraNode)
            mCameraNode->DecrementReferences();
        mCameraNode = cameraNode;
    }
    // Also runs when the node is unchanged, which brings its aspect ratio back in line with the
    // viewport.
    updateCamera();
}

const oxCamera* oxEngineInterface::getCamera() const
{
    return mCameraNode ? mCameraNode->getCamera() : nullptr;
}

void oxEngineInterface::resizeContext(const Wm4::Vector2<int>& size)
{
    mContextSize = size;
    // A waiting frame has the old size, so it counts as consumed; otherwise it could hold back the
    // redraw requested here when frames are computed only after the previous one was consumed.
    mPreviousFrameConsumed = true;
    mRedrawRequested = true;
    updateCamera();
}

void oxEngineInterface::getContextSize(int& width, int& height) const
{
    width = mContextSize[0];
    height = mContextSize[1];
}

const Wm4::Vector2<int>& oxEngineInterface::getContextSize() const
{
    return mContextSize;
}

void oxEngineInterface::setViewport(const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& size)
{
    mViewportOrigin = origin;
    mViewportSize = size;
    updateCamera();
}

void oxEngineInterface::getViewport(int& width, int& height) const
{
    width = mViewportSize[0];
    height = mViewportSize[1];
}

void oxEngineInterface::getViewport(Wm4::Vector2<int>& origin, Wm4::Vector2<int>& size) const
{
    origin = mViewportOrigin;
    size = mViewportSize;
}

// The listener is not called here, so false means that no answer will follow.
bool oxEngineInterface::getPickedItem(int, int, oxCoreGPUPickingListener*, bool, bool, void*) const
{
    std::cout << "Hardware screen picking is not available in oxEngineInterface" << std::endl;
    return false;
}

void oxEngineInterface::requestRedraw()
{
    mRedrawRequested = true;
}

bool oxEngineInterface::screenShot(oxImage*&)
{
    return false;
}

bool oxEngineInterface::screenShot(const std::string& fileName)
{
    oxImage* shot = nullptr;
    const bool taken = screenShot(shot);
    // Ownership is taken before the checks below, so the image is freed on each path, including a
    // failed capture that still left one.
    const std::unique_ptr<oxImage> image(shot);
    if (!taken || !image || !oxIoManager::msInstance)
        return false;
    return oxIoManager::get().getImageIOManager().saveImage(*image, fileName);
}

// The former pipeline goes back to the caller, who must delete it, as the destructor deletes just
// the current one. Null is accepted. The mode list is left alone until updateRenderingModes is
// called.
oxGenericPassPipeline* oxEngineInterface::setPipeline(oxGenericPassPipeline* pipeline)
{
    oxGenericPassPipeline* previous = mPipeline;
    mPipeline = pipeline;
    return previous;
}

void oxEngineInterface::getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>& out)
{
    if (mPipeline)
        mPipeline->getAllVisibleSetProducers(out);
}

void oxEngineInterface::clearAllVisibleSetProducers(bool release)
{
    if (mPipeline)
        mPipeline->clearAllVisibleSetProducers(release);
}

// True once the engine has gone 250 ms without computing a frame; drawOneFrame starts the timer at
// the first skipped one.
bool oxEngineInterface::isRecyclingLastDraw() const
{
    return mRecyclingLastDraw && mRecyclingTimer.isElapsedMs(250);
}

// Controllers run in the order given by their operator<, and controllers that compare equal have
// no guaranteed order. Installing one again adds no second entry but sorts anew. Must not be
// called from a controller's update, because runControllers is walking this list.
void oxEngineInterface::installController(oxGenericControllerInterface* controller)
{
    if (std::find(mControllers.begin(), mControllers.end(), controller) == mControllers.end())
        mControllers.push_back(controller);
    std::sort(mControllers.begin(), mControllers.end(),
              [](const oxGenericControllerInterface* a, const oxGenericControllerInterface* b) { return *a < b; });
}

void oxEngineInterface::removeController(oxGenericControllerInterface* controller)
{
    auto found = std::find(mControllers.begin(), mControllers.end(), controller);
    if (found != mControllers.end())
        mControllers.erase(found);
}

// The controllers stay installed and are just told to clear themselves.
void oxEngineInterface::clearControllers()
{
    for (oxGenericControllerInterface* controller : mControllers)
        controller->clearController();
}

// Needs a scene. Moved nodes need their transforms and then their bounds recomputed, in that
// order, since world bounds depend on world transforms; a change of bounds alone skips the first
// step. The flags are cleared at the end so that the next call does not repeat the work.
void oxEngineInterface::refreshScene()
{
    const uint32_t flags = mScene->getUpdateFlags();
    if (flags & SF_WORLD_DATA) {
        mScene->UpdateWorldData_Flags();
        mScene->UpdateWorldBound();
    } else if (flags & SF_WORLD_BOUND) {
        mScene->UpdateWorldBound();
    }
    mScene->clearUpdateFlags(SF_WORLD_DATA | SF_WORLD_BOUND);
}

void oxEngineInterface::updateEngine()
{
    if (!mScene)
        return;
    // The context must be current before the controllers run, as they may already issue graphics
    // calls.
    if (mView && mUseViewGlContext)
        mView->makeCurrent();
    refreshScene();
    updateScene();
    // Read after updateScene, so that changes made by controllers count for this frame, and before
    // drawOneFrame, which finishes a drawn frame by cleaning the scene's flags.
    if (mScene->getDirtinessFlags() != 0)
        mRedrawRequested = true;
    const bool statistics = mStatCollector && mStatCollector->getInfoLevel() != oxStatisticsCollector::NONE;
    if (statistics)
        mStatCollector->startDrawFrame();
    const bool openGL = needOpenGL();
    // Drawing may change graphics state that the host relies on, so it is saved before and
    // restored after, even if drawOneFrame decides to draw nothing.
    if (openGL)
        storeGLAttribs();
    drawOneFrame();
    if (openGL)
        restoreGLAttribs();
    // While statistics are collected the view is redrawn after each update, visible or not, unless
    // repainting is suppressed. Without them it is asked only when it is visible and a drawn frame
    // is still waiting to be shown.
    if (statistics) {
        mStatCollector->endDrawFrame(this);
        if (mView && !mRepaintSuppressed)
            mView->redraw();
    } else if (!mRepaintSuppressed && !mPreviousFrameConsumed && mView && mView->isVisible()) {
        // An empty area here gives no rectangle to limit the repaint to, so the whole frame is
        // shown.
        if (mUnshownAnywhere || mUnshownArea.isEmpty())
            mView->redraw();
        else
            mView->redrawArea(mUnshownArea.x, mUnshownArea.y, mUnshownArea.width, mUnshownArea.height);
    }
}

// Marks the previous frame consumed beforehand so that a waiting frame cannot block this one, and
// again afterwards because drawing clears the mark: the next update then neither waits for this
// frame nor asks the view to show it.
void oxEngineInterface::updateEngineWithoutRepaint()
{
    mPreviousFrameConsumed = true;
    mRepaintSuppressed = true;
    updateEngine();
    mRepaintSuppressed = false;
    mPreviousFrameConsumed = true;
}

void oxEngineInterface::runControllers(bool timed, int level)
{
    oxHighResTimer timer;
    for (oxGenericControllerInterface* controller : mControllers) {
        // A disabled controller still gets its entry in detailed statistics, with -1 as its time.
        float time = -1.0f;
        if (controller->isControllerEnabled()) {
            timer.clearTimer();
            timer.start();
            controller->updateController(mRenderingContext);
            // Done after each controller rather than once at the end, so the next one sees
            // up-to-date transforms and bounds. Its cost is counted in the controller's time.
            refreshScene();
            timer.stop();
            time = float(timer.getElapsedTimeInMilliSec());
        }
        if (timed && (level == oxStatisticsCollector::DETAILED || level == oxStatisticsCollector::FULL))
            mStatCollector->addSceneUpdateStats(demangledTypeName(*controller), time, controller->getStats());
    }
}

// Needs a rendering context. The controllers run before privateUpdateScene, so the engine's own
// update sees their changes; without a scene the controllers are skipped but the private update
// still runs.
void oxEngineInterface::updateScene()
{
    mRenderingContext->beforeControllerUpdate();
    mRenderingContext->mFrameFlag = false;
    const int level = mStatCollector ? int(mStatCollector->getInfoLevel()) : 0;
    if (level == 0) {
        if (mScene)
            runControllers(false, 0);
        privateUpdateScene();
        return;
    }
    // Spans the controllers and the private update, so this total includes the times reported
    // separately for them.
    oxHighResTimer whole;
    whole.start();
    mStatCollector->startUpdateScene();
    if (mScene)
        runControllers(true, level);
    oxHighResTimer privateTimer;
    privateTimer.start();
    privateUpdateScene();
    privateTimer.stop();
    if (level >= oxStatisticsCollector::DETAILED)
        mStatCollector->addStats("Controller", "Engine scene private update",
                                 float(privateTimer.getElapsedTimeInMilliSec()), "");
    whole.stop();
    mStatCollector->addStats("", "Update scene", float(whole.getElapsedTimeInMilliSec()), "");
}

void oxEngineInterface::drawOneFrame()
{
    if (!isReady())
        return;
    // A change restarts the count, so the frames allowed after it are granted afresh.
    if (mRedrawRequested)
        mDrawCount = 0;
    // A negative limit means no limit. With a limit of 3, the frame that answers a change raises
    // the count to 1, two more follow, and at 3 the drawing stops.
    const bool framesAllowed = mNbDrawAfterLastChange < 0 || mNbDrawAfterLastChange > mDrawCount;
    const bool statistics = mStatCollector && mStatCollector->getInfoLevel() != oxStatisticsCollector::NONE;
    // Statistics force a frame each time. Otherwise there must be a reason to draw, and if the
    // engine is set to wait for the view, the previous frame must have been consumed.
    const bool compute = statistics || ((mRedrawRequested || framesAllowed || mHighlightRedrawRequested) &&
                                        (mPreviousFrameConsumed || !mComputeFrameOnlyIfPreviousWasConsumed));
    if (!compute) {
        // The first skipped frame starts the rest period. Later ones release the idle resources
        // once it has lasted long enough, and the flag keeps that from happening again during the
        // same rest.
        if (!mRecyclingLastDraw) {
            mRecyclingLastDraw = true;
            mIdleResourcesReleased = false;
            mRecyclingTimer.snapTime();
        } else if (!mIdleResourcesReleased && isRecyclingLastDraw()) {
            mIdleResourcesReleased = true;
            releaseIdleResources();
        }
        return;
    }
    mRecyclingLastDraw = false;
    // Giving up here leaves the redraw requests set, so the next update tries again.
    if (!preDraw())
        return;
    // True when a highlight change is the sole reason for the frame; it is reset after the draw so
    // that it cannot leak into later use of the context.
    mRenderingContext->mHighlightOnly = mHighlightRedrawRequested && !mRedrawRequested && !framesAllowed;
    for (oxGenericControllerInterface* controller : mControllers)
        if (controller->isControllerEnabled())
            controller->beforeDraw(mRenderingContext);
    privateDraw();
    mRenderingContext->mHighlightOnly = false;
    // Read after privateDraw, which may set the changed area for this frame.
    noteUnshownArea(mRenderingContext->mChangedArea);
    // The requests are cleared only now that the frame exists, and the frame stays unconsumed
    // until restorePreviousFrame or a resize says otherwise.
    ++mDrawCount;
    mRedrawRequested = false;
    mHighlightRedrawRequested = false;
    mPreviousFrameConsumed = false;
    postDraw();
    if (mScene)
        mScene->Clean_Flags();
}

void oxEngineInterface::releaseSceneResourcesWhenStill()
{
    mSceneResourcesReleaseAsked = true;
    // A view already resting has had its release: it gets another.
    mIdleResourcesReleased = false;
}

bool oxEngineInterface::takeSceneResourcesRelease()
{
    // Reading the request clears it, so one request is answered once.
    return std::exchange(mSceneResourcesReleaseAsked, false);
}

// Does surface work ahead of the next frame, and only if the last frame left surfaces out. It is
// not a frame of its own: the draw count, the redraw requests and the consumed mark stay as they
// are.
void oxEngineInterface::prepareSurfaceDraws()
{
    if (!isReady() || !lastFrameSkippedSurfaces())
        return;
    if (mView && mUseViewGlContext)
        mView->makeCurrent();
    const bool openGL = needOpenGL();
    if (openGL)
        storeGLAttribs();
    if (preDraw())
        privateDrawSurfacesAhead();
    // Outside the condition above, so the state is restored even when preDraw refuses.
    if (openGL)
        restoreGLAttribs();
    // A view that stays still gives the targets back a while after this draw,
    // as after a frame: a long load does not hold them.
    if (mRecyclingLastDraw) {
        mIdleResourcesReleased = false;
        mRecyclingTimer.snapTime();
    }
}

// Several frames may be drawn before the view shows one, so their changed rectangles are merged
// into one that covers them. An empty rectangle stands for a change that may be anywhere, and from
// then on the whole frame counts as unshown until restorePreviousFrame resets it.
void oxEngineInterface::noteUnshownArea(const oxGenericRenderingContext::Area& changed)
{
    if (mUnshownAnywhere)
        return;
    if (changed.isEmpty()) {
        mUnshownAnywhere = true;
        return;
    }
    if (mUnshownArea.isEmpty()) {
        mUnshownArea = changed;
        return;
    }
    // Merging {10,10,20,20} with {25,5,10,10} gives corners (10,5) and (35,30), hence
    // {10,5,25,25}.
    const int32_t x0 = std::min(mUnshownArea.x, changed.x);
    const int32_t y0 = std::min(mUnshownArea.y, changed.y);
    const int32_t x1 = std::max(mUnshownArea.x + mUnshownArea.width, changed.x + changed.width);
    const int32_t y1 = std::max(mUnshownArea.y + mUnshownArea.height, changed.y + changed.height);
    mUnshownArea = {x0, y0, x1 - x0, y1 - y0};
}

// Called to bring the last frame to the screen: nothing remains unshown afterwards, so the
// gathered area starts again from empty and a waiting engine may compute the next frame.
void oxEngineInterface::restorePreviousFrame()
{
    mPreviousFrameConsumed = true;
    mUnshownArea = oxGenericRenderingContext::Area();
    mUnshownAnywhere = false;
    privateRestorePreviousFrame();
}

void oxEngineInterface::updateCamera()
{
    if (!mCameraNode)
        return;
    mCameraNode->setDirtyDown(false);
    mCameraNode->setDirtyUp(SF_CAMERA);
    if (mCameraNode->getCamera()) {
        // A viewport of 800 by 400 gives 2. A side of zero gives 1 instead of a division by zero
        // or a flat frustum.
        const float ratio = (mViewportSize[0] == 0 || mViewportSize[1] == 0)
                                ? 1.0f
                                : float(mViewportSize[0]) / float(mViewportSize[1]);
        oxCamera* camera = mCameraNode->editCamera(false, false);
        camera->SetAspectRatio(ratio, mConstantFovOrientation);
        // The frame draws with the cached matrices: a resize alone updates no
        // node, so the projection would keep the old aspect.
        camera->updateMatrices();
    }
}

void oxEngineInterface::clearRenderingMode()
{
    mRenderingModeList.clear();
    mRenderingMode = RenderingMode();
}

void oxEngineInterface::addRenderingMode(RenderingMode mode)
{
    if (std::find(mRenderingModeList.begin(), mRenderingModeList.end(), mode) != mRenderingModeList.end()) {
        std::cerr << "Error there is already a Rendering mode with this name" << std::endl;
        return;
    }
    mRenderingModeList.push_back(mode);
    // The first mode added becomes the current one, but merely as a record: onRenderingModeChange
    // is not called, so the pipeline is not switched here.
    if (mRenderingModeList.size() == 1)
        mRenderingMode = mode;
}

void oxEngineInterface::updateRenderingModes()
{
    // This forgets the current choice too, so afterwards the first configuration is current
    // whichever mode was chosen before.
    clearRenderingMode();
    if (!mPipeline)
        return;
    for (const oxGenericPassPipeline::Configuration& configuration : mPipeline->getConfigurations())
        addRenderingMode(RenderingMode(configuration.getName(), configuration.getDescription()));
}

// An unknown name returns false and leaves the current mode and the pipeline's configuration
// unchanged.
bool oxEngineInterface::setRenderingMode(std::string name)
{
    if (mScene)
        mScene->setDirtyUp(SF_WORLD_BOUND);
    auto found = std::find(mRenderingModeList.begin(), mRenderingModeList.end(), name);
    if (found == mRenderingModeList.end())
        return false;
    mRenderingMode = *found;
    onRenderingModeChange(mRenderingMode);
    requestRedraw();
    return true;
}

void oxEngineInterface::setNextRenderingMode()
{
    if (mRenderingModeList.empty())
        return;
    auto found = std::find(mRenderingModeList.begin(), mRenderingModeList.end(), mRenderingMode);
    // Of modes A, B and C, C is followed by A. A current mode that is no longer listed also leads
    // to the first, and the increment is not reached in that case.
    if (found == mRenderingModeList.end() || ++found == mRenderingModeList.end())
        found = mRenderingModeList.begin();
    setRenderingMode(found->getName());
}

void oxEngineInterface::onRenderingModeChange(RenderingMode mode)
{
    if (mPipeline)
        (void)mPipeline->activateConfiguration(mode.getName(), true);
    // Told after the configuration has been activated, so that controllers adapt to the new one.
    newPipeline();
}

} // namespace ox

namespace ox {

namespace {

// A scene or node without extent (empty, or a single point) is framed as if
// it had this radius, so that near and far stay usable distances.
constexpr float kMinFramingRadius = 1.0f;
constexpr float kGeometricTolerance = 1e-6f;

// A radius of 0.5 is kept and one of 0 becomes 1. A NaN radius fails the comparison and becomes 1
// as well.
float framingRadius(float radius)
{
    return radius > kGeometricTolerance ? radius : kMinFramingRadius;
}

} // namespace

void oxEngineInterface::setCameraPerspective(bool perspective, bool notify)
{
    if (mCameraNode && mCameraNode->getCamera())
        mCameraNode->editCamera(notify, notify)->setPerspective(perspective);
}

void oxEngineInterface::setCameraFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax,
                                         bool notify)
{
    if (mCameraNode && mCameraNode->getCamera())
        mCameraNode->editCamera(notify, notify)->SetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
}

// degrees is the full vertical angle and aspect is width over height. With 90 degrees, aspect 2
// and dMin 1, h is 1 and the near rectangle runs from -2 to 2 and from -1 to 1. Has no effect on
// an orthographic camera, which has no opening angle.
void oxEngineInterface::setCameraFrustum(float degrees, float aspect, float dMin, float dMax, bool notify)
{
    if (!mCameraNode || !mCameraNode->getCamera() || !mCameraNode->getCamera()->isPerspective())
        return;
    const float h = std::tan(degrees * 0.5f * float(M_PI) / 180.0f) * dMin;
    setCameraFrustum(-h * aspect, h * aspect, -h, h, dMin, dMax, notify);
}

void oxEngineInterface::setCameraNearFar(float dMin, float dMax, bool notify)
{
    if (!mCameraNode || !mCameraNode->getCamera())
        return;
    const oxCamera* camera = mCameraNode->getCamera();
    const float oldNear = camera->GetDMin();
    const bool perspective = camera->isPerspective();
    // A zero near distance would divide by zero or collapse the frustum's sides.
    if (perspective && (dMin == 0.0f || oldNear == 0.0f))
        return;
    if (dMin == oldNear && dMax == camera->GetDMax())
        return;
    // The sides are measured on the near plane, so they must grow with it to keep the viewing
    // angle: moving near from 1 to 2 turns a right side of 0.5 into 1. An orthographic view keeps
    // its sides.
    const float scale = perspective ? dMin / oldNear : 1.0f;
    oxCamera* edited = mCameraNode->editCamera(notify, notify);
    edited->SetFrustum(edited->GetRMin() * scale, edited->GetRMax() * scale, edited->GetUMin() * scale,
                       edited->GetUMax() * scale, dMin, dMax);
}

// Writes to the node directly instead of going through a camera updater, so neither collision
// correction nor an updater's listeners come into play.
void oxEngineInterface::setCameraLocation(const Wm4::Vector3<float>& location, bool local, bool notify)
{
    if (!mCameraNode)
        return;
    if (local) {
        mCameraNode->setLocalTranslate(location, notify);
        return;
    }
    const oxSpatial* parent = mCameraNode->getParent();
    const Wm4::Vector3<float> inParent = parent ? parent->getWorldTransform().ApplyInverse(location, true) : location;
    mCameraNode->editLocalTransform(false).SetTranslate(inParent);
    if (notify) {
        mCameraNode->setDirtyDown(false);
        mCameraNode->setDirtyUp(mCameraNode->getDirtinessFlags());
    }
}

void oxEngineInterface::setCameraAxis(const Wm4::Vector3<float>& direction, const Wm4::Vector3<float>& up,
                                      const Wm4::Vector3<float>& right, bool local, bool notify)
{
    if (!mCameraNode)
        return;
    Wm4::Vector3<float> d = direction, u = up, r = right;
    const oxSpatial* parent = mCameraNode->getParent();
    if (!local && parent) {
        d = parent->getWorldTransform().ApplyInverse(direction, false);
        u = parent->getWorldTransform().ApplyInverse(up, false);
        r = parent->getWorldTransform().ApplyInverse(right, false);
    }
    mCameraNode->setLocalDVector(d, false);
    mCameraNode->setLocalUVector(u, false);
    // The last write alone carries notify, so observers do not see a half-changed frame.
    mCameraNode->setLocalRVector(r, notify);
}

void oxEngineInterface::setCameraFrame(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
                                       const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right, bool local,
                                       bool notify)
{
    // Silent, because setCameraAxis notifies for the whole move.
    setCameraLocation(location, local, false);
    setCameraAxis(direction, up, right, local, notify);
}

void oxEngineInterface::setCameraFrame(const oxCoreCameraFrame& frame, bool local, bool notify)
{
    Wm4::Vector3<float> direction, up, right;
    frame.getCamVectors(direction, up, right);
    setCameraFrame(frame.mPosition, direction, up, right, local, notify);
}

void oxEngineInterface::centerCamera(oxSpatial* node, bool notify, const Wm4::Vector3<float>& direction,
                                     const Wm4::Vector3<float>& up, int width, int height,
                                     const Wm4::Vector3<float>&, bool fitFrustum)
{
    if (!mCameraNode || !mCameraNode->getCamera() || !node)
        return;
    Wm4::Vector3<float> d = direction;
    d.Normalize();
    const float r = framingRadius(node->getWorldBound().getRadius());
    const Wm4::Vector3<float> c = node->getWorldBound().getCenter();
    // The camera stands 1.3 radii before the centre: for radius 10 around the origin and direction
    // (0,1,0), at (0,-13,0).
    const Wm4::Vector3<float> location = c - d * (r * 1.3f);
    const Wm4::Vector3<float> right = d.Cross(up);
    // Rebuilt from the other two axes, so it is perpendicular to both even if the given up vector
    // leans.
    const Wm4::Vector3<float> cameraUp = right.Cross(d);
    if (mCameraNode->getCamera()->isPerspective()) {
        setCameraLocation(location, false, false);
        if (!fitFrustum) {
            setCameraAxis(d, cameraUp, right, false, notify);
            return;
        }
        setCameraAxis(d, cameraUp, right, false, false);
        float fov = 0.0f, aspect = 1.0f, oldNear = 0.0f, oldFar = 0.0f;
        if (!mCameraNode->getCamera()->GetFrustum(fov, aspect, oldNear, oldFar))
            return;
        // Far is 5 radii and near a hundredth of one: 50 and 0.1 for radius 10. The bounding
        // sphere lies between 0.3 and 2.3 radii from the camera, well within both.
        const float farDistance = std::max(r * 2.0f * 2.5f, 1e-9f);
        setCameraFrustum(fov, aspect, farDistance / 500.0f, farDistance, notify);
        return;
    }
    setCameraLocation(location, false, false);
    setCameraAxis(d, cameraUp, right, false, false);
    // Passing -1 for either size takes both from the viewport.
    if (width == -1 || height == -1) {
        width = mViewportSize[0];
        height = mViewportSize[1];
    }
    const float w = float(width), h = float(height);
    // The shorter side of the window spans the radius and the longer one is widened by the aspect.
    // For radius 10, a window of 800 by 400 gives half sizes of 20 and 10, so the sphere fits
    // without distortion.
    float rightHalf = r, upHalf = r;
    if (w > h)
        rightHalf = h > 0.0f ? r * w / h : r;
    else
        upHalf = w > 0.0f ? r * h / w : r;
    setCameraFrustum(-rightHalf, rightHalf, -upHalf, upHalf, 0.001f, r * 5.0f, notify);
}

// Puts the camera one radius from the centre of the scene, on its bounding sphere, which requires
// a direction of unit length as it is not normalized here. Radius 10 gives near 0.02 and far 50. A
// frustum that GetFrustum cannot express as angle and aspect keeps its values.
void oxEngineInterface::centerCamera(bool notify, Wm4::Vector3<float> direction, Wm4::Vector3<float> up)
{
    if (!mCameraNode || !mCameraNode->getCamera() || !mScene)
        return;
    const float r = framingRadius(mScene->getWorldBound().getRadius());
    const Wm4::Vector3<float> c = mScene->getWorldBound().getCenter();
    const Wm4::Vector3<float> location = c - direction * r;
    float fov = 0.0f, aspect = 1.0f, oldNear = 0.0f, oldFar = 0.0f;
    const bool symmetric = mCameraNode->getCamera()->GetFrustum(fov, aspect, oldNear, oldFar);
    const float farDistance = std::max(r * 2.0f * 2.5f, 1e-9f);
    const float nearDistance = r / 500.0f;
    Wm4::Vector3<float> right = direction.Cross(up);
    right.Normalize();
    setCameraLocation(location, false, false);
    setCameraAxis(direction, up, right, false, false);
    if (symmetric)
        setCameraFrustum(fov, aspect, nearDistance, farDistance, notify);
    std::cout << "Center the camera\n"
              << "\tNew position :(" << location[0] << ";" << location[1] << ";" << location[2] << ")\n"
              << "\tNew near :" << nearDistance << ", Old near :" << oldNear << "\n"
              << "\tNew far :" << farDistance << ", Old far :" << oldFar << "\n";
}

// Changes just the far plane; position, angle and near distance stay.
void oxEngineInterface::adaptCameraToScene(bool notify)
{
    if (!mCameraNode || !mCameraNode->getCamera() || !mScene)
        return;
    // A light whose far attenuation is switched on lights up to its far end:
    // the far plane must reach that far, or the lit region is clipped.
    std::vector<oxLightNode*> lightNodes;
    oxMeshUtils::GetNodeFunctor<oxLightNode> collect(lightNodes, false, true);
    oxSceneGraphVisitor(collect).preApply(mScene);
    float lightReach = 0.0f;
    for (const oxLightNode* lightNode : lightNodes) {
        const oxLight* light = lightNode->GetLight();
        // Ignored lights, and those without far attenuation, do not extend the reach.
        if (light && !light->isIgnored() && light->getFarOn() != 0.0f)
            lightReach = std::max(lightReach, light->getFarAttenuationEnd());
    }
    float fov = 0.0f, aspect = 1.0f, nearDistance = 0.0f, farDistance = 0.0f;
    if (!mCameraNode->getCamera()->GetFrustum(fov, aspect, nearDistance, farDistance))
        return;
    // The larger of the two decides: a light reaching 30 in a scene of radius 10 gives a far
    // distance of 150.
    const float reach = std::max(lightReach, mScene->getWorldBound().getRadius());
    setCameraFrustum(fov, aspect, nearDistance, reach * 2.0f * 2.5f, notify);
}

// Needs a scene. If several cameras share the name, the first in the scene's list is returned.
oxCameraNode* oxEngineInterface::findSceneCamera(const std::string& name) const
{
    for (oxCameraNode* node : mScene->getCameraNodes(true))
        if (node->GetName() == name)
            return node;
    return nullptr;
}

// Copies the pose of the named camera to the current node, in world space. The current node and
// its frustum stay in use, unlike selectCamera, which switches to the other node.
bool oxEngineInterface::gotoCamera(const std::string& name, bool notify)
{
    if (!mScene || !mCameraNode)
        return false;
    oxCameraNode* node = findSceneCamera(name);
    if (!node || !node->getCamera())
        return false;
    const oxCamera* camera = node->getCamera();
    setCameraLocation(camera->GetLocation(), false, false);
    setCameraAxis(camera->GetDVector(), camera->GetUVector(), camera->GetRVector(), false, notify);
    return true;
}

bool oxEngineInterface::selectCamera(const std::string& name)
{
    if (!mScene || !mCameraNode)
        return false;
    oxCameraNode* node = findSceneCamera(name);
    if (!node)
        return false;
    // Takes a reference to the node and fits its camera's aspect ratio to the viewport.
    setCameraNode(node);
    return true;
}

} // namespace ox
