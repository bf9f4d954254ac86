/*
 * Drives the renderer in a live GL context and judges it by what GL reports and by the pixels read
 * back from small targets. Most drawing tests make a flat red program current, force the viewport,
 * enable uploaded buffers, draw, and look at single pixels on either side of an expected edge. The
 * filter and position tests instead supply their own shader sources, load them through the shader
 * manager and read the target texture. The surface rectangle and surface bound tests at the end
 * use no GL fixture: they run on depth images and boxes in memory and compare integer rectangles.
 */
#include "rendering/device/detail/oxGLFilterPrograms.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGenericGeometry.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Declared ahead because the fixture below calls it before its definition.
void paintRed(const ox::oxShader& program);

// Adds the red program to the shared fixture, which supplies mRenderer and mContext. A test must
// keep the returned pointer for as long as it draws, since the shader manager is handed only the
// raw pointer.
class GLRenderer : public ox::test::oxTestGLRendererFixture {
protected:
    // The flat program, current in the shader manager and painting red; null
    // when it does not build.
    std::unique_ptr<ox::oxShader> useRedFlatProgram()
    {
        auto program = ox::test::makeFlatProgram();
        if (program) {
            // The program is activated before its colour is set, because plain glUniform calls
            // write to the program in use.
            mContext.mShaderMgr->use(program.get());
            mContext.mShaderMgr->activateCurrent();
            paintRed(*program);
        }
        return program;
    }
};

// Asks GL rather than the renderer, so a test can tell a viewport that was really set from one
// that is only remembered.
std::array<GLint, 4> currentViewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// Demands exact red and ignores alpha. The width is in pixels, and y counts from the bottom row.
bool redAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[std::size_t(4 * (y * width + x))];
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

void paintRed(const ox::oxShader& program)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    program.setUniformNameVec4f("paint", red, 1);
}

// Left half (x < 0) of the screen as two triangles, then the right half.
const std::vector<float> kHalves = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0, 0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
// The first six indices draw the left half and the last six the right half, so an offset of 6
// selects the right half alone.
const std::vector<int> kHalfIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

} // namespace

TEST_F(GLRenderer, CachesSkipRepeatedStateButForceAlwaysReachesGL)
{
    mRenderer->setGlViewport(1, 2, 3, 4);
    EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
    // Changes GL behind the renderer's back. If the repeated call below reached GL the viewport
    // would return to 1, 2, 3, 4; finding 0, 0, 8, 8 proves it was skipped.
    glViewport(0, 0, 8, 8);
    mRenderer->setGlViewport(1, 2, 3, 4);
    EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{0, 0, 8, 8})) << "a repeated cached viewport issues no call";
    // The values equal the remembered ones, so only a call that ignores the cache can bring them
    // back into GL.
    mRenderer->forceGlViewport(1, 2, 3, 4);
    EXPECT_EQ(currentViewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
    int x = 0, y = 0, w = 0, h = 0;
    mRenderer->getGlViewport(x, y, w, h);
    EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{1, 2, 3, 4}));

    // The first mask reaches GL even when it turns every channel off.
    GLboolean mask[4] = {};
    mRenderer->setGlColorMask(0, 0, 0, 0);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The OR is GL_FALSE only when all four channels are off.
    EXPECT_EQ(mask[0] | mask[1] | mask[2] | mask[3], GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mRenderer->setGlColorMask(0, 0, 0, 0);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE) << "a repeated cached mask issues no call";
    // Red goes off and green stays on, a mix that neither the cached mask nor the one set directly
    // in GL has, so the result can come only from this call.
    mRenderer->forceGlColorMask(0, 1, 0, 0);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    EXPECT_EQ(mask[1], GL_TRUE);
    // The colour mask also limits glClear, so channels left off would keep later clears and draws
    // in this context from writing them.
    mRenderer->forceGlColorMask(1, 1, 1, 1);
}

