/*
 * Renders off-screen passes into pooled textures attached to a GL frame buffer. lockTextures
 * requests what the descriptor asks for and rebuilds through computeFBO when the set has changed;
 * bindFBO and unbindFBO then enclose the drawing, and releaseTextures returns textures that have
 * no lock name. The attached set is remembered after the release, so that the next lockTextures
 * can offer it as hints and skip the rebuild when it gets the same textures. Read-back goes
 * through a pixel buffer made along with the frame buffer. A list of live objects lets dropped
 * textures be detached everywhere at once.
 */
#include "rendering/targets/FrameBufferObject.h"

#include "rendering/device/detail/oxGLEntryPoints.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/targets/oxPixelBufferObject.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "system/oxAssert.h"

#include <GL/glew.h>

#include <algorithm>
#include <iostream>

namespace ox {

namespace {

// Null when no renderer is installed or when it is of another kind.
oxGLRenderer* installedRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

// An invalid reference becomes 0, which GL reads as no texture: attaching it detaches whatever was
// there.
uint32_t nameOf(const TextureReference& texture)
{
    return texture.isValid() ? texture.getTextureId() : 0u;
}

bool frameBufferCallsLoaded()
{
    return detail::glEntryPointsLoaded("frame buffer objects", glGenFramebuffers, glBindFramebuffer,
                                       glFramebufferTexture2D, glDrawBuffers, glCheckFramebufferStatus,
                                       glDeleteFramebuffers);
}

// Main thread only, as the frame buffers themselves.
std::vector<FrameBufferObject*>& liveFrameBuffers()
{
    static std::vector<FrameBufferObject*> live;
    return live;
}

} // namespace

// Makes no GL call; the GL name is generated by the first computeFBO. The size of 0 x 0 keeps
// lockTextures idle until a descriptor is set.
FrameBufferObject::FrameBufferObject(bool readBack) : mDescriptor(0, 0, GL_TEXTURE_2D), mReadBack(readBack)
{
    liveFrameBuffers().push_back(this);
}

FrameBufferObject::~FrameBufferObject()
{
    std::vector<FrameBufferObject*>& live = liveFrameBuffers();
    const auto self = std::find(live.begin(), live.end(), this);
    // The constructor put this object in the list. Erasing end() would be undefined, hence the
    // check first.
    OX_ASSERT(self != live.end());
    live.erase(self);
    mPixelBuffer.reset();
    // The name is non-zero only after computeFBO found the GL calls loaded, so they need no test
    // here.
    if (mFrameBuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, mFrameBuffer);
        glDeleteFramebuffers(1, &mFrameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

// The last release deletes the object, so it must have been made with new and must not be touched
// afterwards.
void FrameBufferObject::DecrementReferences() const
{
    if (--mReferences == 0)
        delete this;
}

void FrameBufferObject::setDescriptor(const FBODescriptor& descriptor)
{
    if (mDescriptor != descriptor)
        mDescriptor = descriptor;
}

// Compares GL names position by position, so two references to one texture count as the same, and
// so do two invalid ones.
bool FrameBufferObject::SameTextures(const TextureSet& a, const TextureSet& b)
{
    if (a.colors.size() != b.colors.size() || nameOf(a.depth) != nameOf(b.depth))
        return false;
    for (std::size_t i = 0; i < a.colors.size(); ++i)
        if (nameOf(a.colors[i]) != nameOf(b.colors[i]))
            return false;
    return true;
}

void FrameBufferObject::lockTextures()
{
    const FBOColorDescriptor* depth = mDescriptor.getDepthDescriptor();
    const std::vector<FBOColorDescriptor>& colors = mDescriptor.getColorDescriptors();
    if (mDescriptor.getWidth() == 0 || mDescriptor.getHeight() == 0 || !depth || colors.empty())
        return;
    // Without frame buffer calls nothing is taken from the pool: the textures
    // would count as attached, and a later capture, with the calls loaded,
    // would never build the frame buffer.
    if (!frameBufferCallsLoaded())
        return;
    TextureManager* manager = oxGLRenderer::GetTextureManager();
    if (!manager)
        return;
    // Comes before the requests so that dropped textures are not offered as hints and their memory
    // can go before new ones are made.
    detachDroppedTextures();
    // Starting from the attached set gives each entry its old texture as a hint. Going from one
    // colour to three keeps the first hint and adds two empty references.
    mRequested = mAttached;
    mRequested.colors.resize(colors.size());
    TextureDescriptor wanted;
    wanted.width = mDescriptor.getWidth();
    wanted.height = mDescriptor.getHeight();
    wanted.target = mDescriptor.getTarget();
    // Size and target in wanted are set once above; each call overwrites the rest for its own
    // attachment. A texture taken by name uses no hint.
    auto take = [&](const FBOColorDescriptor& description, TextureReference& entry) {
        description.copyToTextureDescriptor(wanted);
        entry = description.textureName.empty() ? manager->requestTextureHint(entry, wanted)
                                                : manager->requestNamedTexture(description.textureName, wanted);
        if (!description.lockName.empty())
            manager->lockTextureWithName(entry, description.lockName);
    };
    for (std::size_t i = 0; i < colors.size(); ++i)
        take(colors[i], mRequested.colors[i]);
    take(*depth, mRequested.depth);
    // The same GL names in the same places mean the frame buffer is still right, and the costly
    // rebuild is skipped.
    if (SameTextures(mRequested, mAttached))
        return;
    // Saved before mAttached is overwritten, because computeFBO needs the old count to detach
    // surplus colours: going from three to one, attachments 1 and 2 would otherwise stay.
    mPrevious = mAttached;
    mAttached = mRequested;
    computeFBO();
}

void FrameBufferObject::DetachDroppedTexturesEverywhere()
{
    for (FrameBufferObject* frameBuffer : liveFrameBuffers())
        frameBuffer->detachDroppedTextures();
}

void FrameBufferObject::detachDroppedTextures()
{
    bool dropped = mAttached.depth.wasDropped();
    for (const TextureReference& colour : mAttached.colors)
        dropped = dropped || colour.wasDropped();
    // One dropped texture is enough to detach the whole set. Without a GL frame buffer nothing is
    // attached.
    if (!dropped || !mFrameBuffer)
        return;
    // GL keeps a deleted texture alive while a frame buffer holds it: the
    // textures a resize dropped would still be in memory when their
    // replacements are made, two screen-sized sets at once.
    GLint bound = 0;
    // The current binding is put back at the end, as this can run while another frame buffer is in
    // use.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, mFrameBuffer);
    const GLenum target = mDescriptor.getTarget();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, 0, 0);
    for (std::size_t i = 0; i < mAttached.colors.size(); ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), target, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    // Forgetting the set forces a rebuild at the next lockTextures. GL may give a deleted name to
    // a new texture, and comparing names would then wrongly find the set unchanged.
    mAttached = TextureSet();
    mPrevious = TextureSet();
}

bool FrameBufferObject::computeFBO()
{
    if (!installedRenderer() || !frameBufferCallsLoaded())
        return false;
    ++mBuildCount;
    if (!mFrameBuffer)
        glGenFramebuffers(1, &mFrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFrameBuffer);
    const GLenum target = mDescriptor.getTarget();
    // Cleared before attaching: a new depth texture without stencil would otherwise leave the old
    // stencil texture in place.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, target, 0, 0);
    for (std::size_t i = 0; i < mPrevious.colors.size(); ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), target, 0, 0);
    mPrevious = TextureSet();

    for (std::size_t i = 0; i < mAttached.colors.size(); ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), target, nameOf(mAttached.colors[i]),
                               0);
    if (mReadBack && !mAttached.colors.empty() && mAttached.colors.front().isValid()) {
        // The buffer holds the texture as it is read back: in its own format
        // and type, whatever its internal format.
        const TextureDescriptor& first = mAttached.colors.front().getDescriptor();
        mPixelBuffer =
            std::make_unique<oxPixelBufferObject>(oxPixelBufferObject::PixelSize(first.format, first.type),
                                                  mDescriptor.getWidth(), mDescriptor.getHeight(), GL_STREAM_READ);
    }
    if (mAttached.depth.isValid()) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, nameOf(mAttached.depth), 0);
        // Only a combined format carries stencil bits, so only then does the same texture fill
        // both attachments.
        if (mAttached.depth.getDescriptor().format == GL_DEPTH_STENCIL)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, nameOf(mAttached.depth), 0);
    }
    // Entry i names colour attachment i, so two colours give attachments 0 and 1. bindFBO uses the
    // list again.
    mDrawBuffers.clear();
    for (std::size_t i = 0; i < mAttached.colors.size(); ++i)
        mDrawBuffers.push_back(uint32_t(GL_COLOR_ATTACHMENT0 + i));
    glDrawBuffers(GLsizei(mDrawBuffers.size()), mDrawBuffers.data());
    // Has to run before the unbinding below, since GL reports on the frame buffer that is bound.
    const bool complete = Check();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void FrameBufferObject::bindFBO(bool clear, uint32_t mask)
{
    if (!frameBufferCallsLoaded())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, mFrameBuffer);
    glDrawBuffers(GLsizei(mDrawBuffers.size()), mDrawBuffers.data());
    if (oxGLRenderer* renderer = installedRenderer()) {
        // There is room for one saved viewport, so each bindFBO needs its unbindFBO before the
        // next; a second bind would overwrite the viewport to return to.
        renderer->getGlViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
        renderer->setGlViewport(0, 0, mDescriptor.getWidth(), mDescriptor.getHeight());
    }
    // Clearing comes after the binding and the draw buffers, because glClear acts on whatever
    // those select.
    if (clear) {
        glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
        glClear(mask);
    }
}

