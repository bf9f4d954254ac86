/*
 * Adds the light of the visible lights to the accumulation frame buffer, one additive draw after
 * another. composeLighting sets the shared GL state, picks a shader and a Send function by the
 * light's type, and asks ComputeLightVolume for a bounding shape. Lights without one go to
 * renderFullScreenLight, point lights whose areas are known to renderLightInAreas, and the others
 * to renderLight, which marks the volume in the stencil, shades the marked pixels and resets the
 * marks. A light's shader must be current before its Send function runs, since uniforms go to the
 * manager's current shader. Matrices serve row vectors, so a product applies from left to right.
 */
#include "rendering/passes/oxOpenGLPassLightingComposer.h"

#include "rendering/device/oxGLPrimitives.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/detail/oxSpotFalloff.h"
#include "rendering/lighting/oxPhongIlluminationModel.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/nodes/oxScene.h"

#include "system/oxLog.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector4.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ox {

using Wm4::Matrix4;
using Wm4::Vector2;
using Wm4::Vector3;
using Wm4::Vector4;

namespace {

// Process-wide: an empty scene would otherwise log every frame.
bool sWarnedNoLights = false;

// Root dirty bits that tell of added, removed or changed lights.
constexpr uint32_t kLightChangeBits = 0x2 | 0x20;

Matrix4<float> scaleMatrix(const Vector3<float>& scale)
{
    Matrix4<float> m = Matrix4<float>::IDENTITY;
    m(0, 0) = scale.X();
    m(1, 1) = scale.Y();
    m(2, 2) = scale.Z();
    return m;
}

// The offset sits in the bottom row because points are row vectors: (x, y, z, 1) . m adds row 3 to
// the point.
Matrix4<float> translationMatrix(const Vector3<float>& position)
{
    Matrix4<float> m = Matrix4<float>::IDENTITY;
    m(3, 0) = position.X();
    m(3, 1) = position.Y();
    m(3, 2) = position.Z();
    return m;
}

// For row vectors: v . R turns v by the negated angle about the axis.
Matrix4<float> rotationMatrix(float angle, const Vector3<float>& axis)
{
    Matrix4<float> m = Matrix4<float>::IDENTITY;
    if (angle == 0.0f)
        return m;
    const Wm4::Matrix3<float> column(axis, -angle);
    // The transpose of the column form: row vector times it equals the
    // column form applied to the column vector.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = column(c, r);
    return m;
}

// W is dropped, not divided by, so the matrix must be affine, as a view matrix is.
// ComputeScreenBounds does its own division for the projection.
Vector3<float> transformPoint(const Vector3<float>& p, const Matrix4<float>& m)
{
    const Vector4<float> v = Vector4<float>(p.X(), p.Y(), p.Z(), 1.0f) * m;
    return Vector3<float>(v.X(), v.Y(), v.Z());
}

// The direction in view space, normalised over all four components, or zero.
Vector3<float> viewDirection(const Vector3<float>& d, const Matrix4<float>& view)
{
    // A W of 0 keeps the view's translation out of the result.
    const Vector4<float> v = Vector4<float>(d.X(), d.Y(), d.Z(), 0.0f) * view;
    const float length = std::sqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z() + v.W() * v.W());
    if (length <= Wm4::Math<float>::ZERO_TOLERANCE)
        return Vector3<float>(0.0f, 0.0f, 0.0f);
    return Vector3<float>(v.X() / length, v.Y() / length, v.Z() / length);
}

// Null when the hardware renderer is missing or is not the GL one, so callers have to check the
// result.
oxGLRenderer* glRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

void sendColorAndIntensity(oxShader* shader, const oxLight* light, const char* colorName, const char* intensityName)
{
    const Wm4::ColorRGB& diffuse = light->getDiffuse();
    const float color[3] = {diffuse.R(), diffuse.G(), diffuse.B()};
    shader->setUniformNameVec3f(colorName, color, 1);
    const float intensity = light->getIntensity();
    shader->setUniformNameScalarf(intensityName, &intensity, 1);
}

// What point and directional lights share: the viewport and the light's
// position in view space.
void sendViewportAndPosition(oxShader* shader, const oxOpenGLPassRenderingContext* context, const oxLight* light,
                             const oxCamera* camera)
{
    const Vector2<float>& inverse = context->getViewportSizeInverse();
    const float rviewport[2] = {inverse.X(), inverse.Y()};
    shader->setUniformNameVec2f("rviewport", rviewport, 1);
    const Vector3<float> position = transformPoint(light->getPosition(), camera->getView());
    shader->setUniformNameVec3f("uLight.LightPosition", static_cast<const float*>(position), 1);
}

} // namespace

// The Phong model serves the composeLighting calls that pass no model of their own.
oxOpenGLPassLightingComposer::oxOpenGLPassLightingComposer(const std::string& name)
    : oxOpenGLPass(name),
      mAccumLightingFBO(new FrameBufferObject(false)),
      mConvertedPositionsFBO(new FrameBufferObject(false)),
      mDefaultModel(std::make_unique<oxPhongIlluminationModel>())
{}

oxOpenGLPassLightingComposer::~oxOpenGLPassLightingComposer() = default;

// Reading the counts resets them, so the text covers the lights since the previous call. A light
// that composeLighting leaves out after the type switch is still counted.
std::string oxOpenGLPassLightingComposer::getStats()
{
    std::string text = "Send " + std::to_string(mSpotCount) + " spots, " + std::to_string(mOmniCount) + " omni and " +
                       std::to_string(mDirectionalCount) + " directional lights";
    mSpotCount = mOmniCount = mDirectionalCount = 0;
    return text;
}

void oxOpenGLPassLightingComposer::begin(bool)
{}

