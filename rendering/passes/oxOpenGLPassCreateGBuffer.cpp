/*
 * Turns the requested format into the description of one frame buffer and keeps that buffer at the
 * viewport's size. setFormat only records a change; the next begin rebuilds the description or,
 * without a change, just adjusts its size, and run then locks the textures and clears them when
 * asked. Other passes reach the buffer through the addresses handed out in
 * inOutVariableResolution, which point into this pass, so it must outlive their readers. Between
 * frames the named colour textures can be dropped from the pool.
 */
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"

#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"

#include <GL/glew.h>

namespace ox {

namespace {

// The published name becomes the lock name, by which dropColourTargetsUntilNextFrame later finds
// the texture in the pool; a target with an empty name is passed over there.
FBOColorDescriptor attachment(TextureMode mode, uint32_t internalFormat, uint32_t format, uint32_t type,
                              const std::string& publishedName)
{
    FBOColorDescriptor descriptor(mode, true, internalFormat, format, type, GL_NEAREST, GL_NEAREST, 0);
    descriptor.lockName = publishedName;
    return descriptor;
}

} // namespace

oxOpenGLPassCreateGBuffer::oxOpenGLPassCreateGBuffer(const std::string& name)
    : oxOpenGLPass(name), mFrameBuffer(new FrameBufferObject(false))
{
}

oxOpenGLPassCreateGBuffer::~oxOpenGLPassCreateGBuffer() = default;

void oxOpenGLPassCreateGBuffer::setFormat(const GBufferFormat& format)
{
    mFormat = format;
    // Raised even for a format equal to the old one: begin then finds the descriptors alike and
    // keeps the buffer, but still orders one clear.
    mFormatChanged = true;
}

// Every check comes before the first write to out, so a false result leaves the caller's
// descriptor untouched.
bool oxOpenGLPassCreateGBuffer::buildDescriptor(int32_t width, int32_t height, FBODescriptor& out) const
{
    uint32_t depthFormat = 0;
    uint32_t depthType = 0;
    switch (mFormat.depthFormat) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        depthFormat = GL_DEPTH_COMPONENT;
        depthType = GL_FLOAT;
        break;
    case GL_DEPTH24_STENCIL8:
        depthFormat = GL_DEPTH_STENCIL;
        depthType = GL_UNSIGNED_INT_24_8;
        break;
    default:
        return false;
    }

    if (mFormat.colorPrecision != 0 && mFormat.colorPrecision != 1)
        return false;
    // Precision 0 selects 16-bit floats and 1 selects 32-bit floats. Four channels at precision 0
    // give GL_RGBA16F, 8 bytes a pixel for each colour attachment; precision 1 doubles that.
    const bool wide = mFormat.colorPrecision == 1;
    uint32_t internalFormat = 0;
    uint32_t pixelFormat = 0;
    switch (mFormat.colorChannels) {
    case 2:
        internalFormat = wide ? GL_RG32F : GL_RG16F;
        pixelFormat = GL_RG;
        break;
    case 3:
        internalFormat = wide ? GL_RGB32F : GL_RGB16F;
        pixelFormat = GL_RGB;
        break;
    case 4:
        internalFormat = wide ? GL_RGBA32F : GL_RGBA16F;
        pixelFormat = GL_RGBA;
        break;
    default:
        return false;
    }

    out = FBODescriptor(width, height, GL_TEXTURE_2D);
    out.setDepthDescriptor(attachment(mFormat.depthTextureMode, mFormat.depthFormat, depthFormat, depthType,
                                      mFormat.depthTextureName));
    for (const auto& [mode, name] : mFormat.colorAttachments)
        out.editColorDescriptors().push_back(attachment(mode, internalFormat, pixelFormat, GL_FLOAT, name));
    return true;
}

void oxOpenGLPassCreateGBuffer::begin(bool)
{
    mDescriptorUpdated = false;
    // Without a context mFormatChanged stays set, so the new format waits for a begin that has
    // one.
    if (!mCurrentContext)
        return;
    const int32_t width = mCurrentContext->getViewportWidth();
    const int32_t height = mCurrentContext->getViewportHeight();
    if (!mFormatChanged) {
        mFrameBuffer->setDescriptorTextureSize(width, height);
        return;
    }
    mFormatChanged = false;
    mDescriptorUpdated = true;
    FBODescriptor descriptor;
    // An unsupported format leaves the previous G-buffer in place.
    if (!buildDescriptor(width, height, descriptor))
        return;
    mClearPending = true;
    if (mFrameBuffer->getDescriptor() == descriptor)
        return;
    // Edited in place rather than replaced: inOutVariableResolution has published this
    // descriptor's address to other passes.
    FBODescriptor& current = mFrameBuffer->editDescriptor();
    current.setSize(width, height);
    current.editColorDescriptors() = descriptor.getColorDescriptors();
    current.setDepthDescriptor(*descriptor.getDepthDescriptor());
}

void oxOpenGLPassCreateGBuffer::run()
{
    if (mClear || mClearPending) {
        mClearPending = false;
        mFrameBuffer->lockTextures();
        // The mask leaves out the stencil, so the stencil bits of a packed depth texture keep
        // their values here.
        mFrameBuffer->bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mFrameBuffer->unbindFBO();
        mFrameBuffer->releaseTextures();
        return;
    }
    mFrameBuffer->lockTextures();
    mFrameBuffer->releaseTextures();
}

std::size_t oxOpenGLPassCreateGBuffer::dropColourTargetsUntilNextFrame(TextureManager& pool)
{
    // A null mCleanGBuffer means that no pass declared the variable and counts as consent; only a
    // declared false, which keeps the content for the next frame, prevents the drop.
    if (!mRefilledEveryFrame || (mCleanGBuffer && !*mCleanGBuffer))
        return 0;
    // A still view shows its last picture: until the next frame clears them,
    // these targets, the largest the view has, hold nothing anyone reads.
    std::size_t dropped = 0;
    for (const FBOColorDescriptor& colour : mFrameBuffer->getDescriptor().getColorDescriptors())
        if (!colour.lockName.empty() && pool.dropNamedTexture(colour.lockName))
            ++dropped;
    return dropped;
}

void oxOpenGLPassCreateGBuffer::inOutVariableResolution(oxGenericPassPipelineCompileContext* context)
{
    // Reset first, so that an address from an earlier resolution cannot survive when this one
    // finds no declaration.
    mCleanGBuffer = nullptr;
    oxGenericPassPipeline::ResolveInputVariable("CleanGBuffer", "bool", reinterpret_cast<void**>(&mCleanGBuffer),
                                                context, true);
    oxGenericPassPipeline::DeclareOutputVariable("GBufferDescriptor", "oxFBODescriptor*",
                                                 &mFrameBuffer->editDescriptor(), context);
    oxGenericPassPipeline::DeclareOutputVariable("GBufferDescriptorUpdate", "bool*", &mDescriptorUpdated, context);
}

} // namespace ox