TEST_F(GLRenderer, SixteenBitIndicesDrawFromTheirOffset)
{
    ox::test::oxTestFramebuffer target(8, 8);
    ASSERT_TRUE(target.isComplete());
    target.clear(0, 0, 0, 255);
    // Forced rather than set, so that GL gets this viewport whatever the cache already holds.
    mRenderer->forceGlViewport(0, 0, 8, 8);
    auto program = useRedFlatProgram();
    ASSERT_TRUE(program);

    ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeUploadedPositions(*mRenderer, kHalves);
    // The last argument selects the index width; false gives the 16-bit indices this test is
    // about.
    ox::oxPointer<ox::oxIndexBuffer> indices = ox::test::makeUploadedIndices(*mRenderer, kHalfIndices, false);
    // The offset counts indices, not bytes: 6 indices of 2 bytes start at byte 12. Taken as 4-byte
    // indices it would be byte 24, which is already the end of this 24-byte buffer.
    indices->SetOffset(6);
    // Limits the draw to the six indices left after the offset; the buffer holds 12 in all.
    indices->SetIndexQuantity(6);
    mRenderer->enableVBuffer(vertices.get());
    mRenderer->enableIBuffer(indices.get());
    mRenderer->drawGeometry(GL_TRIANGLES, vertices.get(), indices.get(), 1);
    mRenderer->disableVBuffer(vertices.get());
    mRenderer->disableIBuffer();
    mContext.mShaderMgr->desactivateCurrent();

    const std::vector<uint8_t> pixels = target.readPixels();
    // On 8 pixels column 1 has its centre at x = -0.625 and column 6 at x = 0.625, one sample well
    // inside each half.
    EXPECT_FALSE(redAt(pixels, 8, 1, 4)) << "the first six indices are skipped";
    EXPECT_TRUE(redAt(pixels, 8, 6, 4)) << "indices from byte 12 on are drawn";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, InstancedDrawsAndPairDrawsReachTheScreen)
{
    ox::test::oxTestFramebuffer target(8, 8);
    target.clear(0, 0, 0, 255);
    mRenderer->forceGlViewport(0, 0, 8, 8);
    auto program = useRedFlatProgram();
    ASSERT_TRUE(program);
    ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeUploadedPositions(*mRenderer, kHalves);
    ox::oxPointer<ox::oxIndexBuffer> indices = ox::test::makeUploadedIndices(*mRenderer, kHalfIndices, true);
    // Only the first six indices are drawn, so the left half turns red and the right half stays
    // black for the last draw of this test.
    indices->SetIndexQuantity(6);
    mRenderer->enableVBuffer(vertices.get());
    mRenderer->enableIBuffer(indices.get());
    // Three instances of the same triangles. The check is that a count above 1 still reaches the
    // screen and keeps to the index quantity.
    mRenderer->drawGeometry(GL_TRIANGLES, vertices.get(), indices.get(), 3);
    mRenderer->disableVBuffer(vertices.get());
    const std::vector<uint8_t> instanced = target.readPixels();
    EXPECT_TRUE(redAt(instanced, 8, 1, 4));
    EXPECT_FALSE(redAt(instanced, 8, 6, 4));

    // Buffers that are not on the GPU draw nothing rather than read client memory.
    ox::oxPointer<ox::oxVertexBuffer> local = new ox::oxVertexBuffer(vertices->GetAttributes(), 8);
    // Neither local buffer is ever uploaded. The enable, draw and disable calls must all cope with
    // that and, as the last line of the test checks, raise no GL error.
    ox::oxPointer<ox::oxIndexBuffer> localIndices = new ox::oxIndexBuffer(6, ox::oxIndexBuffer::IBT_32);
    mRenderer->enableVBuffer(local.get());
    mRenderer->drawGeometry(GL_TRIANGLES, local.get(), localIndices.get(), 1);
    mRenderer->disableVBuffer(local.get());

    // Moves the next draw to the right half, which was still black after the instanced draw, so
    // red there shows that this draw took place.
    indices->SetOffset(6);
    // This overload takes the buffers first and the mode last, and no enable or disable call
    // surrounds it. The vertex buffer has been disabled by now, so the draw has to bind what it
    // needs.
    mRenderer->drawGeometry(vertices, indices, GL_TRIANGLES);
    mContext.mShaderMgr->desactivateCurrent();
    EXPECT_TRUE(redAt(target.readPixels(), 8, 6, 4)) << "the self-contained draw binds its own buffers";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, OnlyTheProgramsAttributesAreEnabled)
{
    auto program = ox::test::makeFlatProgram();
    ASSERT_TRUE(program);
    // The layout offers position, normal and one set of texture coordinates, more than the flat
    // program reads. That surplus is what the test is about.
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    // Collects the enabled attribute locations by asking GL about each one up to the
    // implementation's limit, so an array enabled by mistake at any location shows up.
    auto enabled = [&] {
        std::vector<GLuint> on;
        for (GLint i = 0; i < attributes; ++i) {
            GLint state = 0;
            glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &state);
            if (state)
                on.push_back(GLuint(i));
        }
        return on;
    };
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // Attribute pointers refer to the buffer bound at the time of the call, so one must be bound
    // first. It needs no storage, since nothing is drawn from it.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    mRenderer->enableVBufferStatesOnly(layout, program.get(), 0);
    const GLint position = program->getAttribLocation(ox::oxShader::VERTEX_POSITION);
    // Stops here on -1, which would otherwise become a huge location when cast to GLuint below.
    ASSERT_NE(position, -1);
    EXPECT_EQ(enabled(), std::vector<GLuint>{GLuint(position)});
    GLint stride = 0;
    glGetVertexAttribiv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    // The stride spans all 3 + 3 + 2 channels of the layout. Skipped attributes still take up room
    // in every vertex, so a stride of the position alone would read normals as positions.
    EXPECT_EQ(stride, layout.GetChannelQuantityByte());
    mRenderer->disableVBufferStatesOnly(layout, program.get());
    EXPECT_TRUE(enabled().empty());
    mRenderer->enableVBufferStatesOnly(layout, nullptr, 0);
    EXPECT_TRUE(enabled().empty()) << "no program, no attribute";
    glDeleteBuffers(1, &buffer);
}

namespace {

// Kept at namespace scope because the callbacks are plain functions and cannot capture a test's
// locals. A test must clear it before drawing.
std::vector<std::string> gRendererCalls;

// Records the counter and then raises it through the reference, so the matching afterDraw sees the
// new value: before0 is followed by after1.
void beforeDraw(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial*, unsigned int& counter, ox::oxBatchData*)
{
    gRendererCalls.push_back("before" + std::to_string(counter++));
}

// Only reads the counter. A second call of beforeDraw in between would show up here as after2.
void afterDraw(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial*, unsigned int& counter, ox::oxBatchData*)
{
    gRendererCalls.push_back("after" + std::to_string(counter));
}

} // namespace

