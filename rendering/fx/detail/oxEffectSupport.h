#pragma once

#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/targets/TextureDescriptor.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ox {
class FrameBufferObject;
class TextureManager;
class oxShader;
class oxShaderMgr;
class oxLightingDataHelper;
class oxOpenGLPassRenderingContext;
struct LightingDataSource;
} // namespace ox

namespace ox::FX::detail {

// The colour attachment of an effect's result: a pooled texture with no name
// of its own, published as "OUT_TEXTURE" for the passes that follow.
FBOColorDescriptor resultAttachment(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter);
// Colour attachment without any name (an intermediate map).
FBOColorDescriptor privateAttachment(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter);

// Sizes the target to the viewport. A target that has no depth attachment
// yet is described from scratch (the colour attachment and a 24-bit depth
// attachment, without which the frame buffer is never built); the
// description is copied only when it differs.
void sizeEffectTarget(FrameBufferObject& target, int32_t width, int32_t height, const FBOColorDescriptor& colour);

// Like sizeEffectTarget, but the depth attachment is the scene's depth
// texture, shared by name (`sceneDepth`, the G-buffer's depth attachment),
// for an effect drawn only where that depth is not clear. The whole
// description is compared every frame: the target may come from the other
// form.
void sizeEffectTargetOnSceneDepth(FrameBufferObject& target, int32_t width, int32_t height,
                                  const FBOColorDescriptor& colour, const FBOColorDescriptor& sceneDepth);

// The 16-bit float RGBA image the lighting passes publish and the float
// effects read and write, sampled nearest.
TextureDescriptor floatImageDescription(int32_t width, int32_t height);
// View-space positions rebuilt from the depth (static: they outlive the frame).
TextureDescriptor reconstructedDepthDescription(int32_t width, int32_t height);

// Puts the texture published under the name with exactly that description
// into the source (GL name and size) and answers true; otherwise the source
// is left without a texture. Never creates a texture: a stand-in would be an
// image no pass drew, and a static one would be made again every frame.
bool takeNamedTexture(TextureManager& pool, const std::string& name, const TextureDescriptor& description,
                      LightingDataSource& source);

// The variant of the base program for the helper's generated code, named by
// the base name followed by the helper's description: the registered one,
// else built from the base. Null without the base or when the variant does
// not build; a key that failed is not built again until the code changes,
// so that a broken program does not recompile (and log) every frame.
oxShader* lightingDataVariant(oxShaderMgr& shaders, const std::string& baseName, const std::string& key,
                              const std::string& variantCode, std::string& failedKey);

// One full-screen draw of an effect: with depth testing and writing off, the
// program current and active, the target bound without clearing (viewport
// set to its size), `upload` sets the parameters, the sources are bound from
// `firstUnit` on; afterwards the sources are unbound and the target's
// textures go back (unless kept for a later stage), its result staying
// published under its name.
void drawEffect(oxOpenGLPassRenderingContext& context, oxShader& program, FrameBufferObject& target,
                oxLightingDataHelper& sources, const std::function<void()>& upload, unsigned int firstUnit = 0,
                bool keepTextures = false);

// The same draw in two steps, for a program whose costly part most pixels
// skip: `firstStep` writes the pixels it settles and discards the others,
// marking the settled ones in the target's depth, and `program` then runs
// only where nothing was written, its fragments rejected by the depth test
// before they are shaded. Both steps get the same parameters and sources.
// Depth testing and writing are left on, as `drawEffect` leaves them.
// With `area`, both steps draw inside it alone and the target is cleared to
// `outside` everywhere first: for an input whose pixels around the area the
// program would give back as that colour.
void drawEffectInTwoSteps(oxOpenGLPassRenderingContext& context, oxShader& firstStep, oxShader& program,
                          FrameBufferObject& target, oxLightingDataHelper& sources,
                          const std::function<void()>& upload, const oxSurfaceRectangle* area = nullptr,
                          const float* outside = nullptr);

// The draw of `drawEffect` restricted to the pixels where the target's depth
// attachment, the scene's depth, is not clear: every fragment lies at depth
// 1 and passes only in front of a drawn surface, so the background's pixels
// are rejected before they are shaded and keep what they held. Nothing is
// written to the depth.
void drawEffectOnSurfaces(oxOpenGLPassRenderingContext& context, oxShader& program, FrameBufferObject& target,
                          oxLightingDataHelper& sources, const std::function<void()>& upload);

// Why an effect let its input through instead of drawing: reported once
// (WARNING, category "gl") until the effect draws again.
class oxEffectFallback {
public:
    enum Cause { kNoProgram = 0, kWrongInput = 1 };

    void report(Cause cause, const std::string& passName, const std::string& detail);
    // The effect cannot draw: an input that is not the image it reads
    // (described), else no program (named). The manager's default program
    // becomes current, as after any missing program.
    void passThrough(oxShaderMgr& shaders, bool inputUsable, const std::string& passName,
                     const std::string& programName, const std::string& expectedInput);
    // The effect drew: a later fallback is news again.
    void clear() { mReported[0] = mReported[1] = false; }
    // Frames let through since the pass was made.
    int getPassThroughFrames() const { return mFrames; }

private:
    bool mReported[2] = {false, false};
    int mFrames = 0;
};

} // namespace ox::FX::detail
