/*
 * Draws thumbnails off screen, one capture at a time, around a single request object that the
 * capture controller holds. The request forms check that a capture can be served, start it through
 * createCapture, add their nodes and leave background, scene and camera to finishThumbnailRequest.
 * The caller then polls getThumbnail until the picture is ready, which also ends the capture. With
 * the OpenGL engine a nested deferred pipeline built here does the drawing; software captures skip
 * that pipeline and its checks. The thumbnail scene's lights are made on first use and moved for
 * each later call.
 */
#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/passes/BRDFPass.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxGLBuildCaptureBatchesPass.h"
#include "kernel/passes/oxGLFillGBufferPass.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/SoftwareThumbnailRenderer.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/renderer/oxGLCapturePass.h"

#include "rendering/passes/GBufferFormat.h"
#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"

#include "platform/wm4/Wm4Box3.h"
#include "platform/wm4/Wm4Sphere3.h"

#include <cstdio>
#include <string>

namespace kyd {

namespace {

inline constexpr const char* kCaptureSuffix = "_CAPTURE";
// Written out in full rather than built from the suffix above, so changing one does not change the
// other.
inline constexpr const char* kCaptureReconstructedDepth = "RECONSTRUCTED_DEPTH_CAPTURE";

} // namespace

// Builds the capture pass with a pipeline nested inside it, and fills the three capture members
// that the rest of the code tests for null. The capture pass is not added to any pipeline here; it
// is reached through mCapturePass.
void oxDMRenderer::createCapturePass(ox::oxStatisticsCollector* statistics, const ox::GBufferFormat& format,
                                     const std::string& passName, const std::string& shaderBase)
{
    auto* capture = new oxGLCapturePass(this, passName);
    // White diffuse with ambient, emissive and specular all black: a surface in this material
    // shows only the diffuse light that falls on it.
    auto* material = new ox::oxMaterialState;
    material->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    material->setAmbient(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    material->setAlpha(1.0f);
    material->setEmissive(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    material->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    capture->setCaptureMaterial(material);
    mCapturePass = capture;
    // The same object as mCapturePass, seen through its interface. While this is null, the request
    // forms refuse every capture that is not a software one.
    mCaptureInterface = capture;

    auto* pipeline = new ox::oxGenericPassPipeline;
    pipeline->setStatisticsCollector(statistics);
    // Captures draw into textures of their own: the view's G-buffer keeps
    // its content while a thumbnail is drawn in the middle of the frame.
    ox::GBufferFormat captureFormat = format;
    // The loop works on a copy, so the caller's format keeps its names. An attachment named "A"
    // becomes "A_CAPTURE" here.
    for (auto& attachment : captureFormat.colorAttachments)
        attachment.second += kCaptureSuffix;
    captureFormat.depthTextureName += kCaptureSuffix;
    // The capture pass must be given the renamed depth texture, the same name the G-buffer pass
    // below receives in its format; otherwise the two would refer to different textures.
    capture->setDepthTextureName(captureFormat.depthTextureName);
    auto* gbuffer = new ox::oxOpenGLPassCreateGBuffer(kCapturePipeName);
    gbuffer->setFormat(captureFormat);
    auto* lights = new ox::oxLightVisibilityPass(kCapturePipeName);
    auto* batches = new oxGLBuildCaptureBatchesPass;
    batches->setShaderBaseName(shaderBase);
    mCaptureBatchPass = batches;
    capture->setCaptureBatchesPass(batches);
    // Without an application or a material manager the fill pass is built with a null highlight
    // material.
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    auto* fill = new oxGLFillGBufferPass(kCapturePipeName, kOpaqueBatchesName,
                                         materials ? materials->getHighlightMaterial() : nullptr, false);
    auto* lighting = new BRDFPass(kCapturePipeName, kEnvironmentMapFolder, true, kCaptureReconstructedDepth);

    ox::oxGenericPassPipeline::Configuration configuration(kCapturePipeName, "capture deferred rendering");
    // The order matters: the G-buffer has to exist and the batches have to be built before the
    // fill pass draws them, and the lighting pass comes last because it shades what the fill pass
    // wrote.
    for (ox::oxGenericPass* pass : std::initializer_list<ox::oxGenericPass*>{gbuffer, lights, batches, fill, lighting})
        configuration.pushPass(pass);
    (void)pipeline->addConfiguration(configuration, false);
    (void)pipeline->activateConfiguration(kCapturePipeName, false);
    // No member keeps the nested pipeline, so from here on it is reached only through the capture
    // pass.
    capture->setSubPipeline(pipeline, true);
}

// Detaches the controller from everything that refers to it before destroying it. A second call
// does nothing more, because the controller is then null. mCaptureInterface stays set, so
// afterwards it is the missing controller that makes the OpenGL request forms return false.
void oxDMRenderer::releaseCaptureController()
{
    // It draws with the controller's request.
    mSoftwareThumbnails.reset();
    if (!mCaptureController)
        return;
    // The engine and the capture pass are told to let go while the controller still exists;
    // destroying it first would leave them with a dangling pointer.
    if (mEngine)
        mEngine->removeController(mCaptureController.get());
    if (mCaptureInterface)
        mCaptureInterface->setCaptureController(nullptr);
    mCaptureController->clearController();
    mCaptureController.reset();
}

// Stays true after the picture is finished, until getThumbnail has collected it.
bool oxDMRenderer::hasCaptureRequest() const
{
    return mCaptureController && mCaptureController->isActive();
}

// The reference points into the controller, which reuses one request for all captures: a later
// capture overwrites it, and releaseCaptureController ends its life.
KydCaptureController::Request& oxDMRenderer::createCapture(int width, int height, uint32_t id, const Material& material)
{
    // The request forms get here without a controller only for software captures; for the others
    // they have already returned false.
    if (!mCaptureController)
        mCaptureController = std::make_unique<KydCaptureController>(false);
    KydCaptureController& controller = *mCaptureController;
    controller.setActive(true);
    controller.setPending(true);
    KydCaptureController::Request& request = controller.editRequest();
    // The reset must precede the setters, since the request may still hold the values of the
    // previous capture.
    request.reset(false);
    request.setSizeAndId(width, height, id);
    request.setMaterial(material.material.get(), material.texture.get());
    return request;
}

namespace {

// The rest of every thumbnail request: background, scene and a camera
// framing the nodes from the corner of the current frame.
void finishThumbnailRequest(KydCaptureController::Request& request, const oxDMRenderer& renderer,
                            const oxDMManager* manager, ox::oxScene* scene, bool blankMaterial, bool transparent)
{
    // A transparent thumbnail is cleared to white with zero alpha; the others take the view's
    // background colour.
    const Wm4::ColorRGBA background =
        transparent ? Wm4::ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f) : renderer.getBackgroundColor();
    request.setScene(scene, blankMaterial, background);
    Wm4::Box3<float> frame;
    frame.Center = Wm4::Vector3<float>::ZERO;
    Wm4::Vector3<float> up = Wm4::Vector3<float>::UNIT_Y;
    // Without a manager the world axes serve as the frame, with Y up.
    if (manager) {
        manager->getCurrentFrame(frame.Axis[0], frame.Axis[1], frame.Axis[2]);
        up = manager->getReferenceAxe();
    } else {
        frame.Axis[0] = Wm4::Vector3<float>::UNIT_X;
        frame.Axis[1] = Wm4::Vector3<float>::UNIT_Y;
        frame.Axis[2] = Wm4::Vector3<float>::UNIT_Z;
    }
    // Only the axes carry information so far: the box is centred on the origin with a half size of
    // 1. Callers must add their nodes before calling, because the box is fitted here and the
    // camera is then framed on it.
    frame.Extent[0] = frame.Extent[1] = frame.Extent[2] = 1.0f;
    request.fitBox(frame);
    request.frameCamera(frame, up);
}

} // namespace

// The component is ignored; the instance alone decides the node. Every check comes before
// createCapture, so a refused request leaves the current capture untouched.
bool oxDMRenderer::requestRendererThumbnail(oxDMInstanceId instance, oxDMComponentId, int width, int height,
                                            const Material& material, ox::oxScene* scene, uint32_t id,
                                            bool blankMaterial, bool transparent)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    ox::oxSpatial* node = manager ? manager->getInstanceSpatial(instance) : nullptr;
    if (!node || (!mSoftwareCapture && (!mCaptureInterface || !mCaptureController)))
        return false;
    KydCaptureController::Request& request = createCapture(width, height, id, material);
    request.addSpatial(node);
    finishThumbnailRequest(request, *this, manager, scene, blankMaterial, transparent);
    return true;
}

// Draws the component's first instance. The ready flag is dropped before the lookup, so a picture
// finished earlier is not handed out for this request. Without a manager the default id is passed
// on, and the call below returns false.
bool oxDMRenderer::requestRendererThumbnail(oxDMComponentId component, int width, int height, const Material& material,
                                            ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent)
{
    if (mCaptureInterface)
        mCaptureInterface->setPictureReady(false);
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const oxDMInstanceId first = manager ? manager->getComponentFirstInstanceId(component) : oxDMInstanceId();
    return requestRendererThumbnail(first, component, width, height, material, scene, id, blankMaterial, transparent);
}

// The component looked up here only selects the overload above, which does not use it.
bool oxDMRenderer::requestRendererThumbnail(oxDMInstanceId instance, int width, int height, const Material& material,
                                            ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent)
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const oxDMComponentId component = manager ? manager->getComponentId(instance) : oxDMComponentId();
    return requestRendererThumbnail(instance, component, width, height, material, scene, id, blankMaterial,
                                    transparent);
}

