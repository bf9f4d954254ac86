/*
 * Exercises frame buffer objects together with the texture pool that supplies their attachments,
 * on a real GL context. A description names size, colour attachments and depth; capturing or
 * locking takes matching textures from the pool, and ending the capture gives anonymous ones back
 * while locked ones stay reserved under their name. The build count shows whether the GL frame
 * buffer was reused or made anew. Further tests compare read-back bytes with known clear values
 * and check what remains attached after the pool drops its free textures.
 */
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/targets/oxPixelBufferObject.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets neither lockName nor textureName, so the attachment is anonymous and its texture goes back
// to the pool after a capture. Tests that need a name fill it in afterwards.
ox::FBOColorDescriptor colourAttachment(uint32_t internalFormat, uint32_t format, uint32_t type)
{
    return ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, internalFormat, format, type, GL_NEAREST, GL_NEAREST, 0);
}

ox::FBOColorDescriptor depthAttachment()
{
    return ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                                  GL_NEAREST, GL_NEAREST, 0);
}

// Adds a depth attachment each time, because a description without one is incomplete and gets no
// textures. Tests of that case build theirs by hand.
ox::FBODescriptor targetDescription(int32_t width, int32_t height, const ox::FBOColorDescriptor& colour)
{
    ox::FBODescriptor description(width, height, GL_TEXTURE_2D);
    description.editColorDescriptors().push_back(colour);
    description.setDepthDescriptor(depthAttachment());
    return description;
}

} // namespace

TEST(FBODescriptorEquality, TargetIsIgnoredAndDepthMustMatch)
{
    const ox::FBODescriptor a = targetDescription(4, 4, colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    ox::FBODescriptor b = a;
    b.setTarget(GL_TEXTURE_RECTANGLE);
    EXPECT_EQ(a, b);
    ox::FBODescriptor noDepth(4, 4, GL_TEXTURE_2D);
    // Size, target and colours now equal those of a, so the missing depth is the only difference
    // left.
    noDepth.editColorDescriptors() = a.getColorDescriptors();
    EXPECT_NE(a, noDepth);
    // b has just compared equal to a, so the name alone must make them differ.
    b.editColorDescriptors()[0].lockName = "LOCKED";
    EXPECT_NE(a, b) << "names are part of an attachment";
    // 9 x 9 and the 3D target differ from everything in the attachment, so a copy that overwrote
    // them would show.
    ox::TextureDescriptor copied(ox::TM_STATIC, 9, 9, false, GL_TEXTURE_3D, 0, 0, 0, 0, 0, 0);
    a.getColorDescriptors()[0].copyToTextureDescriptor(copied);
    EXPECT_EQ(copied.width, 9) << "size and target stay";
    EXPECT_EQ(copied.target, uint32_t(GL_TEXTURE_3D));
    EXPECT_EQ(copied.internalFormat, uint32_t(GL_RGBA8));
    EXPECT_EQ(copied.mode, ox::TM_DYNAMIC);
}

using GLFrameBuffer = ox::test::oxTestGLRendererFixture;

TEST_F(GLFrameBuffer, UnchangedDescriptionsKeepTheGLFrameBuffer)
{
    ox::FrameBufferObject fbo(false);
    fbo.setDescriptor(targetDescription(4, 4, colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)));
    // Four different numbers, so that a swapped or lost value shows after the capture. The target
    // is 4 x 4 and the height here is already 4, so only the width, going from 3 to 4, proves that
    // the capture set its own viewport.
    mRenderer->forceGlViewport(1, 2, 3, 4);
    fbo.beginCapture(true, GL_COLOR_BUFFER_BIT);
    int x = 0, y = 0, w = 0, h = 0;
    mRenderer->getGlViewport(x, y, w, h);
    EXPECT_EQ(w, 4);
    const uint32_t texture = fbo.getBoundTexture(0).getTextureId();
    fbo.endCapture();
    mRenderer->getGlViewport(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({1, 2, 3, 4})) << "unbinding restores the viewport";
    fbo.beginCapture(true, GL_COLOR_BUFFER_BIT);
    fbo.endCapture();
    // The second capture took the same textures from the pool, so the frame buffer built for the
    // first one still fits and the count stays at 1.
    EXPECT_EQ(fbo.getBuildCount(), 1u) << "the pool gave back the same textures";
    EXPECT_EQ(fbo.getBoundTexture(0).getTextureId(), texture);
    // The description has one colour attachment. Asking for a second gives an invalid reference.
    EXPECT_FALSE(fbo.getBoundTexture(1).isValid());
    EXPECT_TRUE(fbo.getBoundDepthTexture().isValid());

    // An anonymous attachment is free after the capture: another pass gets it.
    ox::TextureDescriptor same(ox::TM_DYNAMIC, 4, 4, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                               GL_NEAREST, GL_NEAREST, 0);
    ox::TextureReference other = mRenderer->getTextureManager()->requestTexture(same);
    EXPECT_EQ(other.getTextureId(), texture);
    mRenderer->getTextureManager()->releaseTexture(other);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLFrameBuffer, LockedAttachmentsStayInUseAfterTheCapture)
{
    ox::FBOColorDescriptor locked = colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    locked.lockName = "OUT_TEXTURE";
    ox::FrameBufferObject fbo(false);
    fbo.setDescriptor(targetDescription(4, 4, locked));
    fbo.beginCapture(false, 0);
    fbo.endCapture();
    const uint32_t texture = fbo.getBoundTexture(0).getTextureId();
    ox::TextureDescriptor same(ox::TM_DYNAMIC, 4, 4, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                               GL_NEAREST, GL_NEAREST, 0);
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    // The description matches the locked texture exactly, but as that one is still in use the pool
    // has to supply another. Only a request by name reaches it.
    EXPECT_NE(pool.requestTexture(same).getTextureId(), texture);
    EXPECT_EQ(pool.tryRequestNamedTexture("OUT_TEXTURE", same).getTextureId(), texture);

    // A pass that reads the locked texture by name gets exactly it.
    ox::FBOColorDescriptor reader = colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // lockName reserves a texture under a name, while textureName asks for the one already
    // reserved. Together they pass one frame buffer's output to the next without a copy.
    reader.textureName = "OUT_TEXTURE";
    ox::FrameBufferObject next(false);
    next.setDescriptor(targetDescription(4, 4, reader));
    // Taking the textures is enough to bind them to their slots; no capture has to begin.
    next.lockTextures();
    EXPECT_EQ(next.getBoundTexture(0).getTextureId(), texture);
}