void oxOpenGLPassLightingComposer::end(bool nested, bool finish, bool checkErrors)
{
    oxOpenGLPass::end(nested, finish, checkErrors);
}

void oxOpenGLPassLightingComposer::inOutVariableResolution(oxGenericPassPipelineCompileContext*)
{}

void oxOpenGLPassLightingComposer::uploadCustomParameters(oxLight*)
{}

// Answering true for every light means none is left out. A more exact answer has to err towards
// true: on false, composeLighting drops the light from the frame.
bool oxOpenGLPassLightingComposer::lightMayReachSurfaces(const oxLight&, const Vector3<float>&, float)
{
    return true;
}

// On false composeLighting ignores the areas, which are not filled here: a light without a volume
// then covers the whole buffer, and a point light goes through its stencil volume.
bool oxOpenGLPassLightingComposer::lightAreas(const oxLight&, const Vector3<float>&, float,
                                              std::vector<oxSurfaceRectangle>&)
{
    return false;
}

bool oxOpenGLPassLightingComposer::HasWarnedNoLights()
{
    return sWarnedNoLights;
}

// The light shaders are built from the code generated here, so they are discarded when that code
// changes, and also when the scene's lights do. The result reports only the first of these: a
// change of lights alone returns false although the shaders were cleared.
bool oxOpenGLPassLightingComposer::updateLightingData(const std::vector<LightingDataSource>& sources)
{
    const bool changed = mLightingData.computeShaderCodeFromLightingData(sources);
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    // One bit is enough. The mask is 0x22, so flags of 0x02 or 0x20 clear the shaders while 0x01
    // does not.
    const bool lightsChanged = context && context->mScene && (context->mScene->getDirtinessFlags() & kLightChangeBits);
    if ((changed || lightsChanged) && context && context->mShaderMgr)
        context->mShaderMgr->clearLightBasedShaders();
    return changed;
}

void oxOpenGLPassLightingComposer::bindAccumLightingFBOClearingColor()
{
    mAccumLightingFBO->bindFBO(true, GL_COLOR_BUFFER_BIT);
}

// Starts the accumulation buffer from an existing picture instead of a cleared one. The buffer is
// left bound, also when the copy cannot take place.
void oxOpenGLPassLightingComposer::bindAccumLightingFBOFrom(uint32_t texture)
{
    // The bind comes first because the target's texture is then read from the bound attachment.
    mAccumLightingFBO->bindFBO(false, 0u);
    const uint32_t target = mAccumLightingFBO->getBoundTexture(0).getTextureId();
    const oxOpenGLPassRenderingContext* context = getCurrentContext();
    // GLEW leaves the function pointer null where the driver lacks the call; the buffer then keeps
    // the content it had.
    if (!context || !target || !texture || !glCopyImageSubData)
        return;
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    std::vector<oxSurfaceRectangle> rectangles = {{0, 0, width, height}};
    if (oxGLRenderer* gl = glRenderer(); gl && !gl->getQuadScissors().empty()) {
        // The scissors are in the drawing context's pixels.
        rectangles = gl->getQuadScissors();
        // The list is a copy, so the renderer's own scissors stay as they are. With the viewport
        // at (100, 50), a scissor at (120, 60) becomes (20, 10) in the texture.
        for (oxSurfaceRectangle& r : rectangles) {
            r.x -= context->getViewportOrigin().X();
            r.y -= context->getViewportOrigin().Y();
        }
    }
    // Each rectangle is cut to the texture: x = -10 with width 50 copies columns 0 to 39. One that
    // lies wholly outside ends with x0 >= x1 or y0 >= y1 and is skipped, as the copy must not get
    // a negative size.
    for (const oxSurfaceRectangle& r : rectangles) {
        const int32_t x0 = std::max(0, r.x);
        const int32_t y0 = std::max(0, r.y);
        const int32_t x1 = std::min(width, r.x + r.width);
        const int32_t y1 = std::min(height, r.y + r.height);
        if (x0 < x1 && y0 < y1)
            glCopyImageSubData(texture, GL_TEXTURE_2D, 0, x0, y0, 0, target, GL_TEXTURE_2D, 0, x0, y0, 0, x1 - x0,
                               y1 - y0, 1);
    }
}

// False when a pointer is null or the manager does not accept the shader; nothing is activated
// then, and a draw would run with whatever program was active before.
bool oxOpenGLPassLightingComposer::makeCurrent(oxShaderMgr* shaderMgr, oxShader* shader)
{
    if (!shaderMgr || !shader || !shaderMgr->use(shader))
        return false;
    shaderMgr->activateCurrent();
    return true;
}

// True only when the viewport fills the drawing context from its origin, so that a pixel has the
// same coordinates in both. The left half of a 1920 x 1080 context, 960 x 1080, gives false, and
// renderFullScreenLight then works without the depth test.
bool oxOpenGLPassLightingComposer::SceneDepthMatchesPositions(const oxOpenGLPassRenderingContext& context)
{
    return context.getViewportOrigin().X() == 0 && context.getViewportOrigin().Y() == 0 &&
           context.getViewportWidth() == context.getContextWidth() &&
           context.getViewportHeight() == context.getContextHeight();
}

// Compares the layer's bit alone, whatever count the other bits hold: with a bit of 0x80, a
// stencil of 0x83 passes and 0x03 fails. The write mask of 0 keeps the draw from altering the
// marks. Without a layer bit the stencil state is not touched.
void oxOpenGLPassLightingComposer::beginLayerStencilTest() const
{
    if (!mLayerStencilBit)
        return;
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, mLayerStencilBit, mLayerStencilBit);
    glStencilMask(0u);
}

