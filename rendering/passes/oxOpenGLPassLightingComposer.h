#pragma once

#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxVisibleLight.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Matrix4.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class FrameBufferObject;
class oxBaseGeometry;
class oxCamera;
class oxGenericShadowMap;
class oxHardwareRendererInterface;
class oxIlluminationModelBuilderInterface;
class oxLight;
class oxShader;
class oxShaderMgr;

// Base of the deferred lighting passes: draws every visible light of the
// frame additively into an accumulation frame buffer, reading the G-buffer
// through lighting data and the view-space positions rebuilt from depth.
// Lights without far attenuation shade the whole screen; the others shade
// only the pixels whose surface lies inside the light's volume, marked in the
// stencil buffer against the scene depth first. A derived pass describes the
// two frame buffers, fills the lighting data and calls `composeLighting`.
class OX_RENDERING_API oxOpenGLPassLightingComposer : public oxOpenGLPass {
public:
    // Uploads one light's uniforms to the current shader; with skipMaps the
    // input textures are left as they are.
    using SendFunction = void (oxOpenGLPassLightingComposer::*)(oxOpenGLPassRenderingContext* context, oxLight* light,
                                                                FrameBufferObject* target, bool skipMaps);
    // Draws one of the renderer's unit volumes.
    using VolumeDrawFunction = void (oxHardwareRendererInterface::*)();

    // The unit volume a light is drawn with and its scale; None for the
    // lights that shade the whole screen.
    enum class VolumeShape { None, Cone, Sphere };
    struct LightVolume {
        VolumeShape shape = VolumeShape::None;
        Wm4::Vector3<float> scale{1.0f, 1.0f, 1.0f};
        // Whether the unit volume's +Z axis is turned onto the light direction.
        bool alongDirection = false;
    };

    explicit oxOpenGLPassLightingComposer(const std::string& name);
    ~oxOpenGLPassLightingComposer() override;
    oxOpenGLPassLightingComposer(const oxOpenGLPassLightingComposer&) = delete;
    oxOpenGLPassLightingComposer& operator=(const oxOpenGLPassLightingComposer&) = delete;

    // "Send <spots> spots, <omni> omni and <directional> directional lights";
    // the counters start again from 0.
    std::string getStats() override;
    void begin(bool nested) override;
    void end(bool nested, bool finish, bool checkErrors) override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    // Hook for derived passes: extra uniforms on the bound light shader.
    virtual void uploadCustomParameters(oxLight* light);
    // Hook for derived passes that know what the scene depth holds: whether a
    // light drawn through its volume may reach a surface there, the sphere
    // (centre, radius) holding the volume. A light that reaches none would
    // mark no pixel and add nothing, and is left out. True here.
    virtual bool lightMayReachSurfaces(const oxLight& light, const Wm4::Vector3<float>& centre, float radius);
    // Hook for derived passes that know which pixels a light may shade,
    // where the layer's stencil mark alone says which pixels are lit: true
    // with `areas` set to disjoint rectangles, in viewport pixels, holding
    // every marked pixel that a light drawn through its volume (the sphere
    // centre, radius) may shade this frame; an infinite radius for the
    // lights that shade the whole screen. A point light is then shaded over
    // those marked pixels alone, without its volume, and a whole-screen
    // light over the areas alone.
    // False here: every light is drawn over its volume or the whole screen.
    virtual bool lightAreas(const oxLight& light, const Wm4::Vector3<float>& centre, float radius,
                            std::vector<oxSurfaceRectangle>& areas);
    // Binds the lighting data from unit 0 on, then the positions texture as
    // "DepthMap" on the next unit, on the current shader.
    virtual void SendMapsToShader(oxOpenGLPassRenderingContext* context, oxLight* light, FrameBufferObject* target);