// Unlike an instance without a node, a null node still starts a capture, with nothing added to it,
// and returns true.
bool oxDMRenderer::requestRendererThumbnail(ox::oxSpatial* node, int width, int height, const Material& material,
                                            ox::oxScene* scene, uint32_t id, bool blankMaterial, bool transparent)
{
    if (!mSoftwareCapture && (!mCaptureInterface || !mCaptureController))
        return false;
    KydCaptureController::Request& request = createCapture(width, height, id, material);
    if (node)
        request.addSpatial(node);
    finishThumbnailRequest(request, *this, mApplication ? mApplication->getDMManager() : nullptr, scene, blankMaterial,
                           transparent);
    return true;
}

// An empty list is not refused: the capture starts and the result is true.
bool oxDMRenderer::requestRendererThumbnail(const std::vector<ox::oxSpatial*>& nodes, int width, int height,
                                            const Material& material, ox::oxScene* scene, uint32_t id,
                                            bool blankMaterial, bool transparent)
{
    if (!mSoftwareCapture && (!mCaptureInterface || !mCaptureController))
        return false;
    KydCaptureController::Request& request = createCapture(width, height, id, material);
    request.addSpatials(nodes);
    finishThumbnailRequest(request, *this, mApplication ? mApplication->getDMManager() : nullptr, scene, blankMaterial,
                           transparent);
    return true;
}