// Has to follow each beginLayerStencilTest. The write mask goes back to all ones because glClear
// obeys it too, and a later stencil clear would otherwise do nothing.
void oxOpenGLPassLightingComposer::endLayerStencilTest() const
{
    if (!mLayerStencilBit)
        return;
    glStencilMask(~0u);
    glDisable(GL_STENCIL_TEST);
}

// Expects the accumulation buffer's depth to hold the scene. With an empty list it returns before
// binding anything, so the buffer keeps its colour even when clearColor is set. The GL state at
// the end is a fixed one, not the state found on entry.
void oxOpenGLPassLightingComposer::composeLighting(const oxVisibleLights& lights, bool shadowMap, bool,
                                                   const oxIlluminationModelBuilderInterface* model, bool clearColor)
{
    mLightsLeftOut = 0;
    if (lights.empty()) {
        if (!sWarnedNoLights) {
            sWarnedNoLights = true;
            oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr) << "Warning : no lights in frustum";
        }
        return;
    }
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    if (!context || !context->mShaderMgr || !context->getCamera())
        return;
    oxShaderMgr* shaderMgr = context->mShaderMgr;
    const oxCamera& camera = *context->getCamera();
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    // Looked up every frame, not kept across frames: the manager may have
    // deleted and rebuilt its shaders in between.
    mStencilShader = shaderMgr->get("Stencil");
    if (!model)
        model = mDefaultModel.get();

    // The light volumes are marked against the scene depth: without the test
    // (off in a fresh context) both faces pass and mark nothing.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Colour is summed while the alpha already stored is kept. A light of (0.2, 0.1, 0.0, 1.0)
    // over (0.5, 0.5, 0.5, 0.3) gives (0.7, 0.6, 0.5, 0.3).
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    // Both faces of a volume must be rasterised, since renderLight counts front faces against back
    // faces.
    glDisable(GL_CULL_FACE);
    glClearStencil(0);
    // Never the depth: the volumes are marked against the scene depth. The
    // stencil is cleared before the first light drawn through its volume,
    // the only ones that use it: full-screen lights alone (the viewer's
    // default lights) leave it, and llvmpipe rewrote the whole depth-stencil
    // buffer to clear it.
    mAccumLightingFBO->bindFBO(clearColor, clearColor ? GL_COLOR_BUFFER_BIT : 0u);
    bool stencilCleared = false;
    std::vector<oxSurfaceRectangle> areas;

    const Matrix4<float>& view = camera.getView();
    const Matrix4<float>& projection = camera.getProjection();
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const oxVisibleLight& entry = lights[i];
        oxLight* light = entry.light.get();
        // Lights that have no draw of their own or would add nothing are passed over before a
        // shader is looked up or a counter raised.
        if (!entry.visible || !light || light->getType() == oxLight::LT_AMBIENT || light->getIntensity() == 0.0f)
            continue;
        oxShader* lightShader = shaderMgr->getLightBasedShader(light, shadowMap, model, &mLightingData);
        SendFunction send = nullptr;
        switch (light->getType()) {
        case oxLight::LT_DIRECTIONAL:
            ++mDirectionalCount;
            send = &oxOpenGLPassLightingComposer::SendDirectionalLightToShader;
            break;
        case oxLight::LT_POINT:
            ++mOmniCount;
            send = &oxOpenGLPassLightingComposer::SendPointLightToShader;
            break;
        case oxLight::LT_SPOT:
            ++mSpotCount;
            send = &oxOpenGLPassLightingComposer::SendSpotLightToShader;
            break;
        default: continue;
        }
        const LightVolume volume = ComputeLightVolume(*light, camera);
        // There is no volume when far attenuation is off, or for a directional light in any case.
        // Such a light has no reach to test against, hence the infinite one given to lightAreas.
        if (volume.shape == VolumeShape::None || !renderer) {
            // Shading the layer's marked pixels alone, it needs only the
            // areas that hold them.
            const bool inAreas = mLayerStencilBit != 0 && renderer &&
                                 lightAreas(*light, light->getPosition(), std::numeric_limits<float>::infinity(), areas);
            renderFullScreenLight(context, light, shaderMgr, lightShader, send, inAreas ? &areas : nullptr);
            continue;
        }
        // Its marking, empty draw and reset cost as much as a lit light's
        // over the volume's screen rectangle.
        if (!lightMayReachSurfaces(*light, light->getPosition(), VolumeReach(volume))) {
            ++mLightsLeftOut;
            continue;
        }
        float angle = 0.0f;
        Vector3<float> axis(1.0f, 0.0f, 0.0f);
        if (volume.alongDirection)
            ComputeVolumeRotation(light->getDVector(), angle, axis);
        Matrix4<float> transform;
        computeMatrix(view, projection, light->getPosition(), angle, axis, transform, volume.scale);
        // The whole screen in clip coordinates. Only point lights get a tighter rectangle below;
        // for a spot light, drawn as a cone or as a sphere, the quad covers everything and the
        // stencil alone limits the shading.
        Vector2<float> boundsMin(-1.0f, -1.0f);
        Vector2<float> boundsMax(1.0f, 1.0f);
        VolumeDrawFunction draw = &oxHardwareRendererInterface::renderSphere;
        if (volume.shape == VolumeShape::Cone) {
            draw = &oxHardwareRendererInterface::renderCone;
        } else if (light->getType() == oxLight::LT_POINT) {
            // A sphere needs no rotation, so scale, translation and view are enough to bound it.
            ComputeScreenBounds(scaleMatrix(volume.scale) * translationMatrix(light->getPosition()) * view, camera,
                                boundsMin, boundsMax);
        }
        // The volume only spares the shading of the pixels beyond the light's
        // far end, which its program discards: over a few marked pixels the
        // program alone costs less than the volume's three draws.
        if (mLayerStencilBit != 0 && volume.shape == VolumeShape::Sphere && light->getType() == oxLight::LT_POINT &&
            lightAreas(*light, light->getPosition(), VolumeReach(volume), areas)) {
            renderLightInAreas(context, light, shaderMgr, lightShader, send, areas, boundsMin, boundsMax);
            continue;
        }
        if (!stencilCleared) {
            stencilCleared = true;
            // glClear obeys the write mask, so the layer's marks survive: a layer bit of 0x80
            // gives a mask of 0x7F. One clear serves all volumes, because renderLight returns its
            // counts to 0 for the next light.
            glStencilMask(~GLuint(mLayerStencilBit) & 0xFFu);
            glClear(GL_STENCIL_BUFFER_BIT);
            glStencilMask(~0u);
        }
        renderLight(context, light, uint32_t(i), shaderMgr, lightShader, mAccumLightingFBO.get(), transform, draw, send,
                    nullptr, boundsMin, boundsMax);
    }

    mAccumLightingFBO->unbindFBO();
    shaderMgr->desactivateCurrent();
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void oxOpenGLPassLightingComposer::renderFullScreenLight(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                         oxShaderMgr* shaderMgr, oxShader* lightShader,
                                                         SendFunction send,
                                                         const std::vector<oxSurfaceRectangle>* areas)
{
    // A light adds nothing to the background, whose normal is 0: its pixels
    // (a scene depth of 1) are rejected by the depth test before they are
    // shaded, all at depth 1. A scene depth without a surface rejects them
    // all, and the light is not drawn.
    const bool skipBackground = context && SceneDepthMatchesPositions(*context);
    if (skipBackground && context->mSceneDepthEmpty)
        return;
    // Enabled anew for each light, because every drawing route switches blending off when it ends.
    // The additive blend function comes from composeLighting.
    glEnable(GL_BLEND);
    oxGLRenderer::InFrontOfSurfaces inFront;
    // When the viewport does not fill the context, the scene depth cannot be compared pixel by
    // pixel, so the test is switched off and the background is shaded along with the rest.
    if (skipBackground) {
        inFront = oxGLRenderer::beginDrawInFrontOfSurfaces(context);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    beginLayerStencilTest();
    // If the shader cannot be made current the light is skipped, but the state set above is still
    // undone below.
    if (makeCurrent(shaderMgr, lightShader)) {
        (this->*send)(context, light, mAccumLightingFBO.get(), false);
        uploadCustomParameters(light);
        // The whole accumulation buffer, which has the viewport's size,
        // whatever the viewport's place in the drawing context.
        if (areas)
            drawQuadInAreas(context, *areas, Vector2<float>(-1.0f, -1.0f), Vector2<float>(1.0f, 1.0f));
        else if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer())
            renderer->drawQuad(context, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
        ClearLightMaps(light, false);
    }
    endLayerStencilTest();
    if (skipBackground)
        oxGLRenderer::endDrawInFrontOfSurfaces(inFront);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// Draws one quad per area, clipped to the light's bounds. Areas are in viewport pixels and the
// bounds in clip coordinates from -1 to 1. The areas must not overlap: blending is additive, so a
// pixel lying in two of them would receive the light twice.
void oxOpenGLPassLightingComposer::drawQuadInAreas(oxOpenGLPassRenderingContext* context,
                                                   const std::vector<oxSurfaceRectangle>& areas,
                                                   const Vector2<float>& boundsMin, const Vector2<float>& boundsMax)
{
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    const int32_t width = context->getViewportWidth();
    const int32_t height = context->getViewportHeight();
    if (!renderer || width <= 0 || height <= 0)
        return;
    // A scissor already in force still holds: each area is intersected with it, and it is put back
    // at the end.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint box[4] = {0, 0, 0, 0};
    if (scissored)
        glGetIntegerv(GL_SCISSOR_BOX, box);
    const Vector2<int>& origin = context->getViewportOrigin();
    for (const oxSurfaceRectangle& area : areas) {
        GLint x0 = origin.X() + area.x;
        GLint y0 = origin.Y() + area.y;
        GLint x1 = x0 + area.width;
        GLint y1 = y0 + area.height;
        if (scissored) {
            x0 = std::max(x0, box[0]);
            y0 = std::max(y0, box[1]);
            x1 = std::min(x1, box[0] + box[2]);
            y1 = std::min(y1, box[1] + box[3]);
        }
        // The quad of the area within the light's bounds; the scissor holds
        // it to the area's pixels.
        const float qx0 = std::max(boundsMin.X(), 2.0f * float(area.x) / float(width) - 1.0f);
        const float qx1 = std::min(boundsMax.X(), 2.0f * float(area.x + area.width) / float(width) - 1.0f);
        const float qy0 = std::max(boundsMin.Y(), 2.0f * float(area.y) / float(height) - 1.0f);
        const float qy1 = std::min(boundsMax.Y(), 2.0f * float(area.y + area.height) / float(height) - 1.0f);
        // Skips areas outside the earlier scissor or the light's bounds, which also keeps negative
        // sizes from glScissor, where they are an error. The negated comparisons reject NaN bounds
        // as well.
        if (x0 >= x1 || y0 >= y1 || !(qx0 < qx1) || !(qy0 < qy1))
            continue;
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
        renderer->drawQuad(context, qx0, qx1, qy0, qy1, -1.0f);
    }
    if (scissored)
        glScissor(box[0], box[1], box[2], box[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}

// Shades a point light without marking its volume: the layer's stencil bit already selects the
// pixels, so neither the depth test nor a count is needed. It returns before touching any state
// when there are no areas or the shader cannot be made current.
void oxOpenGLPassLightingComposer::renderLightInAreas(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                      oxShaderMgr* shaderMgr, oxShader* lightShader, SendFunction send,
                                                      const std::vector<oxSurfaceRectangle>& areas,
                                                      const Vector2<float>& boundsMin, const Vector2<float>& boundsMax)
{
    if (areas.empty() || !makeCurrent(shaderMgr, lightShader))
        return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    beginLayerStencilTest();
    (this->*send)(context, light, mAccumLightingFBO.get(), false);
    uploadCustomParameters(light);
    drawQuadInAreas(context, areas, boundsMin, boundsMax);
    endLayerStencilTest();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    ClearLightMaps(light, false);
}

// Draws the volume twice around one shading quad. The first draw, without colour, leaves a count
// of 1 where a surface lies inside the volume; the quad then shades those pixels; the last draw
// sets the counts back to 0. The order is fixed, and a light whose counts were not reset would
// disturb the next one that overlaps it.
void oxOpenGLPassLightingComposer::renderLight(oxOpenGLPassRenderingContext* context, oxLight* light, uint32_t,
                                               oxShaderMgr* shaderMgr, oxShader* lightShader, FrameBufferObject* target,
                                               const Matrix4<float>& transform, VolumeDrawFunction drawVolume,
                                               SendFunction send, oxBaseGeometry*, const Vector2<float>& boundsMin,
                                               const Vector2<float>& boundsMax)
{
    // composeLighting has normally looked this shader up already; the second lookup serves calls
    // made without it. Missing shaders end the method before any state changes.
    if (!mStencilShader && shaderMgr)
        mStencilShader = shaderMgr->get("Stencil");
    if (!mStencilShader || !lightShader || !shaderMgr)
        return;
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    oxGLRenderer* gl = glRenderer();
    if (!renderer)
        return;
    auto colorWrites = [gl](bool on) {
        const uint8_t v = on ? 1 : 0;
        if (gl)
            gl->setGlColorMask(v, v, v, v);
        else
            glColorMask(v, v, v, v);
    };

    // The layer's bit stays; the count of the volume's faces runs in the
    // other bits.
    const GLuint countBits = ~GLuint(mLayerStencilBit) & 0xFFu;
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(countBits);
    colorWrites(false);
    // Counts where the depth test fails. A surface inside the volume hides only the back face: 0 +
    // 1 = 1. One in front of the volume hides both, giving 0, and one behind it hides neither.
    // This also works with the eye inside the volume. The wrapping matters when the front face is
    // drawn first: 0 goes to 255 and back to 0, whereas a clamped decrement would stay at 0 and
    // end at 1.
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    // A volume reaching past the far plane would lose the back faces that
    // count the surfaces inside it there: clamped, they stay at the far
    // depth, behind every surface. Its reset must reach the same pixels.
    glEnable(GL_DEPTH_CLAMP);
    makeCurrent(shaderMgr, mStencilShader);
    mStencilShader->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform), 1, false);
    (renderer->*drawVolume)();

    glDisable(GL_DEPTH_CLAMP);
    colorWrites(true);
    // All bits are compared, so the count must be exactly 1 and the layer's bit, if there is one,
    // must be set: the reference is 1 without a layer and 0x81 for a bit of 0x80.
    glStencilFunc(GL_EQUAL, 1 | mLayerStencilBit, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Nothing writes the stencil while the light is shaded. Said so, llvmpipe
    // tests it before the light's program runs, which then shades only the
    // marked pixels instead of every pixel of the volume's bounds.
    glStencilMask(0u);
    glEnable(GL_BLEND);
    makeCurrent(shaderMgr, lightShader);
    (this->*send)(context, light, target, false);
    uploadCustomParameters(light);
    // The quad is a mere cover: the stencil has already chosen the pixels, and the depth test has
    // no further say.
    glDisable(GL_DEPTH_TEST);
    renderer->drawQuad(context, boundsMin.X(), boundsMax.X(), boundsMin.Y(), boundsMax.Y(), -1.0f);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    colorWrites(false);
    glStencilMask(countBits);
    // Zero on all three outcomes: whether the depth test passes or fails, every pixel the volume
    // covers returns to a count of 0. The write mask again spares the layer's bit.
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glEnable(GL_DEPTH_CLAMP);
    // GL keeps uniforms with their program, so the stencil shader still holds the matrix set for
    // the marking, and the same pixels are covered.
    makeCurrent(shaderMgr, mStencilShader);
    (renderer->*drawVolume)();
    glDisable(GL_DEPTH_CLAMP);

    colorWrites(true);
    glStencilMask(~0u);
    glDisable(GL_STENCIL_TEST);
    ClearLightMaps(light, false);
}

// The lighting textures take the first units and the positions texture the one after them.
// ClearLightMaps walks the units in the same order, so the two have to change together. Without a
// valid positions texture the DepthMap sampler is left as it was.
void oxOpenGLPassLightingComposer::SendMapsToShader(oxOpenGLPassRenderingContext* context, oxLight*, FrameBufferObject*)
{
    oxShaderMgr* shaderMgr = context ? context->mShaderMgr : nullptr;
    unsigned int unit = 0;
    mLightingData.enableLightingDataUniforms(shaderMgr, unit);
    const TextureReference positions = mConvertedPositionsFBO->getBoundTexture(0);
    if (positions.isValid()) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(positions.getDescriptor().target, positions.getTextureId());
        const int32_t sampler = int32_t(unit);
        if (shaderMgr && shaderMgr->getCurrent())
            shaderMgr->getCurrent()->setUniformNameScalari("DepthMap", &sampler, 1);
    }
    // Unit 0 is made active again, so that later code binding a texture without choosing a unit
    // does not hit one of these.
    glActiveTexture(GL_TEXTURE0);
}

void oxOpenGLPassLightingComposer::ClearLightMaps(oxLight* light, bool skip)
{
    if (skip)
        return;
    unsigned int unit = 0;
    mLightingData.disableLightingDataUniforms(unit);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    // If the lighting data fills units 0 to 2, unit 3 held the positions; a light with an
    // identifier also has unit 4 released and, when it is a point light, the cube map on unit 5.
    if (light && light->getIdentifier()) {
        glActiveTexture(GL_TEXTURE0 + unit + 1);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (light->getType() == oxLight::LT_POINT) {
            glActiveTexture(GL_TEXTURE0 + unit + 2);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void oxOpenGLPassLightingComposer::SetSamplerShadowMap(oxOpenGLPassRenderingContext*, int, const std::string&,
                                                       oxGenericShadowMap*)
{}

// Writes to plain uniform names, whereas the functions for each light type fill the members of
// uLight.
void oxOpenGLPassLightingComposer::SendLightColorToShader(oxOpenGLPassRenderingContext* context, oxLight* light)
{
    oxShader* shader = context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
    if (!shader || !light)
        return;
    sendColorAndIntensity(shader, light, "lightDiffuseColor", "lightIntensity");
}

// Fills the uniforms of whichever shader is current, so the caller must have made the light's
// shader current. A null shader, light or camera ends it after the maps are bound.
void oxOpenGLPassLightingComposer::SendPointLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                          FrameBufferObject* target, bool skipMaps)
{
    if (!skipMaps)
        SendMapsToShader(context, light, target);
    oxShader* shader = context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!shader || !light || !camera)
        return;
    const float degrees = Wm4::Math<float>::PI / 180.0f;
    sendViewportAndPosition(shader, context, light, camera);
    // Packed as fall-off, far start, far end, hot spot. The two angles are stored in degrees and
    // sent in radians, 45 becoming about 0.785, while the distances pass unchanged.
    const float attenuation[4] = {light->getFalloff() * degrees, light->getFarAttenuationStart(),
                                  light->getFarAttenuationEnd(), light->getHotSpot() * degrees};
    shader->setUniformNameVec4f("uLight.AttenuationData", attenuation, 1);
    sendColorAndIntensity(shader, light, "uLight.LightDiffuseColor", "uLight.LightIntensity");
    // Only a shadow-casting light gets these two: its position before the view transform, and the
    // matrix that leads from view space back there.
    if (light->getCastShadow()) {
        shader->setUniformNameVec3f("lightPositionNoView", static_cast<const float*>(light->getPosition()), 1);
        shader->setUniformNameMatrix4f("viewInverse", static_cast<const float*>(camera->getViewInverse()), 1, false);
    }
}

void oxOpenGLPassLightingComposer::SendDirectionalLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                                FrameBufferObject* target, bool skipMaps)
{
    oxShader* shader = context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
    if (shader)
        context->mShaderMgr->activateCurrent();
    if (!skipMaps)
        SendMapsToShader(context, light, target);
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!shader || !light || !camera)
        return;
    // A directional light needs its position too, since its far range and the distances from its
    // axis are measured from it.
    sendViewportAndPosition(shader, context, light, camera);
    const Vector3<float> direction = viewDirection(light->getDVector(), camera->getView());
    shader->setUniformNameVec3f("uLight.LightDirection", static_cast<const float*>(direction), 1);
    // Distances from the light's axis: no conversion.
    const float attenuation[4] = {light->getFalloff(), light->getFarAttenuationStart(), light->getFarAttenuationEnd(),
                                  light->getHotSpot()};
    shader->setUniformNameVec4f("uLight.AttenuationData", attenuation, 1);
    sendColorAndIntensity(shader, light, "uLight.LightDiffuseColor", "uLight.LightIntensity");
}

// Builds on the point light's uniforms, then adds the direction and cone. The point call has to
// come first, because AttenuationData is written again below with a different first component.
void oxOpenGLPassLightingComposer::SendSpotLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                         FrameBufferObject* target, bool skipMaps)
{
    SendPointLightToShader(context, light, target, skipMaps);
    oxShader* shader = context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
    const oxCamera* camera = context ? context->getCamera() : nullptr;
    if (!shader || !light || !camera)
        return;
    const Vector3<float> direction = viewDirection(light->getDVector(), camera->getView());
    shader->setUniformNameVec3f("uLight.LightDirection", static_cast<const float*>(direction), 1);
    // Taken as radians directly, unlike the hot spot, which is held in degrees and converted
    // below. An angle of pi / 3 gives a cosine of 0.5.
    const float cosCutoff = std::cos(light->getAngle());
    shader->setUniformNameScalarf("uLight.SpotCosCutoff", &cosCutoff, 1);
    // An exponent of 0 (or less) has no inverse: the cone is then lit evenly.
    const float inverseExponent = light->getExponent() > 0.0f ? 1.0f / light->getExponent() : 0.0f;
    shader->setUniformNameScalarf("uLight.SpotExponentInv", &inverseExponent, 1);
    // The program multiplies the angle past the hot spot by this factor: the
    // fall-off angle itself would leave the cone bright up to its edge.
    const float attenuation[4] = {detail::spotFalloffFactor(light->getHotSpot(), light->getFalloff()),
                                  light->getFarAttenuationStart(), light->getFarAttenuationEnd(),
                                  light->getHotSpot() * Wm4::Math<float>::PI / 180.0f};
    shader->setUniformNameVec4f("uLight.AttenuationData", attenuation, 1);
}

