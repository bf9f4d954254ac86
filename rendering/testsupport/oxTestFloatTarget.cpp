/*
 * Renders into floating-point textures whose values tests can read back without 8-bit rounding.
 * The constructor builds the frame buffer and leaves it bound. clear() acts on whatever frame
 * buffer is bound for drawing at that moment, so bind() comes first if another was bound in
 * between. The read methods bind this one for reading only and leave it so.
 */
#include "rendering/testsupport/oxTestFloatTarget.h"

#include <GL/glew.h>

namespace ox::test {

oxTestFloatTarget::oxTestFloatTarget(int width, int height, int attachments, bool depth)
    : mWidth(width), mHeight(height)
{
    mColors.resize(std::size_t(attachments));
    glGenTextures(attachments, mColors.data());
    glGenFramebuffers(1, &mFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    for (int i = 0; i < attachments; ++i) {
        glBindTexture(GL_TEXTURE_2D, mColors[std::size_t(i)]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        // The default minifying filter wants mipmaps; with level 0 alone the texture would be
        // incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, mColors[std::size_t(i)],
                               0);
    }
    if (depth) {
        glGenTextures(1, &mDepth);
        glBindTexture(GL_TEXTURE_2D, mDepth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mDepth, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // A new frame buffer object draws to attachment 0 alone; bind() names the others as well and
    // sets the viewport.
    bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

oxTestFloatTarget::~oxTestFloatTarget()
{
    // The draw buffers are state of the frame buffer object, deleted with it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(GLsizei(mColors.size()), mColors.data());
    if (mDepth)
        glDeleteTextures(1, &mDepth);
}

void oxTestFloatTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    std::vector<GLenum> buffers;
    for (std::size_t i = 0; i < mColors.size(); ++i)
        buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
    glDrawBuffers(GLsizei(buffers.size()), buffers.data());
    glViewport(0, 0, mWidth, mHeight);
}

void oxTestFloatTarget::clear(const std::array<float, 4>& colour)
{
    // The float format keeps values outside 0 to 1, such as the -1 of the default clear.
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (mDepth ? GL_DEPTH_BUFFER_BIT : 0));
}

std::array<float, 4> oxTestFloatTarget::read(int x, int y, int attachment) const
{
    std::array<float, 4> pixel{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + attachment));
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    // The read buffer is state of this frame buffer, so it goes back to attachment 0 for the next
    // reader.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return pixel;
}

std::vector<float> oxTestFloatTarget::readAll(int attachment) const
{
    // Texel (x, y) starts at (y * mWidth + x) * 4: in a target 4 wide, (1, 2) starts at float 36.
    std::vector<float> texels(std::size_t(mWidth) * std::size_t(mHeight) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + attachment));
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_FLOAT, texels.data());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return texels;
}

} // namespace ox::test