TEST_F(GLRenderer, GenericGeometryDrawsEveryBufferBetweenOneBeforeAndOneAfter)
{
    ox::test::oxTestFramebuffer target(8, 8);
    target.clear(0, 0, 0, 255);
    mRenderer->forceGlViewport(0, 0, 8, 8);
    auto program = useRedFlatProgram();
    ASSERT_TRUE(program);
    // Bottom-left quarter in triangles, bottom-right as a quad, top-left and
    // top-right as two quad strips.
    const std::vector<float> corners = {-1, -1, 0, 0, -1, 0, 1, -1, 0, -1, 0, 0, 0, 0,
                                        0,  1,  0, 0, -1, 1, 0, 0,  1, 0,  1, 1, 0};
    // The corners form a 3 x 3 grid numbered row by row from the bottom left, index = row * 3 +
    // column, so 4 is the centre of the screen and 8 the top right corner.
    ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeUploadedPositions(*mRenderer, corners);
    ox::oxPointer<ox::oxIndexBuffer> triangles = ox::test::makeUploadedIndices(*mRenderer, {0, 1, 4, 0, 4, 3}, true);
    // A quad lists its corners around the outline: 1, 2, 5, 4. The strips below list them in pairs
    // instead, 3, 4 and then 6, 7, as a quad strip requires; the outline order would make it cross
    // itself.
    ox::oxPointer<ox::oxIndexBuffer> quads = ox::test::makeUploadedIndices(*mRenderer, {1, 2, 5, 4}, true);
    ox::oxPointer<ox::oxIndexBuffer> left = ox::test::makeUploadedIndices(*mRenderer, {3, 4, 6, 7}, true);
    ox::oxPointer<ox::oxIndexBuffer> right = ox::test::makeUploadedIndices(*mRenderer, {4, 5, 7, 8}, true);
    // Holds raw pointers only; left and right keep the buffers alive.
    std::vector<ox::oxIndexBuffer*> strips = {left.get(), right.get()};
    ox::oxPointer<ox::oxGenericGeometry> geometry =
        new ox::oxGenericGeometry(vertices.get(), triangles.get(), quads.get(), strips, false, -2);
    ASSERT_EQ(geometry->getQuadStrips().size(), 2u);

    gRendererCalls.clear();
    unsigned int counter = 0;
    // Only the vertex buffer is enabled here. The index buffers change during the draw, so binding
    // them is left to the method under test.
    mRenderer->enableVBuffer(vertices.get());
    mRenderer->drawGenericGeometryImplementation(&mContext, geometry.get(), counter, &beforeDraw, &afterDraw, nullptr);
    mRenderer->disableVBuffer(vertices.get());
    mContext.mShaderMgr->desactivateCurrent();
    // Four index buffers are drawn, yet each callback appears once: they frame the geometry as a
    // whole, not its parts. The step from 0 to 1 shows that the caller's own counter is handed
    // through.
    EXPECT_EQ(gRendererCalls, (std::vector<std::string>{"before0", "after1"}));
    const std::vector<uint8_t> pixels = target.readPixels();
    // One pixel from each quarter: triangles at (1, 1), the quad at (6, 1), the left strip at (1,
    // 6) and the right strip at (6, 6). A part that was not drawn leaves its own quarter black.
    for (auto [x, y] : {std::pair{1, 1}, {6, 1}, {1, 6}, {6, 6}})
        EXPECT_TRUE(redAt(pixels, 8, x, y)) << x << "," << y;
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, StartUpLooksFilterProgramsUpAgainAfterFinalisation)
{
    EXPECT_EQ(mRenderer->getPrimitives(), nullptr);
    EXPECT_GT(mRenderer->getMaxElementsVertices(), 0);
    EXPECT_NE(mRenderer->getGLConfiguration().getGLVersion(), "Unknown");
    // The static getters must lead to the same managers as the instance held by the fixture.
    EXPECT_EQ(ox::oxGLRenderer::GetShaderManager(), mRenderer->getShaderManager());
    EXPECT_EQ(ox::oxGLRenderer::GetTextureManager(), mRenderer->getTextureManager());
    // Held as a reference across the shutdown and restart below, so the later checks see the same
    // table emptied and filled again rather than a copy.
    const ox::oxGLFilterPrograms& filters = mRenderer->getFilterPrograms();
    EXPECT_EQ(filters.cutPlaneEqs[0], "CutPlaneEqs[0]");
    EXPECT_EQ(filters.cutPlaneGroupIds[15], "CutPlaneGroupId[15]");
    // The table has five entries per direction even though no program was found: the size comes
    // from the known names, not from what was loaded.
    ASSERT_EQ(filters.gaussian[ox::oxGLFilterPrograms::GL_HORIZONTAL_RECT].size(), 5u);
    EXPECT_STREQ(ox::oxGLFilterPrograms::GaussianName(ox::oxGLFilterPrograms::GL_VERTICAL_RECT,
                                                      ox::oxGLFilterPrograms::GS_TIGHT),
                 "GaussianBlurVerticalRectTight");
    EXPECT_STREQ(ox::oxGLFilterPrograms::SingleName(ox::oxGLFilterPrograms::COPY_2D), "Copy2D");
    for (ox::oxShader* program : filters.singles)
        EXPECT_EQ(program, nullptr) << "no description names them";

    // Ends the managers while the renderer object itself lives on. Program pointers kept in the
    // filter table would dangle from here, hence the check that it is empty.
    mRenderer->finalizeHardwareRenderer();
    EXPECT_EQ(mRenderer->getShaderManager(), nullptr);
    EXPECT_TRUE(filters.gaussian[0].empty()) << "no pointer outlives the manager";
    mRenderer->initializeHardwareRenderer();
    ASSERT_NE(mRenderer->getShaderManager(), nullptr) << "a restart brings new managers";
    EXPECT_NE(mRenderer->getTextureManager(), nullptr);
    EXPECT_EQ(filters.gaussian[0].size(), 5u);
    // The context still points at the manager that was shut down and must be given the new one
    // before it is used again.
    mContext.mShaderMgr = mRenderer->getShaderManager();
    // With an empty texture reference there is nothing to show, and the call has to report that by
    // returning false.
    EXPECT_FALSE(mRenderer->renderToScreenBuffer(&mContext, ox::TextureReference(), nullptr));
}

TEST_F(GLRenderer, ScreenQuadsCoverTheirPartOfTheTarget)
{
    ox::test::oxTestFramebuffer target(8, 8);
    target.clear(0, 0, 0, 255);
    mRenderer->forceGlViewport(0, 0, 8, 8);
    auto program = useRedFlatProgram();
    ASSERT_TRUE(program);
    // The right half of an 8 x 8 target, as a sub-screen quad.
    mRenderer->drawSubScreenQuad(&mContext, Wm4::Vector2<int>(4, 8), Wm4::Vector2<int>(4, 0), Wm4::Vector2<int>(8, 8));
    // The quad is given as size (4, 8), origin (4, 0) and full size (8, 8), so it spans columns 4
    // to 7: column 2 stays black and column 6 turns red.
    std::vector<uint8_t> pixels = target.readPixels();
    EXPECT_FALSE(redAt(pixels, 8, 2, 4));
    EXPECT_TRUE(redAt(pixels, 8, 6, 4));
    // A rectangle over the bottom half, in immediate mode.
    target.clear(0, 0, 0, 255);
    // The limits are in clip space, left, right, bottom, top. From y = -1 to 0 they cover rows 0
    // to 3, so row 1 is red and row 6 is not.
    mRenderer->drawScreenRectangle(&mContext, -1.0f, 1.0f, -1.0f, 0.0f, true);
    pixels = target.readPixels();
    EXPECT_TRUE(redAt(pixels, 8, 2, 1));
    EXPECT_FALSE(redAt(pixels, 8, 2, 6));
    // Cleared again so that the red found next can come only from the full-screen quad. The pixel
    // checked is the last one in the top right corner, where a quad drawn too small would fall
    // short.
    target.clear(0, 0, 0, 255);
    mRenderer->drawFullScreenQuad(&mContext);
    EXPECT_TRUE(redAt(target.readPixels(), 8, 7, 7));
    mContext.mShaderMgr->desactivateCurrent();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, ReleasesFreeTheGLObjectAndUnbind)
{
    ox::oxPointer<ox::oxVertexBuffer> vertices = ox::test::makeUploadedPositions(*mRenderer, kHalves);
    ASSERT_TRUE(vertices->isGPUResident());
    // The GL name is read before the release, because afterwards the buffer is no longer resident
    // and the name is still needed to ask GL about it.
    const GLuint name = ox::oxGLResourceIdentifier::NameOf(vertices->getIdentifier());
    EXPECT_TRUE(glIsBuffer(name));
    EXPECT_TRUE(ox::oxGLRenderer::ReleaseVBuffer(vertices.get()));
    EXPECT_FALSE(vertices->isGPUResident());
    EXPECT_FALSE(glIsBuffer(name));
    // A second release finds nothing and returns false instead of deleting the name twice, which
    // matters because GL may hand a freed name to another buffer.
    EXPECT_FALSE(mRenderer->releaseVBuffer(vertices.get())) << "nothing left to release";
    // A vertex buffer is passed on purpose: the release calls for other kinds of resource have to
    // notice the wrong type and refuse it with false.
    EXPECT_FALSE(mRenderer->releaseTexture(vertices.get())) << "not a physical texture";
    EXPECT_FALSE(mRenderer->releaseLight(vertices.get()));

    // Without an installed renderer a destroyed buffer still frees its GL buffer.
    ox::oxPointer<ox::oxIndexBuffer> indices = ox::test::makeUploadedIndices(*mRenderer, kHalfIndices, true);
    const GLuint indexName = ox::oxGLResourceIdentifier::NameOf(indices->getIdentifier());
    // Takes the renderer away for a moment, so the destructor of the index buffer cannot go
    // through it.
    ox::oxRendererInterface::SetHardwareRenderer(nullptr);
    // Gives up the test's pointer, which destroys the buffer. Its GL name was saved above because
    // the object can no longer be asked.
    indices = nullptr;
    EXPECT_FALSE(glIsBuffer(indexName));
    // Installs the fixture's renderer again, so that whatever runs after this test body finds one
    // in place.
    ox::oxRendererInterface::SetHardwareRenderer(mRenderer.get());
}

