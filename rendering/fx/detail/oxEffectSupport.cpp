/*
 * Holds the building blocks shared by the full-screen effects: attachment and texture
 * descriptions, lookup of named inputs, shader variants, three ways of drawing, and the report
 * made when an effect cannot draw. In a frame, a target is sized and its inputs taken by name and
 * description before one of the draw functions runs. Each draw sets its GL state, activates the
 * program, locks and binds the target, uploads parameters and binds the sources, then ends in one
 * common cleanup. Apart from the fallback object, nothing is remembered here: failed keys, sources
 * and targets belong to the caller.
 */
#include "rendering/fx/detail/oxEffectSupport.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/lighting/LightingDataSource.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxLog.h"

#include <GL/glew.h>

#include <algorithm>

namespace ox::FX::detail {

FBOColorDescriptor privateAttachment(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter)
{
    return FBOColorDescriptor(TM_DYNAMIC, true, internalFormat, format, type, filter, filter, 0);
}

FBOColorDescriptor resultAttachment(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter)
{
    FBOColorDescriptor colour = privateAttachment(internalFormat, format, type, filter);
    colour.lockName = "OUT_TEXTURE";
    return colour;
}

void sizeEffectTarget(FrameBufferObject& target, int32_t width, int32_t height, const FBOColorDescriptor& colour)
{
    // The depth attachment marks a target as already described. From then on only its size follows
    // the viewport and the colour argument is not read, so another format passed later has no
    // effect here.
    if (target.getDescriptor().getDepthDescriptor()) {
        target.setDescriptorTextureSize(width, height);
        return;
    }
    FBODescriptor description(width, height, GL_TEXTURE_2D);
    description.editColorDescriptors().push_back(colour);
    description.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                      GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    if (description != target.getDescriptor())
        target.setDescriptor(description);
}

void sizeEffectTargetOnSceneDepth(FrameBufferObject& target, int32_t width, int32_t height,
                                  const FBOColorDescriptor& colour, const FBOColorDescriptor& sceneDepth)
{
    FBODescriptor description(width, height, GL_TEXTURE_2D);
    description.editColorDescriptors().push_back(colour);
    // Mode and formats are copied from the scene's attachment, since both descriptions stand for
    // one texture; only the filters are fixed to nearest.
    FBOColorDescriptor depth(sceneDepth.mode, true, sceneDepth.internalFormat, sceneDepth.format, sceneDepth.type,
                             GL_NEAREST, GL_NEAREST, 0);
    depth.textureName = sceneDepth.lockName;
    depth.lockName = sceneDepth.lockName;
    description.setDepthDescriptor(depth);
    if (description != target.getDescriptor())
        target.setDescriptor(description);
}

TextureDescriptor floatImageDescription(int32_t width, int32_t height)
{
    // takeNamedTexture matches on the whole description, so a change to any value here must also
    // be made where the image is published, or the lookup fails and the effects lose their input.
    return TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST,
                             GL_NEAREST, 0);
}

TextureDescriptor reconstructedDepthDescription(int32_t width, int32_t height)
{
    return TextureDescriptor(TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST,
                             GL_NEAREST, 0);
}

bool takeNamedTexture(TextureManager& pool, const std::string& name, const TextureDescriptor& description,
                      LightingDataSource& source)
{
    const TextureReference texture = pool.tryRequestNamedTexture(name, description);
    if (!texture.isValid()) {
        // Clearing the id matters because sources live across frames: the previous frame's texture
        // would otherwise still be bound. The channel descriptors stay, so the source can be
        // filled again next frame.
        source.textureId = source.width = source.height = 0;
        return false;
    }
    source.textureId = texture.getTextureId();
    source.width = uint32_t(description.width);
    source.height = uint32_t(description.height);
    return true;
}

oxShader* lightingDataVariant(oxShaderMgr& shaders, const std::string& baseName, const std::string& key,
                              const std::string& variantCode, std::string& failedKey)
{
    if (oxShader* known = shaders.get(key))
        return known;
    // Only the last failed key is remembered: if A fails and then B fails, asking for A builds it
    // again. A missing base is not recorded as a failure, so the variant is built as soon as the
    // base is registered.
    if (key == failedKey || !shaders.get(baseName))
        return nullptr;
    oxShader* built = shaders.createShader(key, baseName, variantCode, 0);
    if (!built)
        failedKey = key;
    return built;
}