void FrameBufferObject::unbindFBO()
{
    if (!frameBufferCallsLoaded())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, GetDefaultFrameBuffer());
    if (oxGLRenderer* renderer = installedRenderer())
        renderer->setGlViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
}

void FrameBufferObject::releaseTextures()
{
    TextureManager* manager = oxGLRenderer::GetTextureManager();
    if (!manager)
        return;
    const std::vector<FBOColorDescriptor>& colors = mDescriptor.getColorDescriptors();
    // The descriptor may have changed since the textures were attached, so the loop stops at the
    // shorter list. Textures with a lock name stay out of the pool for later use by that name.
    for (std::size_t i = 0; i < colors.size() && i < mAttached.colors.size(); ++i)
        if (colors[i].lockName.empty())
            manager->releaseTexture(mAttached.colors[i]);
    const FBOColorDescriptor* depth = mDescriptor.getDepthDescriptor();
    if (depth && depth->lockName.empty())
        manager->releaseTexture(mAttached.depth);
}

// An index past the last colour gives an empty reference, so callers should test isValid.
TextureReference FrameBufferObject::getBoundTexture(std::size_t index) const
{
    return index < mAttached.colors.size() ? mAttached.colors[index] : TextureReference();
}

// Maps the first colour texture's pixels for reading, or returns null when there is no buffer, no
// storage or no valid texture. The pointer is good until endReadContent.
const void* FrameBufferObject::beginReadContent()
{
    if (!mPixelBuffer || !mPixelBuffer->hasStorage() || mAttached.colors.empty() || !mAttached.colors.front().isValid())
        return nullptr;
    const TextureReference& first = mAttached.colors.front();
    const TextureDescriptor& description = first.getDescriptor();
    // The pool may have handed over a texture of another size since the
    // buffer was made: reading it would overrun the buffer.
    if (description.width != mPixelBuffer->getWidth() || description.height != mPixelBuffer->getHeight() ||
        oxPixelBufferObject::PixelSize(description.format, description.type) != mPixelBuffer->getBytesPerPixel())
        return nullptr;
    // The buffer must be bound for packing before the texture is read, or GL would write to client
    // memory instead of the buffer. Mapping comes last, once the copy has been issued.
    mPixelBuffer->enable(GL_PIXEL_PACK_BUFFER);
    mPixelBuffer->writeTextureFromGLToPBO(mDescriptor.getTarget(), description.format, description.type,
                                          first.getTextureId());
    return mPixelBuffer->lock(GL_READ_ONLY);
}

void FrameBufferObject::endReadContent()
{
    if (!mPixelBuffer)
        return;
    // Undone in the reverse order of beginReadContent: unmapped while still bound, then unbound.
    mPixelBuffer->unlock();
    mPixelBuffer->disable();
}

// Judges whichever frame buffer is bound to GL_FRAMEBUFFER, so the caller binds first. Any status
// but complete is printed to std::cerr and gives false.
bool FrameBufferObject::Check()
{
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        std::cerr << "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT" << std::endl;
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED: std::cerr << "GL_FRAMEBUFFER_UNSUPPORTED_EXT" << std::endl; break;
    default: std::cerr << "GL_FRAMEBUFFER error" << std::endl; break;
    }
    return false;
}

} // namespace ox