TEST_F(GLRenderer, BufferUploadsReplaceOnlyTheChangedRange)
{
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t name = 0;
    // The arguments are the whole data, its size of 8 bytes, and the changed range of 4 bytes from
    // byte 2. A name of 0 asks for a new buffer, whose name comes back through the reference.
    mRenderer->onLoadVBuffer(name, data.data(), data.size(), 2, 4);
    ASSERT_NE(name, 0u);
    GLint size = 0;
    // Reads the buffer bound to GL_ARRAY_BUFFER, so this and the reads below rely on the upload
    // leaving its buffer bound.
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 8) << "a partial first upload allocates the whole buffer";
    std::vector<uint8_t> read(8, 0);
    // Only the uploaded bytes 2 to 5 are read back, and they must be 3, 4, 5, 6. The test makes no
    // claim about the other bytes after a partial first upload.
    glGetBufferSubData(GL_ARRAY_BUFFER, 2, 4, read.data() + 2);
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 2, read.begin() + 6), std::vector<uint8_t>({3, 4, 5, 6}));
    const std::vector<uint8_t> changed = {9, 9, 9, 9, 9, 9, 9, 9};
    const uint32_t kept = name;
    // With a name already present the same buffer is updated in place. Only bytes 6 and 7 are in
    // the range, so byte 5 still reads 6 although the new data holds 9 there.
    mRenderer->onLoadVBuffer(name, changed.data(), changed.size(), 6, 2);
    EXPECT_EQ(name, kept);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 8, read.data());
    EXPECT_EQ(read[5], 6);
    EXPECT_EQ(read[6], 9);
    // Without data the call must not create a buffer, even though a size of 8 is given.
    uint32_t none = 0;
    mRenderer->onLoadVBuffer(none, nullptr, 8, 0, 8);
    EXPECT_EQ(none, 0u) << "no data, no vertex buffer";
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &name);
}