TEST_F(GLFrameBuffer, IncompleteDescriptionsTakeNoTexture)
{
    ox::FrameBufferObject fbo(true);
    ox::FBODescriptor noDepth(4, 4, GL_TEXTURE_2D);
    noDepth.editColorDescriptors().push_back(colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    fbo.setDescriptor(noDepth);
    fbo.lockTextures();
    EXPECT_FALSE(fbo.getBoundTexture(0).isValid());
    EXPECT_EQ(fbo.getBuildCount(), 0u);
    EXPECT_EQ(fbo.beginReadContent(), nullptr) << "nothing to read";
    // This one has colour and depth but a width of 0, which must stop it just as the missing depth
    // did.
    fbo.setDescriptor(targetDescription(0, 4, colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)));
    fbo.lockTextures();
    EXPECT_EQ(fbo.getBuildCount(), 0u);
    // The pool stayed empty, so neither attempt took even one of its textures before giving up.
    EXPECT_EQ(mRenderer->getTextureManager()->getTextureQuantity(), 0u);
}

namespace {

struct ReadBackCase {
    const char* name;
    uint32_t internalFormat, format, type;
    // Integer targets are cleared by the test itself with unsigned values instead of through the
    // clear colour.
    bool integer;
    // Its length is also the expected number of bytes per pixel, for example 8 for four 16-bit
    // components.
    std::vector<uint8_t> pixel; // the expected bytes of one pixel
};

// Copies the values as they lie in memory, in the machine's own byte order, which is also how GL
// writes multi-byte components by default. Four uint16_t values become 8 bytes.
template <class T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

} // namespace

