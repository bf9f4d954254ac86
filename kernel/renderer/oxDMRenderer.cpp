#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/kydValueUtils.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/SoftwareGhostSelector.h"
#include "kernel/renderer/SoftwareHierarchyUpdater.h"
#include "kernel/renderer/SoftwareThumbnailRenderer.h"
#include "kernel/renderer/kydCapturePassInterface.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/selection/KydGetCenterVisitor.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/lighting/oxEnvironmentMapLoader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/streaming/oxCoreResourceRequestClient.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxTiledRendering.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "system/oxLog.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4ColorRGB.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <algorithm>
#include <limits>

namespace kyd {

namespace {

void logInfo(const char* text, qint64 milliseconds)
{
    if (ox::oxLog::msInstance)
        ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr) << text << milliseconds;
}

ox::oxNode* attachGroup(ox::oxNode* parent, const char* name)
{
    auto* node = new ox::oxNode;
    node->SetName(name);
    parent->attachChild(node);
    return node;
}

} // namespace

oxDMRenderer::oxDMRenderer(oxDMIApplication* application)
    : mApplication(application),
      mPowerReader(std::make_unique<ox::oxPowerStatusReader>(1000)),
      mLodPolicy(std::make_unique<SingleLODPolicy>()),
      mAnalyzer(application),
      mGhostSelector(std::make_unique<SoftwareGhostSelector>())
{
    mAnalyzer.setLODPolicy(mLodPolicy.get());
    mScene = new ox::oxScene;
    mScene->SetName("Root");
    mScene->setColor(Wm4::Vector3<float>(kViewSceneColour[0], kViewSceneColour[1], kViewSceneColour[2]));
    mAssemblies = attachGroup(mScene.get(), "Assemblies");
    mAllFeatures = attachGroup(mScene.get(), "All features");
    mCutPlanes = attachGroup(mAllFeatures, "CutPlanes");
    mClipFaces = attachGroup(mAllFeatures, "ClipFaces");
    mMeasurements = attachGroup(mAllFeatures, "Measurements");
    mText = attachGroup(mAllFeatures, "Text");
    mSelection = attachGroup(mAllFeatures, "Selection");
    mVectorial = attachGroup(mAllFeatures, "Vectorial");
    mPivot = attachGroup(mAllFeatures, "Pivot");
    mLineHelper = attachGroup(mAllFeatures, "LineHelper");
    mFeatures = attachGroup(mAllFeatures, "Features");

    mThumbnailScene = new ox::oxScene;
    mThumbnailScene->setAmbiant(Wm4::ColorRGB(kThumbnailAmbient, kThumbnailAmbient, kThumbnailAmbient));
}

oxDMRenderer::~oxDMRenderer()
{
    // A pending listener dies before its data, which it may still read.
    mPickListener.reset();
    mClipFaceMap.clear();
    releaseEngine();
}

void oxDMRenderer::releaseResourceController()
{
    if (!mResourceController)
        return;
    if (mEngine)
        mEngine->removeController(mResourceController.get());
    mGPUClient = nullptr;
    mCPUClient = nullptr;
    mResourceController->endProcessing();
    mResourceController.reset();
}

ox::oxCoreResourceRequestInterface* oxDMRenderer::getResourceRequestClient() const
{
    if (mGPUClient)
        return mGPUClient;
    return mCPUClient;
}

void oxDMRenderer::startResourceController()
{
    if (mEngineType == SoftwareEngine) {
        mCPUClient = new ox::oxSoftwareRendererResourceRequestClient(false);
        applyBudgets();
        mResourceController->startProcessing({mCPUClient});
    } else {
        mGPUClient = new ox::oxCoreResourceRequestClient(false);
        applyBudgets();
        mResourceController->startProcessing({mGPUClient});
    }
}

void oxDMRenderer::applyBudgets()
{
    if (!mHasGPUBudget)
        return;
    // The clients count in signed bytes: a budget past their range means no limit.
    const auto clamped = [](uint64_t bytes) {
        return int64_t(std::min<uint64_t>(bytes, uint64_t(std::numeric_limits<int64_t>::max())));
    };
    if (mGPUClient)
        mGPUClient->setMaxGPUMemory(clamped(mGPUBudget));
    if (mCPUClient)
        mCPUClient->setMaxCPUMemory(clamped(mCPUBudget));
}