TEST_F(GLRenderer, FinalPassCopiesATextureIntoAFrameBufferAndStartUpFindsTheFilters)
{
    ox::test::oxTestShaderFiles files;
    files.set("sh/Generic/final.vert",
              "#version 120\n"
              "attribute vec3 vertexPosition;\n"
              "attribute vec2 vertexTCoord0;\n"
              "varying vec2 uv;\n"
              "void main() { uv = vertexTCoord0; gl_Position = vec4(vertexPosition, 1.0); }\n");
    files.set("sh/Generic/final.frag", "#version 120\n"
                                       "uniform sampler2D DiffuseMap;\n"
                                       "varying vec2 uv;\n"
                                       "void main() { gl_FragColor = texture2D(DiffuseMap, uv); }\n");
    // Both materials share the same two sources. Only their names matter, because filters are
    // looked up by name.
    files.setMaterials(
        "lib.xml", {ox::test::oxTestShaderFiles::glslMaterial("FinalPass", "Generic/final.vert", "Generic/final.frag"),
                    ox::test::oxTestShaderFiles::glslMaterial("Copy", "Generic/final.vert", "Generic/final.frag")});
    ox::oxShaderMgr* shaders = mRenderer->getShaderManager();
    // The path goes in front of the names in the materials: Generic/final.vert is found as
    // sh/Generic/final.vert, the name it was stored under above.
    shaders->setShaderPath("sh/");
    shaders->parseXML("lib.xml");
    // Runs start-up a second time without finalising first. The manager with the freshly parsed
    // library is kept, which is why the shaders pointer remains usable below.
    mRenderer->initializeHardwareRenderer();
    // Only the filters it looks up are built at start; the rest wait for a frame.
    EXPECT_EQ(shaders->getPendingShaderNames(), std::vector<std::string>{"FinalPass"});
    // Asking for the program by name makes the manager deliver FinalPass, which was still pending
    // a line earlier.
    ASSERT_NE(shaders->get("FinalPass"), nullptr);
    EXPECT_EQ(mRenderer->getFilterPrograms().singles[ox::oxGLFilterPrograms::COPY], shaders->get("Copy"));
    // The library holds no material named Copy2D, so its slot stays null while the others are
    // filled.
    EXPECT_EQ(mRenderer->getFilterPrograms().singles[ox::oxGLFilterPrograms::COPY_2D], nullptr);

    // A 4 x 4 source of the given texels and filter.
    const auto sourceOf = [&](const std::vector<uint8_t>& texels, GLenum filter) {
        const ox::TextureDescriptor colour(ox::TM_DYNAMIC, 4, 4, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                           GL_UNSIGNED_BYTE, filter, filter, 0);
        // Taken from the renderer's pool, so the caller has to give the returned reference back
        // with releaseTexture.
        ox::TextureReference source = mRenderer->getTextureManager()->requestTexture(colour);
        glBindTexture(GL_TEXTURE_2D, source.getTextureId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return source;
    };
    // The source shown by the 4 x 4 context into a square target of `side`
    // pixels, read back.
    const auto shownInto = [&](const ox::TextureReference& source, int side, const char* lockName) {
        ox::FBODescriptor description(side, side, GL_TEXTURE_2D);
        description.editColorDescriptors().emplace_back(ox::TM_DYNAMIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                                        GL_NEAREST, GL_NEAREST, 0);
        description.editColorDescriptors().back().lockName = lockName;
        description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                              GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 0, 0));
        ox::FrameBufferObject target(false);
        target.setDescriptor(description);
        // The context stays at 4 x 4 whatever the side of the target, so a side of 4 shows the
        // picture texel for pixel and a side of 8 magnifies it twice.
        mContext.setContextSize(Wm4::Vector2<int>(4, 4));
        mContext.setViewport(Wm4::Vector2<int>(4, 4), true, Wm4::Vector2<int>(0, 0));
        std::vector<uint8_t> read(std::size_t(side) * side * 4, 0);
        // A failed draw returns an empty vector, which can match no expected image.
        if (!mRenderer->renderToScreenBuffer(&mContext, source, &target))
            return std::vector<uint8_t>();
        // Reads the colour texture itself rather than the frame buffer. The pixels are copied out
        // before the local target goes away at the end of the lambda.
        glBindTexture(GL_TEXTURE_2D, target.getBoundTexture(0).getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return read;
    };

    // A source of a different colour in every texel, drawn into a 4 x 4
    // target texel for pixel: the frame's picture has linear filters, which
    // must neither blend neighbours nor stay changed after the copy.
    std::vector<uint8_t> texels(64, 0);
    // Here i is a byte offset from 0 to 60, so no value overflows: texel 1 (i = 4) gets red 16,
    // green 243, blue 120, and the last texel red 240 and green 75. Red alone already tells every
    // texel apart.
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = uint8_t(i * 4);
        texels[i + 1] = uint8_t(255 - i * 3);
        texels[i + 2] = uint8_t((i % 8) * 30);
        texels[i + 3] = 255;
    }
    for (const GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
        SCOPED_TRACE(filter == GL_LINEAR ? "linear" : "nearest");
        ox::TextureReference source = sourceOf(texels, filter);
        EXPECT_EQ(shownInto(source, 4, "SHOWN"), texels);
        GLint filters[2] = {0, 0};
        // The filter modes are read back from the source texture after the copy. With a linear
        // source, a nearest filter set for the exact copy and not undone would be found here.
        glBindTexture(GL_TEXTURE_2D, source.getTextureId());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filters[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filters[1]);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filters[0], GLint(filter));
        EXPECT_EQ(filters[1], GLint(filter));
        mRenderer->getTextureManager()->releaseTexture(source);
    }
    // Drawn into twice its pixels, as into a window of more device pixels
    // than the context has, the picture is magnified with its linear filter:
    // row 1, pixel 1 takes three quarters of texel 0, without red, and a
    // quarter of the white texel 1.
    std::vector<uint8_t> stripes(64, 255);
    // Steps over two texels at a time and clears red in the first of them. A row has four texels,
    // so this makes upright stripes, and blending between rows changes nothing.
    for (std::size_t i = 0; i < stripes.size(); i += 8)
        stripes[i] = 0;
    ox::TextureReference striped = sourceOf(stripes, GL_LINEAR);
    const std::vector<uint8_t> magnified = shownInto(striped, 8, "SHOWN_MAGNIFIED");
    // Stops if the draw failed and returned nothing, since the lines below index into the result.
    ASSERT_EQ(magnified.size(), std::size_t(8 * 8 * 4));
    // Pixel 1 of 8 has its centre at 1.5 / 8 * 4 = 0.75 texels, a quarter of the way from the
    // centre of texel 0 to that of texel 1. Red is therefore about 255 / 4 = 64, while nearest
    // filtering would give 0 or 255.
    EXPECT_GT(magnified[(1 * 8 + 1) * 4], 40);
    EXPECT_LT(magnified[(1 * 8 + 1) * 4], 90);
    mRenderer->getTextureManager()->releaseTexture(striped);
    GLint program = -1;
    // The copies must leave no program bound, or later fixed-function drawing would run through
    // it.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    glEnable(GL_DEPTH_TEST);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, WorldPositionsAreDrawnFromTheDepthTextureWithTheViewportMapping)
{
    ox::test::oxTestShaderFiles files;
    files.set("sh/Generic/position.vert",
              "#version 120\n"
              "attribute vec3 vertexPosition;\n"
              "attribute vec2 vertexTCoord0;\n"
              "varying vec2 uv;\n"
              "void main() { uv = vertexTCoord0; gl_Position = vec4(vertexPosition, 1.0); }\n");
    // Writes what it was given straight into the colour channels, so the test can read uniforms
    // from the target: depth in red, the x offset of the viewport matrix in green, its x scale in
    // blue. GLSL indexes the column first, so [3][0] is the offset.
    files.set("sh/Generic/position.frag",
              "#version 120\n"
              "uniform sampler2D DepthMap;\n"
              "uniform mat4 viewportToTextureMatrix;\n"
              "uniform mat4 cameraProjectionInverse;\n"
              "varying vec2 uv;\n"
              "void main() { gl_FragColor = vec4(texture2D(DepthMap, uv).r, viewportToTextureMatrix[3][0],\n"
              "                                  viewportToTextureMatrix[0][0], cameraProjectionInverse[3][3]); }\n");
    files.setMaterials("lib.xml", {ox::test::oxTestShaderFiles::glslMaterial("computePosition", "Generic/position.vert",
                                                                             "Generic/position.frag")});
    mRenderer->getShaderManager()->setShaderPath("sh/");
    mRenderer->getShaderManager()->parseAndAnalyzeXML("lib.xml");
    ASSERT_NE(mRenderer->getShaderManager()->get("computePosition"), nullptr);

    ox::TextureManager& pool = *mRenderer->getTextureManager();
    // An ordinary colour texture stands for the depth here, since the shader reads only its red
    // channel. The byte 128 comes back as 128 / 255, about 0.502.
    const ox::TextureDescriptor depthDescription(ox::TM_DYNAMIC, 4, 4, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                                 GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
    ox::TextureReference depth = pool.requestTexture(depthDescription);
    const std::vector<uint8_t> half(64, 128);
    glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, half.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    ox::FBODescriptor description(4, 4, GL_TEXTURE_2D);
    // A float target keeps the written values exact; 8 bits per channel could not hold 0.5.
    description.editColorDescriptors().emplace_back(ox::TM_DYNAMIC, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST,
                                                    GL_NEAREST, 0);
    description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                          GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 0, 0));
    ox::FrameBufferObject target(false);
    target.setDescriptor(description);
    // The textures are locked before the draw, and the colour texture is read through
    // getBoundTexture afterwards.
    target.lockTextures();
    // The right half of a 4 x 4 context.
    mContext.setContextSize(Wm4::Vector2<int>(4, 4));
    // The viewport is 2 wide and starts at x = 2 in a context 4 wide, so both the offset and the
    // scale come to 2 / 4 = 0.5.
    mContext.setViewport(Wm4::Vector2<int>(2, 4), true, Wm4::Vector2<int>(2, 0));
    mRenderer->computeWorldPositions(&mContext, &target, depth);
    // Starts at -1, a value the shader does not write, so a read that fails cannot pass for a
    // result.
    std::vector<float> read(64, -1.0f);
    glBindTexture(GL_TEXTURE_2D, target.getBoundTexture(0).getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_NEAR(read[0], 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(read[1], 0.5f) << "origin x over the context width";
    EXPECT_FLOAT_EQ(read[2], 0.5f) << "viewport width over the context width";
    // An equal request gets the same texture id, which means computeWorldPositions released the
    // reference it was handed. A caller must not use its depth texture after this call as if it
    // still held it.
    EXPECT_EQ(pool.requestTexture(depthDescription).getTextureId(), depth.getTextureId())
        << "the depth texture went back to the pool";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// With the depth read also the target's depth attachment, pixels where it is
// clear are not drawn and keep the cleared position; the depth state is as
// it was before.
TEST_F(GLRenderer, WorldPositionsSkipThePixelsWhereTheAttachedDepthIsClear)
{
    ox::test::oxTestShaderFiles files;
    files.set("sh/Generic/position.vert",
              "#version 120\n"
              "attribute vec3 vertexPosition;\n"
              "attribute vec2 vertexTCoord0;\n"
              "varying vec2 uv;\n"
              "void main() { uv = vertexTCoord0; gl_Position = vec4(vertexPosition, 1.0); }\n");
    // Red is a constant 1 and serves as a mark for pixels that were drawn; green carries the depth
    // that was sampled.
    files.set("sh/Generic/position.frag",
              "#version 120\n"
              "uniform sampler2D DepthMap;\n"
              "varying vec2 uv;\n"
              "void main() { gl_FragColor = vec4(1.0, texture2D(DepthMap, uv).r, 0.0, 1.0); }\n");
    files.setMaterials("lib.xml", {ox::test::oxTestShaderFiles::glslMaterial("computePosition", "Generic/position.vert",
                                                                             "Generic/position.frag")});
    mRenderer->getShaderManager()->setShaderPath("sh/");
    mRenderer->getShaderManager()->parseAndAnalyzeXML("lib.xml");
    ASSERT_NE(mRenderer->getShaderManager()->get("computePosition"), nullptr);

    ox::FBODescriptor description(4, 4, GL_TEXTURE_2D);
    description.editColorDescriptors().emplace_back(ox::TM_DYNAMIC, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST,
                                                    GL_NEAREST, 0);
    description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, false, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
                                                          GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
    ox::FrameBufferObject target(false);
    target.setDescriptor(description);
    // Must come before getBoundDepthTexture, which hands out the texture the target holds.
    target.lockTextures();
    ox::TextureReference depth = target.getBoundDepthTexture();
    ASSERT_TRUE(depth.isValid());
    // Left half drawn at depth 0.5, right half clear.
    std::vector<uint32_t> packed(16, 0xFFFFFF00u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            packed[size_t(y * 4 + x)] = 0x80000000u;
    glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    mContext.setContextSize(Wm4::Vector2<int>(4, 4));
    mContext.setViewport(Wm4::Vector2<int>(4, 4), true, Wm4::Vector2<int>(0, 0));
    // Differs from GL's initial GL_LESS, so resetting to the default instead of to the previous
    // function would be caught below.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);

    // The last argument asks for the clear pixels to be skipped; the depth passed in is the very
    // texture attached to the target.
    mRenderer->computeWorldPositions(&mContext, &target, depth, true);
    std::vector<float> read(64, -1.0f);
    glBindTexture(GL_TEXTURE_2D, target.getBoundTexture(0).getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Four floats per texel, rows from the bottom: texel (2, 1) starts at (1 * 4 + 2) * 4
            // = 24.
            const float* texel = &read[size_t(y * 4 + x) * 4];
            if (x < 2) {
                EXPECT_EQ(texel[0], 1.0f) << "drawn texel " << x << ", " << y;
                EXPECT_NEAR(texel[1], 0.5f, 1e-6f) << "drawn texel " << x << ", " << y;
            } else {
                // Red 0 means the shader did not run here, since it would have written 1. The
                // value must be the cleared one, not the -1 the vector was filled with.
                EXPECT_EQ(texel[0], 0.0f) << "clear texel " << x << ", " << y;
                EXPECT_EQ(texel[1], 0.0f) << "clear texel " << x << ", " << y;
            }
        }
    GLint function = 0;
    GLboolean writes = GL_FALSE;
    // Starts with values outside the valid range, so the two checks on it cannot pass unless GL
    // fills it in.
    GLfloat range[2] = {-1.0f, -1.0f};
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(function, GL_LEQUAL);
    EXPECT_EQ(writes, GL_TRUE);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    // Gives back the textures locked near the start of the test.
    target.releaseTextures();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLRenderer, IntegerUserAttributesKeepIntegersAndDivisorsAreSet)
{
    // The shader declares its attribute as ivec2 and passes it on flat, since integers cannot be
    // interpolated. Using it for the colour keeps the linker from dropping it, which would make
    // its location -1.
    auto program =
        ox::test::makeProgram("integers",
                              "#version 130\n"
                              "in vec3 vertexPosition;\n"
                              "in ivec2 vertexUserInt0;\n"
                              "flat out ivec2 carried;\n"
                              "void main() { carried = vertexUserInt0; gl_Position = vec4(vertexPosition, 1.0); }\n",
                              "#version 130\n"
                              "flat in ivec2 carried;\n"
                              "void main() { gl_FragColor = vec4(float(carried.x)); }\n");
    ASSERT_TRUE(program);
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetUserIntChannels(0, 2);
    const GLint position = program->getAttribLocation(ox::oxShader::VERTEX_POSITION);
    const GLint user = program->getAttribLocation(ox::oxShader::VERTEX_USER_INT0);
    ASSERT_NE(user, -1);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The last argument is the divisor: 2 makes an attribute advance once in every two instances.
    mRenderer->enableVBufferStatesOnly(layout, program.get(), 2);
    GLint integer = 0, divisor = 0, size = 0, offset = 0;
    // This flag is set only by glVertexAttribIPointer. The plain glVertexAttribPointer converts to
    // float, and an ivec2 input would then read undefined values.
    glGetVertexAttribiv(GLuint(user), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    glGetVertexAttribiv(GLuint(user), GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glGetVertexAttribiv(GLuint(user), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(integer, GL_TRUE) << "no conversion to float";
    EXPECT_EQ(divisor, 2);
    EXPECT_EQ(size, 2);
    GLvoid* pointer = nullptr;
    glGetVertexAttribPointerv(GLuint(user), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a buffer bound, GL keeps the byte offset into it in the form of a pointer, so the cast
    // gives back the offset from the layout.
    offset = GLint(reinterpret_cast<std::intptr_t>(pointer));
    EXPECT_EQ(offset, layout.GetUserIntOffsetByte(0));
    // Reuses the variable that held GL_TRUE, so GL_FALSE shows that the position in the same
    // layout is still a float attribute.
    glGetVertexAttribiv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    EXPECT_EQ(integer, GL_FALSE);
    mRenderer->disableVBufferStatesOnly(layout, program.get());
    // Disabling an array does not reset its divisor. Left at 2, it would still apply to later
    // draws that use these locations.
    glVertexAttribDivisor(GLuint(user), 0);
    glVertexAttribDivisor(GLuint(position), 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace surface_rectangle_test {

// Packed as GL reads a 24-bit depth with its stencil byte below it.
constexpr uint32_t kFar = 0xFFFFFF00u;

// Takes a depth of at most 24 bits, since higher bits are lost in the shift. For example, depth
// 0x123456 with stencil 0 gives 0x12345600.
uint32_t depthStencil(uint32_t depth, uint8_t stencil)
{
    return (depth << 8) | stencil;
}

} // namespace surface_rectangle_test

// The rectangle holds every pixel nearer than the far plane and no column or
// row more; the stencil byte says nothing about the depth.
TEST(SurfaceRectangle, HoldsEveryPixelNearerThanTheFarPlaneAndNothingMore)
{
    constexpr int kWidth = 7;
    constexpr int kHeight = 5;
    // The expected rectangle is x, y, width, height. Left out, it is the empty rectangle, as in
    // the first row.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> near; // x, y
        ox::oxSurfaceRectangle expected;
    };
    // The row with pixels (3, 1), (1, 3) and (5, 3) shows the rule: x runs from 1 to 5 and y from
    // 1 to 3, so the rectangle starts at (1, 1) and is 5 wide and 3 high. The last row needs the
    // left edge to move after a wider start was already found.
    const Case cases[] = {
        {"nothing but the far plane", {}, {}},
        {"the bottom left pixel", {{0, 0}}, {0, 0, 1, 1}},
        {"the top right pixel", {{6, 4}}, {6, 4, 1, 1}},
        {"two pixels in opposite corners", {{6, 0}, {0, 4}}, {0, 0, 7, 5}},
        {"a pixel inside a wider row above", {{3, 1}, {1, 3}, {5, 3}}, {1, 1, 5, 3}},
        {"a pixel left of a row seen first", {{4, 1}, {5, 1}, {2, 2}}, {2, 1, 4, 2}},
    };
    for (const Case& row : cases) {
        // The background is at the far plane with stencil 0x5A, the word 0xFFFFFF5A. Comparing
        // whole words with kFar would take every pixel for a surface, so the stencil byte has to
        // be left out.
        std::vector<uint32_t> image(kWidth * kHeight, surface_rectangle_test::kFar | 0x5Au);
        for (const auto& [x, y] : row.near)
            image[y * kWidth + x] = surface_rectangle_test::depthStencil(0x123456u, 0);
        EXPECT_EQ(ox::FindSurfaceRectangle(image.data(), kWidth, kHeight), row.expected) << "case " << row.name;
    }
}

// Rows wider than the pixels tested together, with surfaces on either side of
// those groups' bounds, in the first and last rows or only between them, and
// stencil bytes of every value: the rectangle is the one every pixel gives.
TEST(SurfaceRectangle, WideRowsGiveTheRectangleOfTheirPixels)
{
    // A fixed seed makes every run use the same images, so the trial number printed on failure is
    // enough to find the case again. The unsigned arithmetic wraps by definition.
    uint32_t seed = 12345u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& [width, height] : {std::pair{37, 6}, std::pair{64, 3}, std::pair{100, 9}, std::pair{16, 1}}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint32_t> image(std::size_t(width * height));
            // The top 8 bits of the generator give a stencil of 0 to 255 on a pixel that stays at
            // the far plane.
            for (uint32_t& pixel : image)
                pixel = surface_rectangle_test::kFar | (next() >> 24);
            ox::oxSurfaceRectangle expected;
            // Between 0 and 3 surface pixels. With none the expected rectangle stays empty, and
            // two that fall on the same place do no harm.
            const int count = int(next() % 4);
            // The limits start the wrong way round, so the first pixel sets all four.
            int left = width, right = -1, bottom = height, top = -1;
            for (int k = 0; k < count; ++k) {
                const int x = int(next() % uint32_t(width));
                const int y = int(next() % uint32_t(height));
                // Shifting by 9 leaves 23 bits, at most 0x7FFFFF, so the depth can never reach the
                // far plane 0xFFFFFF and each of these pixels counts as a surface.
                image[std::size_t(y * width + x)] = surface_rectangle_test::depthStencil(next() >> 9, 0xFF);
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
            }
            // The limits are inclusive, hence the + 1: a single pixel gives a size of 1 x 1.
            // Without any pixel the limits are still inverted and must not be used.
            if (count > 0)
                expected = {left, bottom, right - left + 1, top - bottom + 1};
            ASSERT_EQ(ox::FindSurfaceRectangle(image.data(), width, height), expected)
                << width << " x " << height << ", trial " << trial;
        }
    }
}

TEST(SurfaceRectangle, TheNearestDepthBelowTheFarPlaneIsASurface)
{
    std::vector<uint32_t> image(4, surface_rectangle_test::kFar);
    // The word is 0xFFFFFEFF, exactly one below kFar: the largest value that is still a surface.
    // Index 2 in rows of 2 is x = 0, y = 1.
    image[2] = surface_rectangle_test::depthStencil(0xFFFFFEu, 0xFF);
    EXPECT_EQ(ox::FindSurfaceRectangle(image.data(), 2, 2), (ox::oxSurfaceRectangle{0, 1, 1, 1}));
    // With no width or no image the answer is an empty rectangle, reached without reading any
    // pixel.
    EXPECT_TRUE(ox::FindSurfaceRectangle(image.data(), 0, 2).empty()) << "no pixels";
    EXPECT_TRUE(ox::FindSurfaceRectangle(nullptr, 2, 2).empty()) << "no image";
}

// The bound of boxes holds every pixel their projection covers, with a pixel
// of margin, from the boxes alone; what the eye's plane cuts makes it the
// whole view, and a box wholly beside the view or behind the eye adds nothing.
TEST(SurfaceBound, HoldsTheBoxesProjectionsOrTheWholeViewWhenABoxReachesTheEye)
{
    using Vec3 = Wm4::Vector3<float>;
    // Row vectors: w = z, the eye at the origin looking down +z.
    Wm4::Matrix4<float> perspective = Wm4::Matrix4<float>::IDENTITY;
    // With row vectors, w is the dot product of the point with column 3. These two entries make it
    // z, so x and y are divided by the distance from the eye.
    perspective[2][3] = 1.0f;
    perspective[3][3] = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stands both for the view of 100 x 50 pixels and for the answer when no tighter bound can be
    // given.
    const ox::oxSurfaceRectangle whole{0, 0, 100, 50};
    struct Box {
        Vec3 low;
        Vec3 high;
    };
    struct Row {
        const char* name;
        Wm4::Matrix4<float> viewProjection;
        std::vector<Box> boxes;
        ox::oxSurfaceRectangle expected;
    };
    // In the flat row x from -0.5 to 0 maps to pixels 25 to 50, and a pixel of margin on both
    // sides gives 24 to 51, a width of 28; y from 12.5 to 37.5 touches rows 12 to 37, so 11 to 38.
    // In front of the eye the near face at z = 2 gives x = ±1 / 2, pixels 25 to 75, hence 24 and a
    // width of 53. A coordinate that is not a number yields the whole view, never a smaller one.
    const std::vector<Row> rows = {
        {"no box", Wm4::Matrix4<float>::IDENTITY, {}, {}},
        {"flat, inside", Wm4::Matrix4<float>::IDENTITY, {{Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.0f, 0.5f, 0.0f)}},
         {24, 11, 28, 28}},
        {"cut to the view", Wm4::Matrix4<float>::IDENTITY, {{Vec3(0.5f, -3.0f, 0.0f), Vec3(4.0f, 0.0f, 0.0f)}},
         {74, 0, 26, 27}},
        {"right of the view", Wm4::Matrix4<float>::IDENTITY, {{Vec3(1.5f, 0.0f, 0.0f), Vec3(2.0f, 0.5f, 0.0f)}}, {}},
        {"below the view", Wm4::Matrix4<float>::IDENTITY, {{Vec3(0.0f, -3.0f, 0.0f), Vec3(0.5f, -1.5f, 0.0f)}}, {}},
        {"filling the view", Wm4::Matrix4<float>::IDENTITY, {{Vec3(-2.0f, -2.0f, 0.0f), Vec3(2.0f, 2.0f, 0.0f)}},
         whole},
        {"two apart", Wm4::Matrix4<float>::IDENTITY,
         {{Vec3(-0.9f, -0.9f, 0.0f), Vec3(-0.8f, -0.8f, 0.0f)}, {Vec3(0.8f, 0.6f, 0.0f), Vec3(0.9f, 0.7f, 0.0f)}},
         {4, 1, 93, 43}},
        // Its far corners narrow towards the middle; the near ones hold it.
        {"in front of the eye", perspective, {{Vec3(-1.0f, -1.0f, 2.0f), Vec3(1.0f, 1.0f, 4.0f)}}, {24, 11, 53, 28}},
        {"holding the eye", perspective, {{Vec3(-1.0f, -1.0f, -1.0f), Vec3(1.0f, 1.0f, 1.0f)}}, whole},
        {"crossing the eye's plane off to the side", perspective,
         {{Vec3(-0.2f, -0.1f, 0.0f), Vec3(-0.1f, 0.1f, 3.0f)}}, whole},
        {"behind the eye", perspective, {{Vec3(-1.0f, -1.0f, -4.0f), Vec3(1.0f, 1.0f, -2.0f)}}, {}},
        {"behind the eye, then one in front", perspective,
         {{Vec3(-1.0f, -1.0f, -4.0f), Vec3(1.0f, 1.0f, -2.0f)}, {Vec3(-1.0f, -1.0f, 2.0f), Vec3(1.0f, 1.0f, 4.0f)}},
         {24, 11, 53, 28}},
        {"of no finite place", perspective, {{Vec3(nan, 0.0f, 2.0f), Vec3(1.0f, 1.0f, 4.0f)}}, whole},
    };
    for (const Row& row : rows) {
        ox::oxSurfaceBound bound(row.viewProjection, 100, 50);
        // The result of add is dropped here because only the final rectangle counts; boxes are
        // added even after the bound is whole.
        for (const Box& box : row.boxes)
            (void)bound.add(box.low, box.high);
        const ox::oxSurfaceRectangle found = bound.rectangle();
        EXPECT_EQ(found, row.expected) << "case " << row.name << ": " << found.x << ", " << found.y << " of "
                                       << found.width << " x " << found.height;
        // The flag has to agree with the rectangle in both directions, including the flat box that
        // fills the view without reaching the eye.
        EXPECT_EQ(bound.isWholeView(), row.expected == whole) << "case " << row.name;
    }

    // Once whole, a box can only say so; an item without a bound makes it whole.
    ox::oxSurfaceBound bound(perspective, 100, 50);
    // The box contains the eye, so the bound becomes the whole view, which add reports by
    // returning false.
    EXPECT_FALSE(bound.add(Vec3(-1.0f, -1.0f, -1.0f), Vec3(1.0f, 1.0f, 1.0f)));
    // On its own this small box in front of the eye would give a small rectangle. After the one
    // above it can no longer shrink the bound, and the answer stays false.
    EXPECT_FALSE(bound.add(Vec3(-0.1f, -0.1f, 2.0f), Vec3(0.1f, 0.1f, 3.0f)));
    EXPECT_EQ(bound.rectangle(), whole);
    ox::oxSurfaceBound unbounded(perspective, 100, 50);
    // For an item whose extent is unknown: no box is added, and the bound still has to cover
    // everything.
    unbounded.addWholeView();
    EXPECT_EQ(unbounded.rectangle(), whole);
}