    // Draws the visible lights into the accumulation buffer. The buffer's
    // depth is never cleared: the light volumes are tested against the
    // scene depth it holds. `unused` is not read; a null model is the
    // default Phong model.
    void composeLighting(const oxVisibleLights& lights, bool shadowMap, bool unused,
                         const oxIlluminationModelBuilderInterface* model, bool clearColor);
    // One stencil-masked light: marks the pixels inside the volume, shades
    // the screen rectangle (min, max) where the mark is set and clears the
    // mark again. Nothing is drawn without the "Stencil" program or a light
    // shader. The index and the geometry are not read.
    void renderLight(oxOpenGLPassRenderingContext* context, oxLight* light, uint32_t index, oxShaderMgr* shaderMgr,
                     oxShader* lightShader, FrameBufferObject* target, const Wm4::Matrix4<float>& transform,
                     VolumeDrawFunction drawVolume, SendFunction send, oxBaseGeometry* geometry,
                     const Wm4::Vector2<float>& boundsMin, const Wm4::Vector2<float>& boundsMax);

    void SendPointLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light, FrameBufferObject* target,
                                bool skipMaps);
    void SendDirectionalLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light, FrameBufferObject* target,
                                      bool skipMaps);
    // What a point light sends, with the direction, the cosine of the cut-off
    // angle and the inverse exponent of the cone.
    void SendSpotLightToShader(oxOpenGLPassRenderingContext* context, oxLight* light, FrameBufferObject* target,
                               bool skipMaps);
    // Unbinds what SendMapsToShader bound, and the shadow units of the light.
    void ClearLightMaps(oxLight* light, bool skip);
    // Shadows are not rendered: nothing is bound.
    void SetSamplerShadowMap(oxOpenGLPassRenderingContext* context, int unit, const std::string& samplerName,
                             oxGenericShadowMap* shadowMap);
    void SendLightColorToShader(oxOpenGLPassRenderingContext* context, oxLight* light);

    // scale . rotation(angle about axis) . translation(position) . view, for
    // row vectors; the second form multiplies by the projection as well.
    static void computeMatrix(const Wm4::Matrix4<float>& view, const Wm4::Vector3<float>& position, float angle,
                              const Wm4::Vector3<float>& axis, Wm4::Matrix4<float>& out,
                              const Wm4::Vector3<float>& scale);
    static void computeMatrix(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                              const Wm4::Vector3<float>& position, float angle, const Wm4::Vector3<float>& axis,
                              Wm4::Matrix4<float>& out, const Wm4::Vector3<float>& scale);
    static void computeBillboardMatrix(const Wm4::Matrix4<float>& view, const Wm4::Vector3<float>& position,
                                       float unusedAngle, const Wm4::Vector3<float>& unusedAxis,
                                       Wm4::Matrix4<float>& out, const Wm4::Vector3<float>& scale);
    void renderLightVolume(oxOpenGLPassRenderingContext* context, oxBaseGeometry* geometry);

    // The volume a light is drawn with under this camera.
    static LightVolume ComputeLightVolume(const oxLight& light, const oxCamera& camera);
    // The radius, around the light's position, of the sphere that holds the
    // volume: the unit sphere's and the unit cone's every point lie within
    // it once scaled. 0 for the lights that shade the whole screen.
    static float VolumeReach(const LightVolume& volume);
    // The rotation (negated angle about the axis) that carries +Z onto the
    // direction; an angle of 0 means none.
    static void ComputeVolumeRotation(const Wm4::Vector3<float>& direction, float& angle, Wm4::Vector3<float>& axis);
    // The screen rectangle of the unit cube under scaleTranslateView, in
    // normalised device coordinates clamped to [-1, 1]. For a uniform scale
    // (a sphere's volume) under a perspective camera, narrowed to the
    // rectangle of the sphere itself when the sphere lies wholly beyond the
    // near plane: the cube's corners reach past it on every side.
    static void ComputeScreenBounds(const Wm4::Matrix4<float>& scaleTranslateView, const oxCamera& camera,
                                    Wm4::Vector2<float>& boundsMin, Wm4::Vector2<float>& boundsMax);
    // Whether the one-time "no lights" record was written in this process.
    static bool HasWarnedNoLights();

    FrameBufferObject* getAccumLightingFBO() const { return mAccumLightingFBO.get(); }
    FrameBufferObject* getConvertedPositionsFBO() const { return mConvertedPositionsFBO.get(); }
    const oxLightingDataHelper& getLightingData() const { return mLightingData; }

    // With a bit other than 0, the ambient step and every light shade only
    // the pixels whose stencil carries it (a layer drawn over the scene
    // depth, see oxOpenGLPassRenderingContext::mLayerStencilBit), and the
    // volume marking leaves that bit alone. 0 shades every pixel.
    void setLayerStencilBit(uint8_t bit) { mLayerStencilBit = bit; }
    uint8_t getLayerStencilBit() const { return mLayerStencilBit; }
    // The lights of the last composeLighting left out as reaching no surface.
    uint32_t getLightsLeftOut() const { return mLightsLeftOut; }

