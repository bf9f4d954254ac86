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
class FrameBufferObject;
class oxShader;
class oxShaderMgr;
} // namespace ox

namespace ox::FX {

// An effect on the frame's current image: each frame a derived pass fills
// its inputs (the image "OUT_TEXTURE" first) and picks the variant of its
// base program for them in `begin`; `run` draws one full-screen quad with it
// into a target of its own, whose texture is then published as
// "OUT_TEXTURE".
//
// Without a usable program, or when "OUT_TEXTURE" is not the image the
// effect reads, nothing is drawn and the image in force stays published
// (logged once): a cleared result would be a blank frame that nothing
// explains.
class OX_RENDERING_API ImageEffectPass : public oxOpenGLPass {
public:
    ~ImageEffectPass() override;

    // The variant of the last frame (its name is its key), null before.
    oxShader* getShader() const { return mShader; }
    const detail::oxEffectFallback& getFallback() const { return mFallback; }

    void run() override;

protected:
    // `expectedInput` describes the image read, for the log.
    ImageEffectPass(const std::string& name, std::string baseProgram, std::string expectedInput);

    // Sets the parameter uniforms of the current program; `unit` is unchanged.
    virtual void uploadParameters(unsigned int& unit) = 0;

    // The variant named by the key: kept while the key and the generated
    // code stay, else found or built from the base program with the
    // helper's commands followed by `extraDefines`.
    void selectVariant(oxShaderMgr& shaders, const std::string& key, const std::string& extraDefines, bool codeChanged);
    // Likewise the variant of a first step (see `detail::drawEffectInTwoSteps`),
    // after `selectVariant`; without one the effect draws in one step, which
    // gives the same picture.
    void selectFirstStep(oxShaderMgr& shaders, const std::string& key, const std::string& extraDefines,
                         bool codeChanged);
    const std::string& getBaseProgram() const { return mBaseProgram; }
    // Whether this frame draws only where the target's depth, the scene's,
    // is not clear (`detail::drawEffectOnSurfaces`), in one step; over a
    // scene depth without a surface it leaves its input published and needs
    // no program.
    void setDrawnOnSurfacesOnly(bool surfacesOnly) { mSurfacesOnly = surfacesOnly; }

    oxLightingDataHelper mLightingData{true};
    oxPointer<FrameBufferObject> mTarget;
    std::vector<LightingDataSource> mSources;
    // Whether "OUT_TEXTURE" was the image the effect reads, this frame.
    bool mInputUsable = false;
    // Set by a derived pass for this frame: a two-step effect draws inside
    // this rectangle of the target alone, and the target is the colour
    // `mOutsideColour` everywhere else (see `detail::drawEffectInTwoSteps`).
    bool mAreaKnown = false;
    oxSurfaceRectangle mArea;
    float mOutsideColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    oxShader* mShader = nullptr;
    oxShader* mFirstStep = nullptr;
    std::string mBaseProgram;
    std::string mExpectedInput;
    std::string mFailedKey;
    std::string mFirstStepFailedKey;
    detail::oxEffectFallback mFallback;
    bool mSurfacesOnly = false;
};

} // namespace ox::FX