// The unit shape is scaled, turned, moved to the light and then taken to view space. Turning it
// after the move would swing it around the world's origin instead of around the light.
void oxOpenGLPassLightingComposer::computeMatrix(const Matrix4<float>& view, const Vector3<float>& position,
                                                 float angle, const Vector3<float>& axis, Matrix4<float>& out,
                                                 const Vector3<float>& scale)
{
    out = scaleMatrix(scale) * rotationMatrix(angle, axis) * translationMatrix(position) * view;
}

void oxOpenGLPassLightingComposer::computeMatrix(const Matrix4<float>& view, const Matrix4<float>& projection,
                                                 const Vector3<float>& position, float angle,
                                                 const Vector3<float>& axis, Matrix4<float>& out,
                                                 const Vector3<float>& scale)
{
    computeMatrix(view, position, angle, axis, out, scale);
    out = out * projection;
}

// Places a shape at the position with a fixed orientation towards the viewer. The angle and axis
// are ignored, since the rotation part is overwritten.
void oxOpenGLPassLightingComposer::computeBillboardMatrix(const Matrix4<float>& view, const Vector3<float>& position,
                                                          float, const Vector3<float>&, Matrix4<float>& out,
                                                          const Vector3<float>& scale)
{
    out = translationMatrix(position) * view;
    // Replaces the view's rotation and leaves the bottom row, the position in view space. Each row
    // is where a local axis ends up: x goes to the view's y, y to its z and z to its negative x.
    const float rows[3][3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = rows[r][c];
    // The scale is applied after the replacement; put in earlier, it would be overwritten with the
    // rotation.
    out = scaleMatrix(scale) * out;
}

void oxOpenGLPassLightingComposer::renderLightVolume(oxOpenGLPassRenderingContext*, oxBaseGeometry* geometry)
{
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer(); renderer && geometry)
        renderer->drawBasicGeometry(geometry);
}

