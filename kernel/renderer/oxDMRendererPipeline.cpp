#include "kernel/renderer/oxDMRenderer.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/BRDFPass.h"
#include "kernel/passes/IPCOcclusionPass.h"
#include "kernel/passes/kydHighlightNarrowingPass.h"
#include "kernel/passes/kydKeptLightingPass.h"
#include "kernel/passes/kydKeptPicturePass.h"
#include "kernel/passes/kydOutTextureRegisterPass.h"
#include "kernel/passes/kydPulseFramePass.h"
#include "kernel/passes/kydPipelineNames.h"
#include "kernel/passes/oxCopyDepthBufferPass.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/passes/oxGLFillGBufferPass.h"
#include "kernel/passes/oxGLLayerBlendPass.h"
#include "kernel/passes/oxGhostPostProcessPass.h"
#include "kernel/passes/oxGLRasterPickingPass.h"
#include "kernel/renderer/oxGLCapturePass.h"

#include "rendering/fx/EdgeHighlightPass.h"
#include "rendering/fx/SmoothAAPass.h"
#include "rendering/overlay/ox2DPrimitivesPass.h"
#include "rendering/passes/GBufferFormat.h"
#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxPassTextures.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/nodes/oxNode.h"

#include "system/oxLog.h"

#include <GL/glew.h>