void oxDMRenderer::releaseEngine()
{
    releaseResourceController();
    if (mEngine) {
        mEngine->removeController(&mAnalyzer);
        mEngine->removeController(this);
        if (mOwnedEngine) {
            mEngine->setScene(nullptr);
            if (ox::oxCameraNode* camera = mEngine->getCameraNode())
                camera->removeAllChildren();
        }
    }
    releaseCaptureController();
    mTiledRendering.reset();
    mEngine = nullptr;
    mSceneUpdatePass = nullptr;
    mSoftwareCapture = false;
    mEngineType = NoEngine;
    mDefaultLights = nullptr;
    mOcclusionPass = mSmoothAAPass = mEdgeHighlightPass = nullptr;
    mCapturePass = nullptr;
    mCaptureInterface = nullptr;
    mCaptureBatchPass = nullptr;
    mOwnedEngine.reset();
    // The engine's context pointed at it until the engine went.
    mHierarchyUpdater.reset();
}

void oxDMRenderer::setEngine(ox::oxEngineInterface* engine, Engine type)
{
    releaseEngine();
    mEngine = engine;
    mEngineType = engine ? type : NoEngine;
    if (mEngine)
        mEngine->installController(&mAnalyzer);
}

oxDMRenderer::Engine oxDMRenderer::EngineForSetting(const QString& name)
{
    // Matched exactly: a setting written by hand in another case names no
    // engine this build knows, and a half-made renderer would be worse than none.
    if (name == QLatin1String("deferred"))
        return DeferredEngine;
    if (name == QLatin1String("software"))
        return HasEngine(SoftwareEngine) ? SoftwareEngine : DeferredEngine;
    return NoEngine;
}

bool oxDMRenderer::initializeRenderer(QSettings& settings, oxDMIApplication* application)
{
    const Engine kind = EngineForSetting(settings.value(QStringLiteral("engine")).toString());
    if (kind == NoEngine)
        return false;

    releaseEngine();
    if (kind == SoftwareEngine) {
        initializeSoftwareEngine(settings, application ? application : mApplication);
    } else if (!initializeDeferredEngine(application)) {
        return false;
    }
    mTiledRendering = std::make_unique<ox::oxTiledRendering>(mEngine);
    mEngine->setRenderingMode("standard");
    startResourceController();

    setFXAAEnabled(settings.value(QStringLiteral("engine/useFXAA"), false).toBool());
    setEdgeHiglightEnabled(settings.value(QStringLiteral("engine/useOutline"), false).toBool());
    mBackgroundColor =
        ColorFromString(settings.value(QStringLiteral("engine/backgroundColor")).toString().toStdString());
    setBackgroundEnabled(true);

    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, true);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, true);
    mEngine->setScene(mScene.get());
    mEngine->computeScene();
    return true;
}

bool oxDMRenderer::initializeDeferredEngine(oxDMIApplication* application)
{
    mOwnedEngine = std::make_unique<ox::oxOpenGLEngine>(false);
    auto* engine = static_cast<ox::oxOpenGLEngine*>(mOwnedEngine.get());
    mEngine = engine;
    engine->setNbDrawAfterLastChange(2);
    engine->setComputeFrameOnlyIfPreviousWasConsumed(true);
    QElapsedTimer timer;
    timer.start();
    if (!instanciatePipeline(engine->getStatCollector(), application ? application : mApplication)) {
        releaseEngine();
        return false;
    }
    logInfo("Time to instanciate pipeline ", timer.elapsed());

    timer.restart();
    // The programs' sources are files of the installation beside the
    // catalogue, not resources compiled into the program.
    const std::string resources = ox::oxEnvironmentMapLoader::ResolveDirectory("resources");
    const std::string catalogue = resources + "/XML/oxDMShaders.xml";
    // Without its catalogue the engine draws nothing, but the kernel still
    // runs: the models load and the views answer.
    if (QFileInfo::exists(QString::fromStdString(catalogue))) {
        if (ox::oxShaderMgr* shaders = ox::oxGLRenderer::GetShaderManager())
            shaders->setGLSLCompilationCheckFlags(true, true, true);
        // Only read here: the programs compile when the engine starts on its
        // window's context. The viewer builds its window after the renderer,
        // so no context is current yet and every compile would be refused.
        engine->setShaderXML(catalogue, resources + "/shaders/");
    } else if (ox::oxLog::msInstance) {
        ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
            << "Missing shader catalogue " << catalogue;
    }
    logInfo("Time to set shaders ", timer.elapsed());
    mEngineType = DeferredEngine;
    mEngine->installController(&mAnalyzer);
    mEngine->installController(this);
    mResourceController = std::make_unique<ox::oxResourceController>(mEngine, 1);
    mEngine->installController(mResourceController.get());
    mCaptureController = std::make_unique<KydCaptureController>(false);
    if (mCaptureInterface)
        mCaptureInterface->setCaptureController(mCaptureController.get());
    mEngine->installController(mCaptureController.get());
    return true;
}

