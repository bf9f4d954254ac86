/*
 * Checks the pass that creates the G-buffer, and briefly the pass that draws the finished image,
 * through descriptors, published textures, read-back texels and captured log lines. A format set
 * on the G-buffer pass waits until the next frame, where begin and run turn it into a framebuffer
 * description, build and publish the targets and clear them when needed. The fixture's frame
 * helper repeats the engine's order: dynamic textures are released first, then the pass begins,
 * runs and ends. Several tests paint the first target green between frames, so a later readback
 * shows red if the pass cleared it and green if it left the content alone. The texture manager is
 * the shared state throughout, as targets are looked up there by name and description together.
 */
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassFinishRendering.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A G-buffer pass on the fixture's context, with an 8 x 4 viewport.
class GLGBufferPass : public ox::test::oxTestGLRendererFixture {
protected:
    void SetUp() override
    {
        oxTestGLRendererFixture::SetUp();
        mContext.setContextSize(Wm4::Vector2<int>(8, 4));
        mContext.setViewport(Wm4::Vector2<int>(8, 4), true, Wm4::Vector2<int>(0, 0));
        mPass.setCurrentContext(&mContext);
        // Red is the clear colour because the tests paint in green; one texel is then enough to
        // tell a cleared target from an untouched one.
        mPass.getFBO()->setBackgroundClearColor(Wm4::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    }

    // The prefix keeps the names of one case apart from those of the others, so a lookup cannot
    // succeed on a texture left by an earlier case. Depth format, precision and channel count stay
    // at their defaults until a test changes them.
    static ox::GBufferFormat threeTargets(const std::string& prefix)
    {
        ox::GBufferFormat format;
        // The order here is the attachment order: index 0, which firstTexel and paintGreen use, is
        // the ALBEDO target.
        format.colorAttachments = {{ox::TM_DYNAMIC, prefix + "ALBEDO"},
                                   {ox::TM_DYNAMIC, prefix + "NORMAL"},
                                   {ox::TM_DYNAMIC, prefix + "MATERIAL"}};
        format.depthTextureName = prefix + "DEPTH";
        return format;
    }

    // As the engine frames it: the pooled textures come back first.
    void frame()
    {
        // Has to come before begin, as the pass asks for its targets again during the frame.
        // Textures published under a name stay held, which is why painted content can survive from
        // one frame to the next.
        mRenderer->getTextureManager()->releaseAllDynamicTextures();
        mPass.begin(false);
        mPass.run();
        mPass.end(false, false, true);
    }

    // First texel of the first colour attachment of the last frame (published,
    // so still held).
    std::vector<float> firstTexel()
    {
        // Sized from the viewport, 8 * 4 * 4 = 128 floats by default. After a viewport change a
        // frame must run before this is called, or buffer and texture differ in size.
        std::vector<float> texels(std::size_t(mContext.getViewportWidth()) * mContext.getViewportHeight() * 4);
        glBindTexture(GL_TEXTURE_2D, mPass.getFBO()->getBoundTexture(0).getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return std::vector<float>(texels.begin(), texels.begin() + 4);
    }

    // Writes green into the whole first colour attachment.
    void paintGreen()
    {
        // Everything starts at zero and only each second component of four is raised, so alpha
        // stays 0. That is why the painted colour below ends in 0 while the clear colour ends in
        // 1.
        std::vector<float> green(std::size_t(mContext.getViewportWidth()) * mContext.getViewportHeight() * 4, 0.0f);
        for (std::size_t i = 1; i < green.size(); i += 4)
            green[i] = 1.0f;
        glBindTexture(GL_TEXTURE_2D, mPass.getFBO()->getBoundTexture(0).getTextureId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mContext.getViewportWidth(), mContext.getViewportHeight(), GL_RGBA,
                        GL_FLOAT, green.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    ox::oxOpenGLPassCreateGBuffer mPass{"GBuffer"};
};

// Both colours consist of 0 and 1 only. Half floats hold these exactly, so the tests can compare
// whole vectors with == and need no tolerance.
const std::vector<float> kClearRed = {1.0f, 0.0f, 0.0f, 1.0f};
const std::vector<float> kPaintedGreen = {0.0f, 1.0f, 0.0f, 0.0f};

} // namespace

TEST_F(GLGBufferPass, FormatTableGivesTheAttachmentsPublishedUnderTheirNames)
{
    struct Case {
        const char* name;
        uint32_t depthFormat;
        int precision;
        int channels;
        uint32_t colourInternal;
        uint32_t colourFormat;
        uint32_t depthPixelFormat;
        uint32_t depthType;
    };
    // Precision picks the width, 0 for 16-bit and 1 for 32-bit floats, and the channel count picks
    // RG, RGB or RGBA. For example, precision 1 with 2 channels gives GL_RG32F. The depth pixel
    // format follows the depth format alone: the one with stencil is packed as 24_8, the pure
    // depth ones are described as floats.
    const Case cases[] = {
        {"default", GL_DEPTH24_STENCIL8, 0, 4, GL_RGBA16F, GL_RGBA, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {"rgba32f", GL_DEPTH24_STENCIL8, 1, 4, GL_RGBA32F, GL_RGBA, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {"rgb16f", GL_DEPTH_COMPONENT24, 0, 3, GL_RGB16F, GL_RGB, GL_DEPTH_COMPONENT, GL_FLOAT},
        {"rgb32f", GL_DEPTH_COMPONENT32, 1, 3, GL_RGB32F, GL_RGB, GL_DEPTH_COMPONENT, GL_FLOAT},
        {"rg16f", GL_DEPTH_COMPONENT16, 0, 2, GL_RG16F, GL_RG, GL_DEPTH_COMPONENT, GL_FLOAT},
        {"rg32f", GL_DEPTH_COMPONENT24, 1, 2, GL_RG32F, GL_RG, GL_DEPTH_COMPONENT, GL_FLOAT},
    };
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    for (const Case& row : cases) {
        ox::GBufferFormat format = threeTargets(std::string(row.name) + "_");
        format.depthFormat = row.depthFormat;
        format.colorPrecision = row.precision;
        format.colorChannels = row.channels;
        // The same pass object goes through all rows, so each row also checks the change from the
        // previous format to a new one.
        mPass.setFormat(format);
        frame();
        EXPECT_TRUE(mPass.isDescriptorUpdated()) << "case " << row.name;

        const ox::FBODescriptor& described = mPass.getFBO()->getDescriptor();
        EXPECT_EQ(described.getWidth(), 8) << "case " << row.name;
        EXPECT_EQ(described.getHeight(), 4) << "case " << row.name;
        EXPECT_EQ(described.getTarget(), uint32_t(GL_TEXTURE_2D)) << "case " << row.name;
        // A fatal check, because the loop below indexes three entries.
        ASSERT_EQ(described.getColorDescriptors().size(), 3u) << "case " << row.name;
        for (std::size_t i = 0; i < 3; ++i) {
            const ox::FBOColorDescriptor& colour = described.getColorDescriptors()[i];
            EXPECT_EQ(colour.mode, format.colorAttachments[i].first) << "case " << row.name;
            EXPECT_EQ(colour.internalFormat, row.colourInternal) << "case " << row.name;
            EXPECT_EQ(colour.format, row.colourFormat) << "case " << row.name;
            EXPECT_EQ(colour.type, uint32_t(GL_FLOAT)) << "case " << row.name;
            EXPECT_EQ(colour.minFilter, uint32_t(GL_NEAREST)) << "case " << row.name;
            // The name given in the format goes into lockName, under which the target is
            // published, and textureName stays empty.
            EXPECT_TRUE(colour.textureName.empty()) << "case " << row.name;
            EXPECT_EQ(colour.lockName, format.colorAttachments[i].second) << "case " << row.name;
            ox::TextureDescriptor texture;
            // The colour descriptor supplies format and filter. Size and target belong to the
            // framebuffer descriptor, so they are filled in by hand to complete the description
            // for the lookup.
            colour.copyToTextureDescriptor(texture);
            texture.width = 8;
            texture.height = 4;
            texture.target = GL_TEXTURE_2D;
            EXPECT_TRUE(pool.tryRequestNamedTexture(colour.lockName, texture).isValid())
                << "case " << row.name << ", " << colour.lockName;
        }
        const ox::FBOColorDescriptor* depth = described.getDepthDescriptor();
        // Ends the test on a null pointer, since the lines after it read through depth.
        ASSERT_NE(depth, nullptr) << "case " << row.name;
        EXPECT_EQ(depth->internalFormat, row.depthFormat) << "case " << row.name;
        EXPECT_EQ(depth->format, row.depthPixelFormat) << "case " << row.name;
        EXPECT_EQ(depth->type, row.depthType) << "case " << row.name;
        EXPECT_EQ(depth->lockName, format.depthTextureName) << "case " << row.name;
        EXPECT_TRUE(mPass.getFBO()->getBuildCount() > 0) << "case " << row.name;
        EXPECT_EQ(ox::test::takeGLErrors(), "") << "case " << row.name;
    }
}

TEST_F(GLGBufferPass, AnUnsupportedFormatKeepsTheOldDescription)
{
    mPass.setFormat(threeTargets("KEPT_"));
    frame();
    // A copy, not a reference: the pass edits its descriptor in place, and a reference would
    // compare the descriptor with itself.
    const ox::FBODescriptor kept = mPass.getFBO()->getDescriptor();
    // Painted once, before the loop. The green has to survive two frames for each of the five
    // rows, so a single clear anywhere makes the following rows fail too.
    paintGreen();

    struct Case {
        const char* name;
        uint32_t depthFormat;
        int precision;
        int channels;
    };
    // Each row breaks one field and leaves the others valid. The numbers lie right outside the
    // accepted ranges: 1 and 5 around 2 to 4 channels, -1 and 2 around precisions 0 to 1.
    const Case cases[] = {
        {"colour depth format", GL_RGBA8, 0, 4},
        {"one channel", GL_DEPTH24_STENCIL8, 0, 1},
        {"five channels", GL_DEPTH24_STENCIL8, 0, 5},
        {"precision 2", GL_DEPTH24_STENCIL8, 2, 4},
        {"negative precision", GL_DEPTH24_STENCIL8, -1, 4},
    };
    for (const Case& row : cases) {
        ox::GBufferFormat format = threeTargets("NEW_");
        format.depthFormat = row.depthFormat;
        format.colorPrecision = row.precision;
        format.colorChannels = row.channels;
        mPass.setFormat(format);
        frame();
        // The flag reports that a new format was taken up for processing, even though it was
        // refused and the description is unchanged. The second frame below finds nothing pending
        // and reports false.
        EXPECT_TRUE(mPass.isDescriptorUpdated()) << "case " << row.name;
        EXPECT_TRUE(mPass.getFBO()->getDescriptor() == kept) << "case " << row.name;
        EXPECT_EQ(firstTexel(), kPaintedGreen) << "case " << row.name << ": no clear";
        frame();
        EXPECT_FALSE(mPass.isDescriptorUpdated()) << "case " << row.name;
    }
}

TEST_F(GLGBufferPass, TwoFormatsBeforeAFrameClearOnceWithTheLast)
{
    mPass.setFormat(threeTargets("FIRST_"));
    // Replaces the first format before any frame has seen it. getFormat shows the new one at once,
    // while the descriptor follows with the next frame.
    mPass.setFormat(threeTargets("LAST_"));
    EXPECT_EQ(mPass.getFormat().depthTextureName, "LAST_DEPTH");
    frame();
    EXPECT_EQ(mPass.getFBO()->getDescriptor().getColorDescriptors()[0].lockName, "LAST_ALBEDO");
    EXPECT_EQ(firstTexel(), kClearRed) << "a new format clears";
    // Overwrites the red left by the first clear; without this, a second clear could not be told
    // from none.
    paintGreen();
    frame();
    EXPECT_EQ(firstTexel(), kPaintedGreen) << "once only";

    // The same format again clears once more but keeps the description.
    const uint32_t builds = mPass.getFBO()->getBuildCount();
    // An equal format still counts as newly set and brings one clear, but the resulting
    // description is the same, so the build count must not move.
    mPass.setFormat(threeTargets("LAST_"));
    frame();
    EXPECT_EQ(firstTexel(), kClearRed);
    EXPECT_EQ(mPass.getFBO()->getBuildCount(), builds);

    // The clear switch clears every frame.
    mPass.setClear(true);
    // Painting before both frames shows that the switch stays on; the red of the first frame
    // cannot stand in for a clear in the second.
    paintGreen();
    frame();
    EXPECT_EQ(firstTexel(), kClearRed);
    paintGreen();
    frame();
    EXPECT_EQ(firstTexel(), kClearRed);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLGBufferPass, AResizeWithoutANewFormatChangesOnlyTheSize)
{
    mPass.setFormat(threeTargets("SIZED_"));
    frame();
    // Copied by value so that it still holds the descriptors from before the resize.
    const std::vector<ox::FBOColorDescriptor> colours = mPass.getFBO()->getDescriptor().getColorDescriptors();
    mContext.setViewport(Wm4::Vector2<int>(16, 8), true, Wm4::Vector2<int>(0, 0));
    frame();
    // This flag tracks formats, not sizes. Whoever needs to notice a resize has to compare width
    // and height.
    EXPECT_FALSE(mPass.isDescriptorUpdated());
    EXPECT_EQ(mPass.getFBO()->getDescriptor().getWidth(), 16);
    EXPECT_EQ(mPass.getFBO()->getDescriptor().getHeight(), 8);
    EXPECT_TRUE(mPass.getFBO()->getDescriptor().getColorDescriptors() == colours);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, mPass.getFBO()->getBoundTexture(0).getTextureId());
    // Asks GL for the width of the real texture, since the descriptor could say 16 while the
    // storage was still 8 wide.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 16);
}

TEST_F(GLGBufferPass, BetweenFramesTheColourTargetsGoOnlyWhenTheNextFrameRefillsThem)
{
    // Undeclared means that the pipeline has no CleanGBuffer variable at all; the other two
    // declare it as true and as false. The table expects a missing variable to act like true.
    enum class Keep { Undeclared, CleanNext, KeepNext };
    struct Case {
        const char* name;
        bool refilled;
        Keep keep;
        std::size_t dropped;
    };
    // Dropping needs two things together: the content is refilled every frame, and the next frame
    // does not ask to keep it. The drop then takes the three colour targets, otherwise none.
    const Case cases[] = {
        {"refilled, nothing asks to keep", true, Keep::Undeclared, 3},
        {"refilled, the next frame clears", true, Keep::CleanNext, 3},
        {"refilled, the next frame keeps the G-buffer", true, Keep::KeepNext, 0},
        {"not refilled: the content lasts", false, Keep::Undeclared, 0},
    };
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    for (const Case& row : cases) {
        // As the main configuration describes it: static targets, published.
        ox::oxOpenGLPassCreateGBuffer pass("GBuffer");
        pass.setCurrentContext(&mContext);
        // The pointer difference is the row's index, so the third row gets the prefix IDLE_C_.
        // With separate names, the static targets of one row cannot answer the lookups of another.
        ox::GBufferFormat format = threeTargets(std::string("IDLE_") + char('A' + (&row - cases)) + "_");
        for (auto& attachment : format.colorAttachments)
            attachment.first = ox::TM_STATIC;
        pass.setFormat(format);
        bool clean = row.keep == Keep::CleanNext;
        ox::oxGenericPassPipelineCompileContext compile;
        if (row.keep != Keep::Undeclared) {
            // The variable is registered by address and must exist before the pass resolves its
            // variables two lines further down.
            ASSERT_TRUE(ox::oxGenericPassPipeline::DeclareOutputVariable("CleanGBuffer", "bool", &clean, &compile));
        }
        pass.inOutVariableResolution(&compile);
        pass.setRefilledEveryFrame(row.refilled);
        // The same sequence as the fixture's frame(), applied to this row's own pass, so each row
        // starts without state from the one before.
        const auto frameOf = [&] {
            pool.releaseAllDynamicTextures();
            pass.begin(false);
            pass.run();
            pass.end(false, false, true);
        };
        // Builds the lookup from the pass's current descriptor and yields an invalid reference
        // when no texture with that name and description is published.
        const auto named = [&](std::size_t index) {
            const ox::FBODescriptor& described = pass.getFBO()->getDescriptor();
            const ox::FBOColorDescriptor& colour = described.getColorDescriptors()[index];
            ox::TextureDescriptor wanted;
            wanted.width = described.getWidth();
            wanted.height = described.getHeight();
            wanted.target = described.getTarget();
            colour.copyToTextureDescriptor(wanted);
            return pool.tryRequestNamedTexture(colour.lockName, wanted);
        };
        frameOf();
        const uint32_t before = named(0).getTextureId();
        ASSERT_NE(before, 0u) << row.name;
        // Counted after the first frame, when the targets exist, so the difference after the drop
        // is due to the drop alone: three textures fewer, or none.
        const std::size_t textures = pool.getTextureQuantity();

        EXPECT_EQ(pass.dropColourTargetsUntilNextFrame(pool), row.dropped) << row.name;
        EXPECT_EQ(pool.getTextureQuantity(), textures - row.dropped) << row.name << ": the depth stays";
        EXPECT_EQ(named(0).isValid(), row.dropped == 0) << row.name;
        // Called between the drop and the next frame, so that the framebuffer starts that frame
        // without the dropped textures and has to attach the new ones.
        ox::FrameBufferObject::DetachDroppedTexturesEverywhere();

        frameOf();
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(named(i).isValid()) << row.name << ": published again, target " << i;
            // Being published again is not enough: the framebuffer must have the same texture
            // attached, or passes that draw and passes that look the target up by name would work
            // on different images.
            EXPECT_EQ(named(i).getTextureId(), pass.getFBO()->getBoundTexture(i).getTextureId()) << row.name;
        }
        pass.getFBO()->beginCapture(false, 0);
        // The status query applies to the framebuffer bound at the time, so it has to stand
        // between beginCapture and endCapture.
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << row.name;
        pass.getFBO()->endCapture();
        // Compared only when nothing was dropped. After a drop GL is free to hand out the old id
        // again or a new one, so the id proves nothing.
        if (row.dropped == 0) {
            EXPECT_EQ(named(0).getTextureId(), before) << row.name << ": the next frame finds the same targets";
        }
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLGBufferPass, PublishesItsDescriptionToThePipeline)
{
    ox::oxGenericPassPipelineCompileContext compile;
    mPass.inOutVariableResolution(&compile);
    // Fatal, and checked before the subscript, because operator[] would insert an empty entry
    // under a missing key.
    ASSERT_EQ(compile.mOutputVariables.count("GBufferDescriptor"), 1u);
    EXPECT_EQ(compile.mOutputVariables["GBufferDescriptor"].first, "oxFBODescriptor*");
    // The pipeline gets the address of the pass's own descriptor, so later passes see each change
    // without resolving again.
    EXPECT_EQ(compile.mOutputVariables["GBufferDescriptor"].second, &mPass.getFBO()->editDescriptor());
    ASSERT_EQ(compile.mOutputVariables.count("GBufferDescriptorUpdate"), 1u);
    EXPECT_EQ(compile.mOutputVariables["GBufferDescriptorUpdate"].first, "bool*");
    mPass.setFormat(threeTargets("SEEN_"));
    // Format and begin come after the resolution. The flag read through the published pointer is
    // already true before run, so later passes can rely on it from begin onwards.
    mPass.begin(false);
    EXPECT_TRUE(*static_cast<bool*>(compile.mOutputVariables["GBufferDescriptorUpdate"].second));
    EXPECT_TRUE(compile.mSuccess);
}

namespace {

class oxTestFaultyGBufferPass : public ox::oxOpenGLPassCreateGBuffer {
public:
    oxTestFaultyGBufferPass() : ox::oxOpenGLPassCreateGBuffer("Faulty") {}
    void run() override
    {
        // The real pass runs first and the error is raised after it, which leaves the code in GL's
        // error state for the pass's own check to pick up.
        oxOpenGLPassCreateGBuffer::run();
        // glEnd without a matching glBegin raises GL_INVALID_OPERATION, and a line width of zero
        // or less raises GL_INVALID_VALUE. Neither call draws anything.
        if (mRaise == GL_INVALID_OPERATION)
            glEnd();
        else
            glLineWidth(-1.0f);
    }
    GLenum mRaise = GL_INVALID_OPERATION;
};

} // namespace

TEST_F(GLGBufferPass, AGLErrorIsLoggedOncePerNewCode)
{
    ox::test::oxTestLogCapture log;
    oxTestFaultyGBufferPass pass;
    pass.setCurrentContext(&mContext);
    pass.setFormat(threeTargets("ERR_"));
    // Each code is raised in two consecutive frames. Only the first frame of each pair may log, so
    // four errors leave two lines.
    for (GLenum code : {GL_INVALID_OPERATION, GL_INVALID_OPERATION, GL_INVALID_VALUE, GL_INVALID_VALUE}) {
        pass.mRaise = code;
        pass.begin(false);
        pass.run();
        pass.end(false, false, true);
    }
    EXPECT_EQ(log.count("GL Error in pass "), 2);
    // The message carries the name of the class, not the "Faulty" passed to the constructor, and
    // gives the code in decimal and hex: 1282 is 0x502 and 1281 is 0x501.
    EXPECT_EQ(log.count("oxTestFaultyGBufferPass: 1282(0x502)"), 1);
    EXPECT_EQ(log.count("oxTestFaultyGBufferPass: 1281(0x501)"), 1);
}

namespace {

using GLFinishPass = ox::test::oxTestGLRendererFixture;

} // namespace

TEST_F(GLFinishPass, DrawsTheFrameOverTheViewport)
{
    ox::test::oxTestShaderFiles files;
    // The vertex shader passes positions through without a matrix, so the geometry drawn by the
    // pass must already be in clip space and span -1 to 1 for all pixels to be filled.
    files.set("fin/final.vert", "#version 120\n"
                                "attribute vec3 vertexPosition;\n"
                                "attribute vec2 vertexTCoord0;\n"
                                "varying vec2 uv;\n"
                                "void main() { uv = vertexTCoord0; gl_Position = vec4(vertexPosition, 1.0); }\n");
    files.set("fin/final.frag", "#version 120\n"
                                "uniform sampler2D DiffuseMap;\n"
                                "varying vec2 uv;\n"
                                "void main() { gl_FragColor = texture2D(DiffuseMap, uv); }\n");
    files.setMaterials("fin.xml",
                       {ox::test::oxTestShaderFiles::glslMaterial("FinalPass", "final.vert", "final.frag")});
    // Set before the parse, so that the material's final.vert and final.frag are looked up under
    // fin/, where they were registered above.
    mRenderer->getShaderManager()->setShaderPath("fin/");
    mRenderer->getShaderManager()->parseAndAnalyzeXML("fin.xml");
    mContext.setContextSize(Wm4::Vector2<int>(4, 2));
    mContext.setViewport(Wm4::Vector2<int>(4, 2), true, Wm4::Vector2<int>(0, 0));

    ox::TextureManager& pool = *mRenderer->getTextureManager();
    // Made with the description of the output texture at viewport size. The pass searches by name
    // and description, so a texture of another size or format would not be found.
    ox::TextureReference frame = pool.requestTexture(ox::outTextureDescriptor(4, 2));
    // Eight opaque blue texels of four bytes each. As they are all alike, filtering and row order
    // have no influence on the result.
    const std::vector<uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                       0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    glBindTexture(GL_TEXTURE_2D, frame.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, blue.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    pool.lockTextureWithName(frame, ox::kOutTextureName);

    ox::test::oxTestLogCapture log;
    ox::test::oxTestFramebuffer target(4, 2);
    // Cleared to transparent black, so a pixel the pass does not reach differs from blue in the
    // comparison.
    target.clear(0, 0, 0, 0);
    ox::oxOpenGLPassFinishRendering pass("Finish");
    pass.setCurrentContext(&mContext);
    pass.begin(false);
    pass.run();
    pass.end(false, false, true);
    EXPECT_EQ(target.readPixels(), blue);
    EXPECT_EQ(log.count("GL Error"), 0);
    EXPECT_EQ(log.count("OUT_TEXTURE"), 0) << "the frame was found by its description";
}