namespace kyd {

void oxDMRenderer::createGBufferFormat(ox::GBufferFormat& format)
{
    format.textureTarget = GL_TEXTURE_2D;
    format.depthFormat = GL_DEPTH24_STENCIL8;
    format.colorPrecision = 0;
    // Static: a frame that keeps the G-buffer ("CleanGBuffer" false) finds
    // the previous frame's content still there.
    format.colorAttachments.clear();
    for (const char* name : {kGBufferNormalName, kGBufferSpecularName, kGBufferColorName})
        format.colorAttachments.emplace_back(ox::TM_STATIC, name);
    format.depthTextureMode = ox::TM_STATIC;
    format.depthTextureName = kGBufferDepthTextureName;
}

bool oxDMRenderer::instanciatePipeline(ox::oxStatisticsCollector* statistics, oxDMIApplication* application)
{
    if (!mEngine || !mEngine->getPipeline())
        return true;
    ox::GBufferFormat format;
    createGBufferFormat(format);
    mEngine->getPipeline()->setStatisticsCollector(statistics);
    createMainPipe(application, statistics, mEngine->getPipeline(), format, kMaterialShaderBase, nullptr);
    mEngine->updateRenderingModes();
    // A main configuration whose passes miss a required variable would
    // draw nothing, frame after frame: the start fails instead.
    ox::oxGenericPassPipelineCompileContext context;
    if (!mEngine->getPipeline()->validateConfiguration(mEngine->getPipeline()->editConfiguration("standard"),
                                                       &context)) {
        if (ox::oxLog::msInstance)
            ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
                << "The main render configuration does not compile";
        return false;
    }
    return true;
}

void oxDMRenderer::createMainPipe(oxDMIApplication* application, ox::oxStatisticsCollector* statistics,
                                  ox::oxGenericPassPipeline* pipeline, const ox::GBufferFormat& format,
                                  const std::string& shaderBase, ox::oxTexture*)
{
    createCapturePass(statistics, format, kMainPipeName, shaderBase);
    kydMaterialManager* materials = application ? application->getMaterialManager() : nullptr;
    ox::oxMaterialState* highlight = materials ? materials->getHighlightMaterial() : nullptr;

    auto* gbuffer = new ox::oxOpenGLPassCreateGBuffer(kMainPipeName);
    auto* lightVisibility = new ox::oxLightVisibilityPass(kMainPipeName);
    auto* occlusion = new IPCOcclusionPass(kMainPipeName);
    auto* batches = new oxGLBuildBatchesPass(application);
    auto* fill = new oxGLFillGBufferPass(kMainPipeName, kOpaqueBatchesName, highlight, false);
    auto* lighting = new BRDFPass(kMainPipeName, kEnvironmentMapFolder, true, ox::kReconstructedDepthName);
    auto* keepLighting = new kydKeptLightingPass(kMainPipeName);
    auto* narrowing = new kydHighlightNarrowingPass(kMainPipeName);
    auto* smoothing = new ox::FX::SmoothAAPass(kMainPipeName);
    auto* edges = new ox::FX::EdgeHighlightPass(kMainPipeName);
    auto* keepOpaque = new kydOutTextureRegisterPass(kMainPipeName, kOpaqueTextureName);
    auto* copyDepth = new oxCopyDepthBufferPass(kMainPipeName, kOpaqueDepthName, kGhostBatchesName);
    auto* ghostFill = new oxGLFillGBufferPass(kGhostPipeName, kGhostBatchesName, highlight, true);
    auto* ghostLighting = new oxGhostPostProcessPass(kEnvironmentMapFolder);
    auto* blend = new oxGLLayerBlendPass(kMainPipeName, kOpaqueTextureName, kGhostTextureName, kOpaqueDepthName,
                                         kGhostBatchesName);
    auto* overlays = new ox::ox2DPrimitivesPass(kMainPipeName);
    // A frame of the selection's pulse alone is made from the last whole one;
    // once the pulse's ends are kept, before the scene is walked at all.
    auto* keepPicture = new kydKeptPicturePass(kMainPipeName);
    auto* pulseFrame = new kydPulseFramePass(kMainPipeName, keepPicture);

    gbuffer->setFormat(format);
    // The fill pass clears the G-buffer at every frame that does not keep it.
    gbuffer->setRefilledEveryFrame(true);
    // The analyser belongs to the renderer: its visible set's address is
    // known before the configuration compiles.
    occlusion->setSceneGraphAnalyzer(&mAnalyzer);
    occlusion->setLODPolicy(mLodPolicy.get());
    for (int list = 0; list < oxGLBuildBatchesPass::kListCount; ++list)
        batches->setShaderBaseName(list, shaderBase);
    batches->setCutPlaneRoot(mCutPlanes);
    fill->setPulseSource(materials);
    keepPicture->setPulseSource(materials);
    blend->setLerpFactor(0.5f);
    overlays->setRootNode(mAllFeatures);
    smoothing->setEnabled(mFXAAEnabled);
    edges->setEnabled(mEdgeHighlightEnabled);
    // The layer blend puts the background colour wherever the scene depth is
    // clear and reads the opaque picture nowhere else: lighting and edges
    // leave those pixels alone.
    lighting->setBackgroundDrawn(false);
    edges->setBackgroundDrawn(false);
    // A light is drawn only where it reaches a drawn item: the opaque ones
    // for the opaque layer, the selected ones for a frame of the highlight
    // alone, the ghosts for the pixels the ghosts won.
    lighting->setReachList(kOpaqueBatchesName, false);
    lighting->setRelitReachList(kHighlightBatchesName);
    ghostLighting->setReachList(kGhostBatchesName, true);
    mOcclusionPass = occlusion;
    mSmoothAAPass = smoothing;
    mEdgeHighlightPass = edges;
    // After the opaque picture is kept, while the G-buffer still holds the
    // opaque layer; it runs only in the frame after a point pick.
    auto* picking = new oxGLRasterPickingPass(this);
    picking->setEnabled(false);
    setPickingPass(picking);

    ox::oxGenericPassPipeline::Configuration configuration("standard", "deferred rendering");
    for (ox::oxGenericPass* pass : std::initializer_list<ox::oxGenericPass*>{
             gbuffer, mCapturePass, pulseFrame, lightVisibility, occlusion, batches, fill, lighting, keepLighting, edges, keepOpaque, picking, copyDepth,
             ghostFill, ghostLighting, blend, narrowing, smoothing, overlays, keepPicture})
        if (pass)
            configuration.pushPass(pass);
    (void)pipeline->addConfiguration(configuration, false);
}

} // namespace kyd
