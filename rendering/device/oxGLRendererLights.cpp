/*
 * Draws geometry under several lights at once. drawLightBatch packs lights from a list into the
 * member package mUberLights, and drawUberLight then draws the opaque and transparent batches with
 * that package as their shader data. A call reports how many list entries it went through, so the
 * whole list can be covered by adding the result to first until -1 comes back. Packing starts
 * again at slot 0 on each call, so a package is good only until the next one.
 */
#include "rendering/device/oxGLRenderer.h"

#include "rendering/device/detail/oxSpotFalloff.h"

#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/batching/oxTransparencyPassBatchData.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/lights/oxLight.h"

#include "platform/wm4/Wm4Math.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox {

namespace {

// 1 / x, or 0 where x is 0: an exponent of 0 must not put an infinity into
// the shaders, where it turns into NaN at the first product with 0.
float inverseOrZero(float x)
{
    return x != 0.0f ? 1.0f / x : 0.0f;
}

// Row vector times the view matrix, with or without its translation.
void toView(const Wm4::Matrix4<float>* view, const Wm4::Vector3<float>& v, bool point, float out[3])
{
    for (int column = 0; column < 3; ++column) {
        // With no view matrix the vector goes through unchanged, in the coordinates the light
        // stores.
        if (!view) {
            out[column] = v[column];
            continue;
        }
        const Wm4::Matrix4<float>& m = *view;
        // The translation sits in row 3, so only a point takes it and a direction keeps its length
        // under a pure rotation. With an identity rotation and a row 3 of (0, 0, -5), the vector
        // (1, 2, 3) becomes (1, 2, -2) as a point and stays (1, 2, 3) as a direction.
        out[column] = v[0] * m(0, column) + v[1] * m(1, column) + v[2] * m(2, column) + (point ? m(3, column) : 0.0f);
    }
}

void copyColor(const Wm4::ColorRGB& color, float out[3])
{
    out[0] = color.R();
    out[1] = color.G();
    out[2] = color.B();
}

// Fills one slot across the package's parallel arrays. The slot must be below kMaxLights, which
// the loop in drawLightBatch ensures. A bleed value of 50 is stored as 0.5.
void pack(const oxLight& light, const Wm4::Matrix4<float>* view, UberLightDataPackage& package, int slot)
{
    const std::size_t s = std::size_t(slot);
    package.mLights[s] = const_cast<oxLight*>(&light);
    toView(view, light.getPosition(), true, package.mPositions[s]);
    toView(view, light.getDVector(), false, package.mDirections[s]);
    copyColor(light.getDiffuse(), package.mDiffuse[s]);
    copyColor(light.getSpecular(), package.mSpecular[s]);
    package.mIntensities[s] = light.getIntensity();
    package.mBleeds[s] = light.getBleedValue() / 100.0f;
    package.mCosAngles[s] = light.getCosAngle();
    package.mInverseExponents[s] = inverseOrZero(light.getExponent());
    const float hotSpot = light.getHotSpot();
    const float falloff = light.getFalloff();
    const float toRadians = Wm4::Math<float>::DEG_TO_RAD;
    float* attenuation = package.mAttenuations[s];
    attenuation[1] = light.getFarAttenuationStart();
    attenuation[2] = light.getFarAttenuationEnd();
    // Elements 0 and 3 depend on the light's type, while 1 and 2 hold the far range for all of
    // them. A point light turns both angles into radians, so a falloff of 90 becomes about 1.571.
    // A spot converts the hot spot here and leaves its falloff to spotFalloffFactor; other types
    // pass both numbers through unscaled.
    switch (light.getType()) {
    case oxLight::LT_SPOT:
        attenuation[0] = detail::spotFalloffFactor(hotSpot, falloff);
        attenuation[3] = hotSpot * toRadians;
        break;
    case oxLight::LT_POINT:
        attenuation[0] = falloff * toRadians;
        attenuation[3] = hotSpot * toRadians;
        break;
    default:
        attenuation[0] = falloff;
        attenuation[3] = hotSpot;
        break;
    }
    package.mDiffuseUsed[s] = light.getDiffuseUsed() ? 1.0f : 0.0f;
    package.mSpecularUsed[s] = light.getSpecularUsed() ? 1.0f : 0.0f;
    package.mFarOn[s] = light.getFarOn();
    package.mCastShadow[s] = light.getCastShadow() ? 1.0f : 0.0f;
}

} // namespace