// The manager resolves the ids. Without one, the capture still starts, with no nodes, and the
// result is true.
bool oxDMRenderer::requestRendererThumbnail(const std::vector<oxDMInstanceId>& instances, int width, int height,
                                            const Material& material, ox::oxScene* scene, uint32_t id,
                                            bool blankMaterial, bool transparent)
{
    if (!mSoftwareCapture && (!mCaptureInterface || !mCaptureController))
        return false;
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    KydCaptureController::Request& request = createCapture(width, height, id, material);
    if (manager)
        request.addInstances(instances, *manager);
    finishThumbnailRequest(request, *this, manager, scene, blankMaterial, transparent);
    return true;
}

// Meant to be polled. On the OpenGL path the picture and id are written only when ready comes back
// true, and each picture is handed out once: the next call finds the controller inactive.
void oxDMRenderer::getThumbnail(QImage& picture, uint32_t& id, bool& ready)
{
    if (mSoftwareCapture) {
        getSoftwareThumbnail(picture, id, ready);
        return;
    }
    ready = false;
    if (!mCaptureInterface || !mCaptureController || !mCaptureController->isActive())
        return;
    ready = mCaptureInterface->isPictureReady();
    if (!ready)
        return;
    // Picture and id are copied out before the reset at the end clears the request for the next
    // capture.
    KydCaptureController::Request& request = mCaptureController->editRequest();
    picture = request.picture;
    id = request.id;
    mCaptureInterface->setPictureReady(false);
    mCaptureController->setActive(false);
    request.reset(false);
}

