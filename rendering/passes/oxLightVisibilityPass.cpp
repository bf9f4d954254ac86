/*
 * Keeps one entry per collected light and works out its visible flag again on each run that has a
 * scene. A run refills the list if needed, clears the flags, then tests the eligible lights
 * against a frustum built from the current camera. Variable resolution hands the pipeline the
 * address of the list, and run edits that same object in place, so readers must come after this
 * pass in the frame.
 */
#include "rendering/passes/oxLightVisibilityPass.h"

#include "rendering/passes/GetAllLightsVisibilityFunctor.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include "platform/wm4/Wm4Frustum3.h"
#include "platform/wm4/Wm4IntrSphere3Frustum3.h"
#include "platform/wm4/Wm4Sphere3.h"

namespace ox {

namespace {

// Root dirty bits that tell of added, removed or changed lights.
constexpr uint32_t kLightChangeBits = 0x2 | 0x20;

} // namespace

oxLightVisibilityPass::oxLightVisibilityPass(const std::string& name) : oxOpenGLPass(name)
{}

oxLightVisibilityPass::~oxLightVisibilityPass() = default;

std::string oxLightVisibilityPass::getStats()
{
    return mStats;
}

void oxLightVisibilityPass::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    // Optional: the pointer stays null when it is not resolved, and run then uses mode 0. The
    // value is read through the pointer on each run.
    oxGenericPassPipeline::ResolveInputVariable(pipelinevar::kLightPassType, pipelinevar::kIntType,
                                                reinterpret_cast<void**>(&mLightPassType), context, true);
    oxGenericPassPipeline::DeclareOutputVariable(pipelinevar::kVisibleLights, pipelinevar::kVisibleLightsType, &mLights,
                                                 context);
}

bool oxLightVisibilityPass::shouldSendLight(const oxLight* light)
{
    return light && light->getType() != oxLight::LT_AMBIENT && light->getOn() && !light->isIgnored();
}

void oxLightVisibilityPass::run()
{
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    oxScene* root = context ? context->mScene : nullptr;
    // Without a scene the list and its flags stay as the previous run left them.
    if (!root)
        return;
    // A scene without lights leaves the list empty, so it is walked again on every run.
    if ((root->getDirtinessFlags() & kLightChangeBits) || mLights.empty()) {
        GetAllLightsVisibilityFunctor collect(&mLights);
        oxSceneGraphVisitor(collect).apply(root);
    }
    // This has to come before the early return below: without a camera, or with a mode such as 3,
    // no light may keep its flag from the previous frame.
    for (oxVisibleLight& entry : mLights)
        entry.visible = false;

    const oxCamera* camera = context->getCamera();
    const int32_t mode = mLightPassType ? *mLightPassType : 0;
    if (!camera || mode < 0 || mode > 2)
        return;
    const Wm4::Frustum3<float> frustum(camera->GetLocation(), camera->GetDVector(), camera->GetUVector(),
                                       camera->GetRVector(), camera->GetDMin(), camera->GetDMax(), camera->GetUMax(),
                                       camera->GetRMax());
    for (oxVisibleLight& entry : mLights) {
        const oxLight* light = entry.light.get();
        // A light that is switched off or ambient stays in the list with its flag false, so
        // readers must check the flag and not just the presence of an entry.
        if (!shouldSendLight(light))
            continue;
        const oxGeometry* volume = light->getBoundingVolume();
        switch (mode) {
        case 0: entry.visible = oxMeshUtils::intersectionLightCamera(light, frustum, *camera, 1.0f, false); break;
        case 1:
            // The last argument turns on the limit to the visible depth; without a bounding volume
            // this gives the same call as mode 0.
            entry.visible = oxMeshUtils::intersectionLightCamera(light, frustum, *camera, 1.0f, volume != nullptr);
            break;
        case 2:
            if (volume) {
                const oxBoundingVolume& bound = volume->getModelBound();
                const Wm4::Sphere3<float> sphere(bound.getCenter(), bound.getRadius());
                // Both tests must pass: a sphere outside the frustum settles the result, and the
                // range test is then not run.
                entry.visible = Wm4::IntrSphere3Frustum3<float>(sphere, frustum).Test() &&
                                oxMeshUtils::intersectionLightCamera(light, frustum, *camera, 1.0f, false);
            } else {
                entry.visible = oxMeshUtils::intersectionLightCamera(light, frustum, *camera, 1.0f, false);
            }
            break;
        default: break;
        }
    }
}

} // namespace ox
