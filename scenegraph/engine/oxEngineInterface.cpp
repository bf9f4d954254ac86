#include "scenegraph/engine/oxEngineInterface.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxSystemUtils.h"
#include "system/oxTypeName.h"

#include <algorithm>
#include <iostream>

namespace ox {

oxEngineInterface::oxEngineInterface()
    : mPipeline(new oxGenericPassPipeline), mStatCollector(new oxStatisticsCollector)
{
    mPipeline->setStatisticsCollector(mStatCollector);
}

oxEngineInterface::~oxEngineInterface()
{
    delete mRenderingContext;
    mRenderingContext = nullptr;
    mControllers.clear();
    delete mPipeline;
    delete mStatCollector;
    // Only the renderer this engine installed, and only while it is still the
    // installed one: another engine may have replaced it since. Finalising and
    // deleting it belongs to the renderer's own interface.
    if (mInstalledHardwareRenderer && oxRendererInterface::GetHardwareRenderer() == mInstalledHardwareRenderer)
        oxRendererInterface::SetHardwareRenderer(nullptr);
    if (mCameraNode)
        mCameraNode->DecrementReferences();
    if (mScene)
        mScene->DecrementReferences();
}

void oxEngineInterface::installHardwareRenderer(oxHardwareRendererInterface* renderer)
{
    oxRendererInterface::SetHardwareRenderer(renderer);
    mInstalledHardwareRenderer = renderer;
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
    updateCamera();
}

const oxCamera* oxEngineInterface::getCamera() const
{
    return mCameraNode ? mCameraNode->getCamera() : nullptr;
}

void oxEngineInterface::resizeContext(const Wm4::Vector2<int>& size)
{
    mContextSize = size;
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

bool oxEngineInterface::isRecyclingLastDraw() const
{
    return mRecyclingLastDraw && mRecyclingTimer.isElapsedMs(250);
}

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

void oxEngineInterface::clearControllers()
{
    for (oxGenericControllerInterface* controller : mControllers)
        controller->clearController();
}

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
    if (mView && mUseViewGlContext)
        mView->makeCurrent();
    refreshScene();
    updateScene();
    if (mScene->getDirtinessFlags() != 0)
        mRedrawRequested = true;
    const bool statistics = mStatCollector && mStatCollector->getInfoLevel() != oxStatisticsCollector::NONE;
    if (statistics)
        mStatCollector->startDrawFrame();
    const bool openGL = needOpenGL();
    if (openGL)
        storeGLAttribs();
    drawOneFrame();
    if (openGL)
        restoreGLAttribs();
    if (statistics) {
        mStatCollector->endDrawFrame(this);
        if (mView)
            mView->redraw();
    } else if (!mPreviousFrameConsumed && mView && mView->isVisible()) {
        mView->redraw();
    }
}

void oxEngineInterface::runControllers(bool timed, int level)
{
    oxHighResTimer timer;
    for (oxGenericControllerInterface* controller : mControllers) {
        float time = -1.0f;
        if (controller->isControllerEnabled()) {
            timer.clearTimer();
            timer.start();
            controller->updateController(mRenderingContext);
            refreshScene();
            timer.stop();
            time = float(timer.getElapsedTimeInMilliSec());
        }
        if (timed && (level == oxStatisticsCollector::DETAILED || level == oxStatisticsCollector::FULL))
            mStatCollector->addSceneUpdateStats(demangledTypeName(*controller), time, controller->getStats());
    }
}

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
    if (mRedrawRequested)
        mDrawCount = 0;
    const bool framesAllowed = mNbDrawAfterLastChange < 0 || mNbDrawAfterLastChange > mDrawCount;
    const bool statistics = mStatCollector && mStatCollector->getInfoLevel() != oxStatisticsCollector::NONE;
    const bool compute = statistics || ((mRedrawRequested || framesAllowed) &&
                                        (mPreviousFrameConsumed || !mComputeFrameOnlyIfPreviousWasConsumed));
    if (!compute) {
        if (!mRecyclingLastDraw) {
            mRecyclingLastDraw = true;
            mRecyclingTimer.snapTime();
        }
        return;
    }
    mRecyclingLastDraw = false;
    if (!preDraw())
        return;
    for (oxGenericControllerInterface* controller : mControllers)
        if (controller->isControllerEnabled())
            controller->beforeDraw(mRenderingContext);
    privateDraw();
    ++mDrawCount;
    mRedrawRequested = false;
    mPreviousFrameConsumed = false;
    postDraw();
    if (mScene)
        mScene->Clean_Flags();
}

void oxEngineInterface::restorePreviousFrame()
{
    mPreviousFrameConsumed = true;
    privateRestorePreviousFrame();
}

void oxEngineInterface::updateCamera()
{
    if (!mCameraNode)
        return;
    mCameraNode->setDirtyDown(false);
    mCameraNode->setDirtyUp(SF_CAMERA);
    if (mCameraNode->getCamera()) {
        const float ratio = (mViewportSize[0] == 0 || mViewportSize[1] == 0)
                                ? 1.0f
                                : float(mViewportSize[0]) / float(mViewportSize[1]);
        mCameraNode->editCamera(false, false)->SetAspectRatio(ratio, mConstantFovOrientation);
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
    if (mRenderingModeList.size() == 1)
        mRenderingMode = mode;
}

void oxEngineInterface::updateRenderingModes()
{
    clearRenderingMode();
    if (!mPipeline)
        return;
    for (const oxGenericPassPipeline::Configuration& configuration : mPipeline->getConfigurations())
        addRenderingMode(RenderingMode(configuration.getName(), configuration.getDescription()));
}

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
    if (found == mRenderingModeList.end() || ++found == mRenderingModeList.end())
        found = mRenderingModeList.begin();
    setRenderingMode(found->getName());
}

void oxEngineInterface::onRenderingModeChange(RenderingMode mode)
{
    if (mPipeline)
        (void)mPipeline->activateConfiguration(mode.getName(), true);
    newPipeline();
}

} // namespace ox