// The same clear looks different in each format: 1.0 reads back as 255 in 8 bits, 65535 in 16
// bits, 0x3C00 as a half float and 1.0f as a float. Components the format lacks are missing from
// the bytes, so R8 gives only the red 255 and R32UI only the 7.
TEST_F(GLFrameBuffer, ReadBackOfAClearFollowsTheTexturesFormatAndType)
{
    // Clear colour (1, 0, 1, 1); integer targets are cleared to (7, 0, 3, 1).
    const ReadBackCase cases[] = {
        {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, {255, 0, 255, 255}},
        {"RGB8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false, {255, 0, 255}},
        {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, {255}},
        {"RGBA16", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, false, bytesOf<uint16_t>({65535, 0, 65535, 65535})},
        {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, bytesOf<uint16_t>({0x3C00, 0, 0x3C00, 0x3C00})},
        {"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT, false, bytesOf<float>({1.0f, 0.0f, 1.0f, 1.0f})},
        {"RGBA16UI", GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, true, bytesOf<uint16_t>({7, 0, 3, 1})},
        {"R32UI", GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, true, bytesOf<uint32_t>({7})},
    };
    // Odd widths: rows of RGB8 and R8 are not multiples of four bytes.
    const int32_t width = 5;
    // With several rows any padding shifts the data. An RGB8 row takes 15 bytes, so packed rows
    // start at 0, 15 and 30; aligned to four bytes they would start at 0, 16 and 32 and the
    // comparison would fail.
    const int32_t height = 3;
    for (const ReadBackCase& row : cases) {
        ox::FrameBufferObject fbo(true);
        fbo.setDescriptor(targetDescription(width, height, colourAttachment(row.internalFormat, row.format, row.type)));
        fbo.setBackgroundClearColor(Wm4::ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
        // Integer rows begin without a clear, since a floating-point clear colour cannot state
        // their values. glClearBufferuiv below writes them to draw buffer 0 while the target is
        // still bound.
        fbo.beginCapture(!row.integer, GL_COLOR_BUFFER_BIT);
        if (row.integer) {
            const GLuint value[4] = {7, 0, 3, 1};
            glClearBufferuiv(GL_COLOR, 0, value);
        }
        // Unbinding and releasing are separate steps here, so the textures remain held until the
        // content has been read. releaseTextures comes after endReadContent for that reason.
        fbo.unbindFBO();
        ASSERT_NE(fbo.getPBO(), nullptr) << row.name;
        EXPECT_EQ(std::size_t(fbo.getPBO()->getBytesPerPixel()), row.pixel.size()) << row.name;
        const auto* data = static_cast<const uint8_t*>(fbo.beginReadContent());
        ASSERT_NE(data, nullptr) << row.name;
        // Fifteen pixels without gaps, since all of them were cleared to the same value. For
        // RGBA32F that makes 15 x 16 = 240 bytes.
        std::vector<uint8_t> expected;
        for (int i = 0; i < width * height; ++i)
            expected.insert(expected.end(), row.pixel.begin(), row.pixel.end());
        EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected) << row.name;
        fbo.endReadContent();
        fbo.releaseTextures();
        EXPECT_EQ(ox::test::takeGLErrors(), "") << row.name;
    }

    // A type the read-back does not size gives no pointer rather than a
    // read past the buffer.
    ox::FrameBufferObject odd(true);
    // This type packs four components into a single 16-bit value, so component count times
    // component size does not give its pixel size.
    odd.setDescriptor(targetDescription(4, 4, colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV)));
    odd.lockTextures();
    ASSERT_NE(odd.getPBO(), nullptr);
    EXPECT_EQ(odd.beginReadContent(), nullptr);
    odd.endReadContent();
    // Takes and discards whatever errors this case left, so they do not turn up in a later check.
    ox::test::takeGLErrors();
}

TEST_F(GLFrameBuffer, FreeTargetsDroppedAtRestLeaveEveryFrameBuffer)
{
    ox::FBOColorDescriptor locked = colourAttachment(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    locked.lockName = "OUT_TEXTURE";
    ox::FrameBufferObject scratch(false);
    // Differs from the other target in size as well as format, so the pool cannot share anything
    // between them: two colours and two depths make the four textures expected below.
    scratch.setDescriptor(targetDescription(4, 4, colourAttachment(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT)));
    ox::FrameBufferObject out(false);
    out.setDescriptor(targetDescription(8, 8, locked));
    for (ox::FrameBufferObject* fbo : {&scratch, &out}) {
        fbo->beginCapture(true, GL_COLOR_BUFFER_BIT);
        fbo->endCapture();
    }
    const uint32_t kept = out.getBoundTexture(0).getTextureId();
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    ASSERT_EQ(pool.getTextureQuantity(), 4u);
    // Of the four only the locked colour is still in use. The depth of the same frame buffer is
    // anonymous and goes with the rest.
    EXPECT_EQ(pool.dropFreeTextures(), 3u) << "the scratch colour and both depths";
    EXPECT_FALSE(scratch.getBoundTexture(0).isValid());
    EXPECT_TRUE(out.getBoundTexture(0).isValid()) << "the locked frame stays";

    // Asks GL itself which object is attached, independently of what the frame buffer object has
    // recorded. The name starts at -1, so a query that fails to write anything cannot pass for 0,
    // meaning nothing attached.
    const auto attachedName = [](const ox::FrameBufferObject& fbo, GLenum attachment) {
        GLint name = -1;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.getFrameBufferName());
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &name);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return name;
    };
    // Deleting a texture makes GL detach it only from the frame buffer bound at that moment. The
    // others would keep a reference to it, so each has to be told to let go.
    ox::FrameBufferObject::DetachDroppedTexturesEverywhere();
    for (ox::FrameBufferObject* fbo : {&scratch, &out}) {
        // This holds for the second target as well: its locked colour texture lives on in the
        // pool, but it too is no longer attached.
        EXPECT_EQ(attachedName(*fbo, GL_COLOR_ATTACHMENT0), 0) << "GL would keep the deleted texture alive";
        EXPECT_EQ(attachedName(*fbo, GL_DEPTH_ATTACHMENT), 0);
    }
    const ox::TextureDescriptor outDescription(ox::TM_DYNAMIC, 8, 8, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                               GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
    EXPECT_EQ(pool.tryRequestNamedTexture("OUT_TEXTURE", outDescription).getTextureId(), kept)
        << "a repaint still finds the last frame";

    // The next frame takes new targets and builds its frame buffers again.
    scratch.beginCapture(true, GL_COLOR_BUFFER_BIT);
    // Checked between begin and end, while the rebuilt frame buffer is the one bound.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    scratch.endCapture();
    EXPECT_TRUE(scratch.getBoundTexture(0).isValid());
    // One build for the first capture and one after the drop. Without the drop the count would
    // have stayed at 1, as it does for unchanged descriptions.
    EXPECT_EQ(scratch.getBuildCount(), 2u);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