void oxDMRenderer::finalizeRenderer()
{
    clearClipFaces();
    if (mEngine)
        mEngine->removeController(&mAnalyzer);
    releaseResourceController();
    releaseCaptureController();
    // The passes belong to the engine's pipeline, which may go before us.
    mPickingPass = nullptr;
    mOcclusionPass = nullptr;
    mSmoothAAPass = nullptr;
    mEdgeHighlightPass = nullptr;
    for (ox::oxNode* node :
         {mAssemblies, mCutPlanes, mMeasurements, mSelection, mText, mVectorial, mPivot, mLineHelper, mFeatures})
        node->removeAllChildren();
}

void oxDMRenderer::setPowerStatusSource(ox::oxPowerStatusReader::Source source)
{
    mPowerReader = std::make_unique<ox::oxPowerStatusReader>(1000, std::move(source));
}

bool oxDMRenderer::isPowerSavingOn()
{
    const ox::oxPowerStatus& status = mPowerReader->getPowerStatus();
    if (status.mPowerSource == ox::oxPowerStatus::OnBattery)
        return true;
    // No battery reads as an unknown supply with an unknown charge (101):
    // a desktop must not save power.
    return status.mPowerSource == ox::oxPowerStatus::UnknownSource && status.mBatteryCharge < 66;
}

void oxDMRenderer::updateController(ox::oxGenericRenderingContext*)
{
    endPick();
    kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr;
    if (!gui)
        return;
    gui->setDynamicLoadingState(mResourceController && mResourceController->isWorking());
    gui->setLeafIconVisible(isPowerSavingOn());
}

void oxDMRenderer::clearController()
{
    // The capture's nodes and scene go with everything else the engine drops.
    if (mCaptureController)
        mCaptureController->clearController();
    if (!mEngine)
        return;
    mEngine->clearAllVisibleSetProducers(true);
    mAnalyzer.clearController();
    if (ox::oxCameraNode* camera = mEngine->getCameraNode())
        camera->setDirty(0, true, false);
}

const ox::oxGenericTransformation<float>& oxDMRenderer::getRootTransform() const
{
    return mAssemblies->getLocalTransform();
}

void oxDMRenderer::setRootTransform(const ox::oxGenericTransformation<float>& transform)
{
    for (ox::oxNode* node : {mAssemblies, mCutPlanes})
        if (!(node->getLocalTransform() == transform))
            node->editLocalTransform(true) = transform;
}

void oxDMRenderer::addAssembly(ox::oxSpatial* node)
{
    mAssemblies->attachChild(node);
}

void oxDMRenderer::clearModels()
{
    if (!mEngine || !mEngine->getScene() || mEngine->getScene()->getNbChildren() == 0)
        return;
    ox::oxSpatial* first = mEngine->getScene()->getChild(0);
    if (!first || !first->IsDerived(ox::oxNode::TYPE))
        return;
    auto* models = static_cast<ox::oxNode*>(first);
    for (int i = models->getNbChildren() - 1; i >= 0; --i)
        models->removeChildAt(i);
}