// Gives a closed shape that contains all the light can reach, or none when far attenuation is off
// and the light has no end. Too small a shape would cut the light visibly, so each size is rounded
// outwards.
oxOpenGLPassLightingComposer::LightVolume oxOpenGLPassLightingComposer::ComputeLightVolume(const oxLight& light,
                                                                                           const oxCamera& camera)
{
    LightVolume volume;
    if (light.getFarOn() == 0.0f)
        return volume;
    const float end = light.getFarAttenuationEnd();
    // A directional light takes the whole screen even with far attenuation:
    // it lights every point short of its far end, beside and behind it too,
    // which no closed volume of its own bounds. A cylinder of its fall-off
    // radius, the size of its shadow camera, would cut it there, and light
    // nothing at the fall-off's default of 0.
    switch (light.getType()) {
    case oxLight::LT_POINT: {
        // An end of 100 gives a radius of 105. The surplus makes up for the flat facets of the
        // drawn sphere, which run inside the true one.
        const float r = end * 1.05f;
        volume.shape = VolumeShape::Sphere;
        volume.scale = Vector3<float>(r, r, r);
        break;
    }
    case oxLight::LT_SPOT: {
        const float d = end * 1.01f;
        // The cone's flat sides, not only its corners, must lie outside the
        // light's cone.
        const float c = std::tan(light.getAngle()) * d * 1.01f /
                        std::cos(Wm4::Math<float>::PI / float(oxGLPrimitives::kTessellation));
        // The tangent grows without limit as the angle nears 90 degrees. A base radius that
        // reaches the camera's far distance is given up for a sphere around the light, which needs
        // no rotation because it holds the cone in any direction.
        if (c < camera.GetDMax()) {
            volume.shape = VolumeShape::Cone;
            volume.scale = Vector3<float>(c, c, d);
            volume.alongDirection = true;
        } else {
            volume.shape = VolumeShape::Sphere;
            volume.scale = Vector3<float>(d, d, d);
        }
        break;
    }
    default: break;
    }
    return volume;
}