// Returns the number of entries consumed, holes included, or -1 once first is past the end. With
// room for two lights, a list of spot, null, shadow-casting point, spot packs two lights from 0
// and returns 3, so the next call starts at the last spot.
int32_t oxGLRenderer::drawLightBatch(const std::vector<oxLight*>& lights, std::size_t first,
                                     oxOpenGLPassRenderingContext* context, oxBatchContexts& opaque,
                                     oxBatchContexts& transparent, uint32_t spotPass, uint32_t directionalPass,
                                     uint32_t pointPass, bool drawOpaque)
{
    if (first >= lights.size())
        return -1;
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    const Wm4::Matrix4<float>* view = camera ? &camera->getView() : nullptr;
    UberLightDataPackage& package = mUberLights;
    int packed = 0;
    int shadows = 0;
    std::size_t next = first;
    while (next < lights.size() && packed < UberLightDataPackage::kMaxLights) {
        // A hole in the list is stepped over: it takes no slot.
        const oxLight* light = lights[next++];
        if (!light)
            continue;
        pack(*light, view, package, packed++);
        package.mLastType = int32_t(light->getType());
        if (!light->getCastShadow())
            continue;
        // A shadow-casting point light needs the batch's last shadow slot.
        if (light->getType() == oxLight::LT_POINT || ++shadows == UberLightDataPackage::kMaxShadowLights)
            break;
    }
    package.mCount = packed;
    // A stretch of holes alone packs nothing and leaves mLastType from an earlier call, so drawing
    // is skipped; the result still moves the caller forward.
    if (packed > 0)
        drawUberLight(package.mLastType, package, context, opaque, transparent, spotPass, directionalPass, pointPass,
                      drawOpaque);
    return int32_t(next - first);
}

// The type picks one pass for the whole package, and drawLightBatch hands over the type of the
// last light packed. A type without a pass draws nothing.
void oxGLRenderer::drawUberLight(int32_t type, UberLightDataPackage& package, oxOpenGLPassRenderingContext* context,
                                 oxBatchContexts& opaque, oxBatchContexts& transparent, uint32_t spotPass,
                                 uint32_t directionalPass, uint32_t pointPass, bool drawOpaque)
{
    uint32_t pass = 0;
    switch (type) {
    case oxLight::LT_DIRECTIONAL: pass = directionalPass; break;
    case oxLight::LT_POINT: pass = pointPass; break;
    case oxLight::LT_SPOT: pass = spotPass; break;
    default: return;
    }
    oxShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
    if (!shaders)
        return;
    oxTransparencyPassBatchData data(&package);
    auto drawAll = [&](oxBatchContexts& batches, DrawCallback before) {
        // Entries past mUsed are not drawn, and the vector's size caps the count.
        const std::size_t used = std::min<std::size_t>(std::size_t(batches.mUsed), batches.mBatches.size());
        for (std::size_t i = 0; i < used; ++i) {
            oxBatchRenderContext* batch = batches.mBatches[i];
            if (!batch || batch->mObjects.empty())
                continue;
            // Without the light's program the batch would be drawn with the
            // manager's default one: it is left out instead.
            oxShader* lit = shaders->getItemBasedPassShader(pass, batch->mObjects.front());
            if (!lit)
                continue;
            // The light's program, chosen by the batch's first object, replaces the batch's shader
            // for this draw only, so the batch comes out unchanged.
            oxShader* own = batch->mShader;
            batch->mShader = lit;
            batch->draw(context, before, nullptr, &data);
            batch->mShader = own;
        }
    };
    if (drawOpaque) {
        glEnable(GL_DEPTH_TEST);
        // Equal depths must pass, or a surface already in the depth buffer would reject its own
        // fragments when drawn again.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        drawAll(opaque, &SendLightDataToTransparentShaderUberNoOpacity);
    }
    // Transparent surfaces are tested against the depth buffer but do not write to it, so they
    // cannot hide one another. These settings stay in force on return.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    drawAll(transparent, &SendLightDataToTransparentShaderUber);
}

} // namespace ox