namespace {

// What every effect leaves as it found it: the target unbound, the shader
// manager's program off, depth writes and tests on as the next pass expects.
void endEffectDraw(oxShaderMgr& shaders, FrameBufferObject& target, bool releaseTextures)
{
    // Binding the sources may leave another texture unit active; later code that binds without
    // choosing a unit expects unit 0.
    glActiveTexture(GL_TEXTURE0);
    target.unbindFBO();
    if (releaseTextures)
        target.releaseTextures();
    shaders.desactivateCurrent();
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

} // namespace

void drawEffect(oxOpenGLPassRenderingContext& context, oxShader& program, FrameBufferObject& target,
                oxLightingDataHelper& sources, const std::function<void()>& upload, unsigned int firstUnit,
                bool keepTextures)
{
    // Without the GL renderer or a shader manager the draw returns before any state changes or
    // texture is locked, and the caller is not told.
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    if (!renderer || !context.mShaderMgr)
        return;
    oxShaderMgr& shaders = *context.mShaderMgr;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    shaders.use(&program);
    shaders.activateCurrent();
    target.lockTextures();
    target.bindFBO(false, 0);
    // Parameters are uploaded only once the program is active, because glUniform calls write to
    // the program in use.
    upload();
    unsigned int unit = firstUnit;
    sources.enableLightingDataUniforms(&shaders, unit);
    renderer->drawFullScreenTextureQuad(&context);
    // Counting restarts at the first unit so that the units released are the ones bound above,
    // whatever value the counter reached.
    unit = firstUnit;
    sources.disableLightingDataUniforms(unit);
    endEffectDraw(shaders, target, !keepTextures);
}

void drawEffectInTwoSteps(oxOpenGLPassRenderingContext& context, oxShader& firstStep, oxShader& program,
                          FrameBufferObject& target, oxLightingDataHelper& sources, const std::function<void()>& upload,
                          const oxSurfaceRectangle* area, const float* outside)
{
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    if (!renderer || !context.mShaderMgr)
        return;
    oxShaderMgr& shaders = *context.mShaderMgr;
    GLint depthFunction = GL_LESS;
    // The depth function is read because both steps replace it; it is put back after the second
    // draw.
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    target.lockTextures();
    target.bindFBO(false, 0);
    const bool inArea = area && outside;
    if (inArea) {
        // A clear is spread over llvmpipe's threads and reads nothing.
        glDisable(GL_SCISSOR_TEST);
        // Clears obey the scissor box, so the test has to be off for the colour to reach the whole
        // target. The pointer must give four floats.
        glClearBufferfv(GL_COLOR, 0, outside);
        // A negative size is a GL error that would leave the old box in force. With a size of 0
        // both draws produce nothing and the result is the clear colour alone.
        glScissor(area->x, area->y, std::max(area->width, 0), std::max(area->height, 0));
        glEnable(GL_SCISSOR_TEST);
    }
    // glClear skips the depth buffer while depth writes are off, so the mask comes first. With an
    // area, the scissor limits this clear too, which is enough because no draw reaches outside it.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Every fragment at depth 0: the first step marks what it writes, and
    // the second, at the same depth, passes only where the clear's 1 stayed.
    glDepthRange(0.0, 0.0);
    auto draw = [&](oxShader& step) {
        shaders.use(&step);
        shaders.activateCurrent();
        upload();
        unsigned int unit = 0;
        sources.enableLightingDataUniforms(&shaders, unit);
        renderer->drawFullScreenTextureQuad(&context);
        unit = 0;
        sources.disableLightingDataUniforms(unit);
    };
    // The sources learn which of them are read from the program in force
    // when they are first bound: the effect's own, which reads them all,
    // not the first step's, which may read fewer.
    shaders.use(&program);
    shaders.activateCurrent();
    unsigned int unit = 0;
    sources.enableLightingDataUniforms(&shaders, unit);
    // A pixel the first step writes goes from depth 1 to 0, and one it discards stays at 1. In the
    // second step, 0 against 0 fails GL_NOTEQUAL and 0 against 1 passes, so each pixel is written
    // by at most one step.
    glDepthFunc(GL_ALWAYS);
    draw(firstStep);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_NOTEQUAL);
    draw(program);
    // SmoothAAPass sets its area only when the scissor test is off, so off is the state it had
    // before.
    if (inArea)
        glDisable(GL_SCISSOR_TEST);
    glDepthRange(0.0, 1.0);
    glDepthFunc(GLenum(depthFunction));
    endEffectDraw(shaders, target, true);
}

void drawEffectOnSurfaces(oxOpenGLPassRenderingContext& context, oxShader& program, FrameBufferObject& target,
                          oxLightingDataHelper& sources, const std::function<void()>& upload)
{
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    if (!renderer || !context.mShaderMgr)
        return;
    oxShaderMgr& shaders = *context.mShaderMgr;
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    // The target must carry the scene's depth, as sizeEffectTargetOnSceneDepth describes it; with
    // a private depth attachment the test would not follow the surfaces. The returned value has to
    // reach the matching end call after the draw.
    const oxGLRenderer::InFrontOfSurfaces inFront = oxGLRenderer::beginDrawInFrontOfSurfaces(&context);
    shaders.use(&program);
    shaders.activateCurrent();
    target.lockTextures();
    target.bindFBO(false, 0);
    upload();
    unsigned int unit = 0;
    sources.enableLightingDataUniforms(&shaders, unit);
    renderer->drawFullScreenTextureQuad(&context);
    unit = 0;
    sources.disableLightingDataUniforms(unit);
    oxGLRenderer::endDrawInFrontOfSurfaces(inFront);
    endEffectDraw(shaders, target, true);
}

void oxEffectFallback::passThrough(oxShaderMgr& shaders, bool inputUsable, const std::string& passName,
                                   const std::string& programName, const std::string& expectedInput)
{
    shaders.use(static_cast<oxShader*>(nullptr));
    // The input is checked first, so when both input and program are unusable only the input is
    // reported.
    if (!inputUsable)
        report(kWrongInput, passName, "\"OUT_TEXTURE\" is not " + expectedInput);
    else
        report(kNoProgram, passName, "no usable program \"" + programName + "\" for its inputs");
}

void oxEffectFallback::report(Cause cause, const std::string& passName, const std::string& detail)
{
    // Counted before the early return: 100 frames without a program add 100 here but log one
    // warning. Each cause has its own flag, so a change of cause is still logged.
    ++mFrames;
    if (mReported[cause])
        return;
    mReported[cause] = true;
    oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr)
        << passName << ": " << detail << "; the image passes through unchanged";
}

} // namespace ox::FX::detail