// The largest distance from the light to a point of its volume, which composeLighting uses to ask
// what the light may reach. A cone of scale (3, 3, 4) gives sqrt(9 + 16) = 5; a light without a
// volume gives 0.
float oxOpenGLPassLightingComposer::VolumeReach(const LightVolume& volume)
{
    const Vector3<float>& s = volume.scale;
    switch (volume.shape) {
    case VolumeShape::Sphere: return std::max({std::abs(s.X()), std::abs(s.Y()), std::abs(s.Z())});
    case VolumeShape::Cone: {
        // Apex at the light, the base's rim at (c, c, d) from it.
        const float side = std::max(std::abs(s.X()), std::abs(s.Y()));
        return std::sqrt(side * side + s.Z() * s.Z());
    }
    default: return 0.0f;
    }
}

// Finds the turn that brings the volume's z axis onto the light's direction, in the sense
// rotationMatrix uses, where row vectors turn by the negated angle. For (1, 0, 0) the angle is pi
// / 2 and the axis (0, -1, 0). The direction must have unit length, as the dot product is taken as
// the cosine.
void oxOpenGLPassLightingComposer::ComputeVolumeRotation(const Vector3<float>& direction, float& angle,
                                                         Vector3<float>& axis)
{
    const Vector3<float> z(0.0f, 0.0f, 1.0f);
    // Rounding can push the product slightly past 1, where acos would return NaN.
    const float cosine = std::clamp(direction.Dot(z), -1.0f, 1.0f);
    angle = std::acos(cosine);
    // Opposite directions have a zero cross product and so no axis; any one perpendicular to z
    // serves for the half turn.
    if (cosine == -1.0f) {
        axis = Vector3<float>(1.0f, 0.0f, 0.0f);
        return;
    }
    axis = direction.Cross(z);
    const float length = axis.Length();
    // A direction along z also has a zero cross product. The angle is then 0 and the x axis merely
    // avoids a division by zero.
    if (length > 0.0f)
        axis /= length;
    else
        axis = Vector3<float>(1.0f, 0.0f, 0.0f);
}

