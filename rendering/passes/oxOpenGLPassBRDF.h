#pragma once

#include "rendering/lighting/LightingDataSource.h"
#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPassLightingComposer.h"

#include "scenegraph/core/oxPointer.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

class FBODescriptor;
class oxBRDFIlluminationModel;
class oxCubeTexture;
class oxShader;

// The deferred lighting pass: each frame it rebuilds view-space positions
// from the G-buffer depth, lays down the ambient and environment term over
// the whole screen (ambient colour, self-illumination and a mip-mapped
// environment cube map for glossy reflections), then adds every visible light
// with the physically based model. The lit image is left in the accumulation
// frame buffer and published as "OUT_TEXTURE" (16-bit float RGBA). Which
// G-buffer textures carry which channel is the derived pass's business.
//
// Without environment-map files a 1 x 1 black cube stands in (logged once per
// pass), so the ambient step adds no reflection; loading is tried again
// every frame. The ambient step clears colour only: the accumulation buffer
// shares the G-buffer's depth, against which the light volumes are marked.
class OX_RENDERING_API oxOpenGLPassBRDF : public oxOpenGLPassLightingComposer {
public:
    // A relative environment-map directory is taken under the application's
    // folder (oxEnvironmentMapLoader::ResolveDirectory). With private
    // positions the positions texture is a pooled one, only published under
    // its name, rather than the named texture itself. Enables seamless cube
    // map filtering, which needs a current GL context.
    oxOpenGLPassBRDF(const std::string& name, const std::string& environmentMapDirectory, bool privatePositions,
                     const std::string& positionsTextureName);
    ~oxOpenGLPassBRDF() override;

    void begin(bool nested) override;
    void run() override;
    void inOutVariableResolution(oxGenericPassPipelineCompileContext* context) override;

    // Declares the sources and their channels; called once, at the first
    // frame that has a scene.
    virtual void initLightingData(std::vector<LightingDataSource>& sources) = 0;
    // Fills each source's texture and size for the current frame.
    virtual void fetchLightingDataTextures(std::vector<LightingDataSource>& sources) = 0;

    const std::string& getEnvironmentMapDirectory() const { return mEnvironmentMapDirectory; }
    const std::string& getPositionsTextureName() const { return mPositionsTextureName; }
    bool hasPrivatePositions() const { return mPrivatePositions; }
    oxShader* getAmbiantShader() const { return mAmbiantShader; }
    // True in the frames the black stand-in was bound.
    bool isUsingFallbackEnvironmentMap() const { return mUsedFallback; }
    // Off in a pipeline that puts its own colour on every pixel where the
    // scene depth is clear, and never reads the lit image there: the ambient
    // step then leaves those pixels as they were. On by default.
    void setBackgroundDrawn(bool drawn) { mBackgroundDrawn = drawn; }
    bool isBackgroundDrawn() const { return mBackgroundDrawn; }

protected:
    // Null until the pipeline resolved it.
    const FBODescriptor* getGBufferDescriptor() const { return mGBufferDescriptor; }
    void initAmbiantPass();
    const std::vector<LightingDataSource>& getLightingSources() const { return mLightingSources; }

private:
    void describeFrameBuffers(int32_t width, int32_t height);
    void publishPositionsTexture(int32_t width, int32_t height);
    // The environment map to bind: the context's, or the black stand-in.
    oxCubeTexture* environmentMap();
    void runAmbientStep(oxCubeTexture& environment);
    // The ambient program's variant that writes the background's colour
    // alone; null when it does not build.
    oxShader* ambientBackgroundShader();
    void setAmbientUniforms(oxShader& shader, oxCubeTexture& environment);

    bool* mShadowMapSwitch = nullptr;
    oxVisibleLights* mVisibleLights = nullptr;
    oxShader* mAmbiantShader = nullptr;
    oxShader* mAmbientBackgroundShader = nullptr;
    bool mAmbientBackgroundFailed = false;
    std::unique_ptr<oxBRDFIlluminationModel> mModel;
    FBODescriptor* mGBufferDescriptor = nullptr;
    std::string mEnvironmentMapDirectory;
    std::string mPositionsTextureName;
    std::vector<LightingDataSource> mLightingSources;
    bool mOwnShadowMapSwitch = true;
    bool mPrivatePositions = false;
    bool mLightingDataInitialized = false;
    oxPointer<oxCubeTexture> mBlackCube;
    bool mLoggedMissingEnvironment = false;
    bool mUsedFallback = false;
    bool mBackgroundDrawn = true;
};

} // namespace ox