// Without a batch pass the call has no effect, and the mode is not remembered for a pass built
// later.
void oxDMRenderer::setBlankMaterialMode(bool blank)
{
    if (mCaptureBatchPass)
        mCaptureBatchPass->setBlankMaterialMode(blank);
}

void oxDMRenderer::updateThumbnailDefaultLights(const Wm4::Sphere3<float>& bounds, const Wm4::Vector3<float>& d,
                                                const Wm4::Vector3<float>& u, const Wm4::Vector3<float>& r)
{
    // Runs on the first call only. The two point lights must stay at indices 0 and 1, because the
    // placement loop below addresses them by position; the ambient light follows them.
    if (mThumbnailLights.empty()) {
        for (int index = 0; index < 2; ++index) {
            char name[48];
            auto* light = new ox::oxLight(ox::oxLight::LT_POINT);
            light->setDiffuse(Wm4::ColorRGB(kThumbnailLightDiffuse, kThumbnailLightDiffuse, kThumbnailLightDiffuse));
            light->setSpecular(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
            // Only the first light produces highlights.
            light->setSpecularUsed(index == 0);
            light->setCastShadow(false);
            light->setFarOn(0.0f);
            // The software engine scales every light by its intensity, which starts at 0.
            if (mSoftwareCapture)
                light->setIntensity(1.0f);
            std::snprintf(name, sizeof(name), "Thumbnail light #%d", index);
            light->SetName(name);
            auto* node = new ox::oxLightNode(light);
            std::snprintf(name, sizeof(name), "Thumbnail light node #%d", index);
            node->SetName(name);
            mThumbnailScene->attachChild(node);
            mThumbnailLights.push_back(node);
        }
        // The software engine has no environment light: an ambient one
        // keeps the faces turned away from both lights readable.
        if (mSoftwareCapture) {
            auto* ambient = new ox::oxLight(ox::oxLight::LT_AMBIENT);
            ambient->setAmbient(Wm4::ColorRGB(kThumbnailAmbient, kThumbnailAmbient, kThumbnailAmbient));
            ambient->setIntensity(1.0f);
            auto* node = new ox::oxLightNode(ambient);
            mThumbnailScene->attachChild(node);
            mThumbnailLights.push_back(node);
        }
    }
    // For perpendicular unit vectors the lights stand about 8.7 radii from the centre, on opposite
    // sides. With u (0,1,0), r (1,0,0), d (0,0,-1) and radius 2, the offset is (-1,1,1) times 10,
    // so (-10,10,10): light 0 goes to the centre plus that, light 1 to the centre minus it. A
    // radius of 0 puts both at the centre.
    const Wm4::Vector3<float> offset = (u - r - d) * (bounds.Radius * 5.0f);
    for (int index = 0; index < 2; ++index) {
        ox::oxLightNode* node = mThumbnailLights[std::size_t(index)];
        node->editLocalTransform(true).SetTranslate(index == 0 ? bounds.Center + offset : bounds.Center - offset);
        node->setDirty(0, true, false);
    }
}

} // namespace kyd
