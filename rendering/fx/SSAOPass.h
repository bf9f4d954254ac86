#pragma once

#include "rendering/fx/detail/oxEffectSupport.h"
#include "rendering/lighting/LightingDataSource.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include <string>
#include <vector>

namespace ox {
class FBODescriptor;
class FrameBufferObject;
class oxShader;
} // namespace ox

namespace ox::FX {

// Screen-space ambient occlusion in two stages. The occlusion stage renders
// a map from the G-buffer normals, its instance identifiers and the
// view-space positions ("RECONSTRUCTED_DEPTH") with the program named by
// setSSAOShaderName ("SSAO"); the compose stage darkens the current 16-bit
// float image ("OUT_TEXTURE") with the map, through "composeSSAOIncr"
// (incrustation mode, the default) or "composeSSAO", and publishes the
// result as "OUT_TEXTURE". The occlusion inputs are those of a G-buffer with
// exactly two colour attachments (normals, instance identifiers); a subclass
// describes and fetches others.
//
// Without one of its programs, or when "OUT_TEXTURE" is not the float image,
// nothing is drawn and the image in force stays published (logged once).
class OX_RENDERING_API SSAOPass : public oxOpenGLPass {
public:
    explicit SSAOPass(const std::string& name);
    ~SSAOPass() override;

    // Takes effect when the occlusion variant is next built: at the first
    // frame, or when the occlusion inputs change.
    void setSSAOShaderName(const std::string& name) { mSSAOShaderName = name; }
    float getIntensity() const { return mIntensity; }
    void setIntensity(float value) { mIntensity = value; }
    float getScale() const { return mScale; }
    void setScale(float value) { mScale = value; }
    float getRadiusSample() const { return mRadiusSample; }
    void setRadiusSample(float value) { mRadiusSample = value; }
    float getBias() const { return mBias; }
    void setBias(float value) { mBias = value; }
    void setSceneUnit(float value) { mSceneUnit = value; }
    bool getIncrustationMode() const { return mIncrustationMode; }
    void setIncrustationMode(bool on) { mIncrustationMode = on; }

    oxShader* getOcclusionShader() const { return mOcclusionShader; }
    // The compose program of the current mode.
    oxShader* getComposeShader() const { return mIncrustationMode ? mIncrustationShader : mPlainShader; }
    const detail::oxEffectFallback& getFallback() const { return mFallback; }

    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;
    void begin(bool nested) override;
    void run() override;

protected:
    // Describes the occlusion inputs, once, at the first frame: normals,
    // instance identifiers, positions.
    virtual void initLightingData(std::vector<LightingDataSource>& sources);
    // Fills the textures of the occlusion inputs for the frame. With a
    // G-buffer of other than two colour attachments they keep what they had.
    virtual void fetchLightingDataTextures(std::vector<LightingDataSource>& sources);
    const FBODescriptor* getGBufferDescriptor() const { return mGBufferDescriptor; }
    // The variant of the base program for the helper's generated code.
    oxShader* getFXPassLightingBasedShader(const std::string& baseName, const oxLightingDataHelper& helper);

private:
    void runOcclusionStage(oxOpenGLPassRenderingContext& context);
    void runComposeStage(oxOpenGLPassRenderingContext& context, oxShader& program);

    oxShader* mOcclusionShader = nullptr;
    oxShader* mIncrustationShader = nullptr;
    oxShader* mPlainShader = nullptr;
    oxLightingDataHelper mOcclusionData{true};
    oxLightingDataHelper mComposeData{true};
    std::vector<LightingDataSource> mOcclusionSources;
    std::vector<LightingDataSource> mComposeSources;
    const FBODescriptor* mGBufferDescriptor = nullptr;
    oxPointer<FrameBufferObject> mOcclusionTarget;
    oxPointer<FrameBufferObject> mComposeTarget;
    std::string mSSAOShaderName = "SSAO";
    int32_t mOpacity = 100;
    float mRadiusSample = 5.0f;
    float mScale = 2.0f;
    float mIntensity = 5.0f;
    float mBias = 0.1f;
    float mSceneUnit = 1.0f;
    bool mIncrustationMode = true;
    bool mLightingDataInitialized = false;
    bool mInputUsable = false;
    std::string mFailedKey;
    detail::oxEffectFallback mFallback;
};

} // namespace ox::FX