protected:
    // Takes the frame's input textures. The cached light shader variants are
    // dropped when the scene root reports changed lights (bits 0x2 or 0x20)
    // or the generated text changed; true in the latter case, when the
    // caller must also rebuild its own shaders built on the text.
    bool updateLightingData(const std::vector<LightingDataSource>& sources);
    // Binds the accumulation buffer for a full-screen step ahead of the
    // lights (the ambient term) and clears its colour only: its depth holds
    // the scene depth that the light volumes are marked against.
    void bindAccumLightingFBOClearingColor();
    // Binds it too, its colour copied from `texture` (of the buffer's size
    // and format) instead of cleared: inside each quad scissor of the GL
    // renderer where there are some, everywhere otherwise.
    void bindAccumLightingFBOFrom(uint32_t texture);
    oxLightingDataHelper& editLightingData() { return mLightingData; }
    const oxIlluminationModelBuilderInterface* getDefaultIlluminationModel() const { return mDefaultModel.get(); }
    // Whether the accumulation buffer's depth (the scene's) covers the same
    // pixels as the positions read from it: a viewport filling its context.
    // Only then does a depth of 1 there mark a background position.
    static bool SceneDepthMatchesPositions(const oxOpenGLPassRenderingContext& context);
    // Around a full-screen draw: with a layer bit, only the pixels carrying
    // it pass, tested before the program runs (nothing writes the stencil).
    void beginLayerStencilTest() const;
    void endLayerStencilTest() const;

    uint32_t mSpotCount = 0;
    uint32_t mOmniCount = 0;
    uint32_t mDirectionalCount = 0;
    oxShader* mStencilShader = nullptr;
    oxPointer<FrameBufferObject> mAccumLightingFBO;
    oxPointer<FrameBufferObject> mConvertedPositionsFBO;
    // Set by the derived pass once it has described both frame buffers.
    bool mFramebuffersDescribed = false;
    uint8_t mLayerStencilBit = 0;
    uint32_t mLightsLeftOut = 0;

private:
    // Makes the shader current with its program bound, so that uniforms
    // and samplers set next reach it.
    static bool makeCurrent(oxShaderMgr* shaderMgr, oxShader* shader);
    // Over the areas (viewport pixels) alone when given.
    void renderFullScreenLight(oxOpenGLPassRenderingContext* context, oxLight* light, oxShaderMgr* shaderMgr,
                               oxShader* lightShader, SendFunction send,
                               const std::vector<oxSurfaceRectangle>* areas = nullptr);
    // A quad over each area (viewport pixels) within the bounds (normalised
    // device coordinates), each held to its area's pixels by the scissor,
    // within the scissor already set.
    void drawQuadInAreas(oxOpenGLPassRenderingContext* context, const std::vector<oxSurfaceRectangle>& areas,
                         const Wm4::Vector2<float>& boundsMin, const Wm4::Vector2<float>& boundsMax);
    // The light shaded over the layer's marked pixels of the areas (viewport
    // pixels) within its screen bounds, within the scissor already set.
    void renderLightInAreas(oxOpenGLPassRenderingContext* context, oxLight* light, oxShaderMgr* shaderMgr,
                            oxShader* lightShader, SendFunction send, const std::vector<oxSurfaceRectangle>& areas,
                            const Wm4::Vector2<float>& boundsMin, const Wm4::Vector2<float>& boundsMax);

    std::unique_ptr<oxIlluminationModelBuilderInterface> mDefaultModel;
    oxLightingDataHelper mLightingData{false};
};

} // namespace ox