void oxDMRenderer::setModelsNodeEnabled(bool enabled)
{
    for (ox::oxNode* node : {mAssemblies, mClipFaces}) {
        node->setCullingMode(enabled ? ox::oxSpatial::CULLING_BY_BOUND : ox::oxSpatial::CULLING_HIDDEN);
        node->setDirty(4, false, false);
    }
}

Wm4::Vector3<float> oxDMRenderer::getVisibleCenter() const
{
    KydGetCenterVisitor functor;
    ox::oxSceneGraphVisitor(functor).apply(mAssemblies);
    if (functor.getCount() == 0)
        return mAssemblies->getWorldBound().getCenter();
    return functor.getSum() / float(functor.getCount());
}

void oxDMRenderer::getCameraFrame(Wm4::Vector3<float>& position, Wm4::Matrix3<float>& rotation) const
{
    const ox::oxCameraNode* camera = mEngine ? mEngine->getCameraNode() : nullptr;
    if (!camera)
        return;
    const ox::oxGenericTransformation<float>& placement = camera->getWorldTransform();
    position = placement.GetTranslate();
    rotation = placement.GetRotate();
}

void oxDMRenderer::clearVisibleSets()
{
    if (mEngine)
        mEngine->clearAllVisibleSetProducers(false);
}

void oxDMRenderer::restoreDefaultConfiguration()
{
    if (mEngine)
        mEngine->setRenderingMode("standard");
}

void oxDMRenderer::updateDefaultLights(const Wm4::Box3<float>&)
{
    ox::oxScene* scene = mEngine ? mEngine->getScene() : nullptr;
    if (!scene)
        return;
    if (!mDefaultLights) {
        ox::oxCameraNode* camera = mEngine->getCameraNode();
        if (!camera)
            return;
        // Under the camera, so that the model is lit from the viewer's side
        // however it is turned.
        mDefaultLights = new ox::oxNode;
        camera->attachChild(mDefaultLights);
        // Written in a camera space that looks along -Z with X to the right;
        // the camera node looks along its local X with Z to the right, so
        // (x, y, z) there is (-z, y, x) here. Taken as they stand, two of the
        // lights shone from behind the model towards the viewer, and their
        // grazing reflections washed faces turned sideways to white.
        const auto toCameraNode = [](const float (&v)[3]) { return Wm4::Vector3<float>(-v[2], v[1], v[0]); };
        for (const DefaultLightPlacement& placement : kDefaultLightPlacements) {
            auto* light = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
            light->setAmbient(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
            light->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
            light->setSpecular(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
            light->setExponent(0.01f);
            light->setHotSpot(std::numeric_limits<float>::max());
            light->setFalloff(std::numeric_limits<float>::max());
            light->setPosition(toCameraNode(placement.position));
            light->setDirection(toCameraNode(placement.direction));
            if (mEngineType == SoftwareEngine)
                light->setIntensity(kSoftwareViewLightIntensity);
            mDefaultLights->attachChild(new ox::oxLightNode(light));
        }
        if (mEngineType == SoftwareEngine) {
            // The exposure goes with these lights: a scene lit by others
            // keeps the tone's own.
            if (ox::oxGenericPassPipeline* pipeline = mEngine->getPipeline())
                for (const ox::oxGenericPassPipeline::Configuration& configuration : pipeline->getConfigurations())
                    for (ox::oxGenericPass* pass : configuration.passes)
                        if (auto* lighting = dynamic_cast<ox::oxSoftwareRendererPassComputeLighting*>(pass))
                            lighting->editComputation().setExposure(kSoftwareViewExposure);
            auto* ambient = new ox::oxLight(ox::oxLight::LT_AMBIENT);
            ambient->setAmbient(Wm4::ColorRGB(kSoftwareViewAmbient, kSoftwareViewAmbient, kSoftwareViewAmbient));
            // The software engine scales every light by its intensity, which starts at 0.
            ambient->setIntensity(1.0f);
            mDefaultLights->attachChild(new ox::oxLightNode(ambient));
        }
    }
    const float scale = 200.0f * scene->getWorldBound().getRadius();
    if (scale != 0.0f)
        mDefaultLights->editLocalTransform(true).SetUniformScale(scale);
    mDefaultLights->UpdateGS(true);
}

} // namespace kyd