namespace {

// The range of x / z over the circle of centre (x, z) and radius r seen from
// the origin: the slopes of its two tangents. False when the circle reaches
// the plane z = near or the origin's side of it.
bool tangentSlopes(float x, float z, float r, float near, float& low, float& high)
{
    // Passing this test means z > r, so the divisor a below is positive.
    if (z - r <= near || near <= 0.0f)
        return false;
    const double dx = x;
    const double dz = z;
    const double dr = r;
    // A line x = s * z touches the circle where (z * z - r * r) * s * s - 2 * x * z * s + x * x -
    // r * r = 0, and the two slopes are its roots. For centre (0, 5) and radius 3, a is 16, root
    // is 12 and the slopes are -0.75 and 0.75.
    const double a = dz * dz - dr * dr;
    const double root = dr * std::sqrt(dx * dx + a);
    low = float((dx * dz - root) / a);
    high = float((dx * dz + root) / a);
    return true;
}

} // namespace

// Bounds a sphere on the screen, in clip coordinates. The projected corners of its enclosing box
// give a first rectangle, which the tangent planes then tighten where the matrices allow it. Take
// a sphere of radius 3 at distance 5, with a projection that maps slopes straight to the screen:
// the near corners of the box give 3 / 2 = 1.5, the tangents about 0.75.
void oxOpenGLPassLightingComposer::ComputeScreenBounds(const Matrix4<float>& scaleTranslateView, const oxCamera& camera,
                                                       Vector2<float>& boundsMin, Vector2<float>& boundsMax)
{
    const float big = std::numeric_limits<float>::max();
    float minX = big, minY = big, maxX = -big, maxY = -big;
    // The three low bits choose the signs: corner 0 is (-1, -1, -1) and corner 5 is (1, -1, 1).
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3<float> unit((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f,
                                  (corner & 4) ? 1.0f : -1.0f);
        Vector3<float> v = transformPoint(unit, scaleTranslateView);
        // Corners nearer than the near distance are moved out to it. In a perspective view a
        // corner behind the eye would have a negative W, and the division would mirror it to the
        // other side of the screen.
        v.Z() = std::max(v.Z(), camera.GetDMin());
        const Vector4<float> clip = Vector4<float>(v.X(), v.Y(), v.Z(), 1.0f) * camera.getProjection();
        float x = big;
        float y = big;
        if (clip.W() != 0.0f) {
            x = clip.X() / clip.W();
            y = clip.Y() / clip.W();
        }
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // The sphere's own rectangle, from the planes through the eye tangent to
    // it, under a projection that maps x / z and y / z alone to the screen.
    const Matrix4<float>& p = camera.getProjection();
    const float radius = Vector3<float>(scaleTranslateView(0, 0), scaleTranslateView(0, 1), scaleTranslateView(0, 2))
                             .Length();
    const auto axisLength = [&](int row) {
        return Vector3<float>(scaleTranslateView(row, 0), scaleTranslateView(row, 1), scaleTranslateView(row, 2))
            .Length();
    };
    // The rows' lengths are the scales of the three axes. The tangent formula holds for a true
    // sphere only, so they must agree to within one part in ten thousand.
    const bool uniform = std::abs(axisLength(1) - radius) <= 1e-4f * radius &&
                         std::abs(axisLength(2) - radius) <= 1e-4f * radius;
    // Requires screen x to depend on view x and z alone, likewise y, and W to be a positive
    // multiple of z. Off-centre projections still qualify, as p(2, 0) and p(2, 1) are free.
    const bool perspective = p(0, 3) == 0.0f && p(1, 3) == 0.0f && p(3, 3) == 0.0f && p(2, 3) > 0.0f &&
                             p(1, 0) == 0.0f && p(3, 0) == 0.0f && p(0, 1) == 0.0f && p(3, 1) == 0.0f;
    const Vector3<float> centre(scaleTranslateView(3, 0), scaleTranslateView(3, 1), scaleTranslateView(3, 2));
    // A hair wider: the rectangle must hold every pixel the volume marks.
    const float margin = 1.0001f;
    float lowX = 0.0f, highX = 0.0f, lowY = 0.0f, highY = 0.0f;
    if (uniform && perspective &&
        tangentSlopes(centre.X(), centre.Z(), radius * margin, camera.GetDMin(), lowX, highX) &&
        tangentSlopes(centre.Y(), centre.Z(), radius * margin, camera.GetDMin(), lowY, highY)) {
        // Dividing x * p(0, 0) + z * p(2, 0) by W = z * p(2, 3) cancels z and leaves the slope x /
        // z; y works the same way. The callers below sort the two results, because a negative
        // scale swaps them.
        const auto ndc = [&](float slope, int axis) { return (p(axis, axis) * slope + p(2, axis)) / p(2, 3); };
        minX = std::max(minX, std::min(ndc(lowX, 0), ndc(highX, 0)));
        maxX = std::min(maxX, std::max(ndc(lowX, 0), ndc(highX, 0)));
        minY = std::max(minY, std::min(ndc(lowY, 1), ndc(highY, 1)));
        maxY = std::min(maxY, std::max(ndc(lowY, 1), ndc(highY, 1)));
    }
    // A sphere wholly beyond one edge collapses to zero width: 1.3 and 1.6 both become 1, and the
    // quad then covers no pixel.
    boundsMin = Vector2<float>(std::clamp(minX, -1.0f, 1.0f), std::clamp(minY, -1.0f, 1.0f));
    boundsMax = Vector2<float>(std::clamp(maxX, -1.0f, 1.0f), std::clamp(maxY, -1.0f, 1.0f));
}

} // namespace ox
