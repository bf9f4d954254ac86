/*
 * Tests the OpenGL engine from settings to pixels, with a pipeline of one pass that publishes a
 * plain coloured frame on an 8 x 4 viewport. Calls to updateEngine render when something is new
 * and otherwise let the view come to rest, while restorePreviousFrame and screenShot show or read
 * the frame in place and render only if none fits. The tests tell these paths apart by the pass's
 * run counter, the pixels, the texture count of the pool and the resident pages of the shader
 * compiler. GL objects are shared through the engine's static renderer, so the engine must go
 * before the context does.
 */
#include "rendering/device/oxGLRenderer.h"
#include "rendering/engine/oxOpenGLEngine.h"
#include "rendering/oxRenderingVersion.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestFramePass.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include "system/testsupport/oxTestLibraryPages.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whether a program made for this grey level compiles, links and fills an
// 8 x 4 target with it: the driver compiles a program it has not seen.
bool drawsGrey(int level)
{
    // The level is written into the source, so each level is a different program text. Dividing by
    // 255 makes it come back unchanged from an 8-bit target: 51 becomes 0.2, which is stored as
    // 51.
    const std::string fragment =
        "#version 120\nvoid main() { gl_FragColor = vec4(vec3(" + std::to_string(level) + ".0 / 255.0), 1.0); }\n";
    const char* vertexText = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fragmentText = fragment.c_str();
    GLuint program = glCreateProgram();
    for (auto [type, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vertexText}, {GLenum(GL_FRAGMENT_SHADER), fragmentText}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked here and lives on until the program is deleted, so the
        // link below still finds it.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    // Compile errors are not looked at separately: a shader that did not compile makes the link
    // fail. Starting from 0 means a query that writes nothing counts as not linked.
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    bool filled = false;
    {
        ox::test::oxTestFramebuffer target(8, 4);
        // The clear leaves alpha at 0 while a drawn pixel has 255, so a draw that does nothing
        // cannot pass.
        target.clear(0, 0, 0, 0);
        glUseProgram(program);
        // The vertex shader passes positions through, so these corners are clip coordinates and
        // cover the whole target.
        glBegin(GL_QUADS);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        glUseProgram(0);
        const auto value = uint8_t(level);
        const std::vector<uint8_t> pixels = target.readPixels();
        // The counter lives in the lambda and tells the channels apart: bytes 3, 7, 11 and so on
        // are alpha and must be 255, the others must be the grey. This needs the bytes visited in
        // order.
        filled = std::all_of(pixels.begin(), pixels.end(), [&, i = 0](uint8_t byte) mutable {
            return byte == (i++ % 4 == 3 ? 255 : value);
        });
    }
    glDeleteProgram(program);
    return linked == GL_TRUE && filled;
}

int freshGrey()
{
    // The remainder is 0 to 249, so the level is 1 to 250: never the black of the clear, and with
    // room to add 3 and still fit a byte.
    return 1 + int(std::chrono::steady_clock::now().time_since_epoch().count() % 250);
}

// The frame pass that first draws a program of its own, as a view's first
// frames build theirs, noting the compiler's resident code right after.
class CompilingFramePass : public ox::test::oxTestFramePass {
public:
    void run() override
    {
        // The compile comes first and the pages are measured at once, inside the frame, because
        // the engine may give them back before updateEngine returns.
        compiled = drawsGrey(freshGrey());
        residentAfterCompileKb = ox::test::libraryReadOnlyPages("libLLVM").residentKb;
        oxTestFramePass::run();
    }
    bool compiled = false;
    long residentAfterCompileKb = 0;
};

// An OpenGL engine over a scene with one camera node, whose pipeline is one
// pass publishing a frame of a known colour, on an 8 x 4 viewport.
class GLOpenGLEngine : public ox::test::oxTestGL {
protected:
    void SetUp() override
    {
        oxTestGL::SetUp();
        // The shader files and the material library have to be in place before the engine is told
        // of them and initialised.
        mFiles = std::make_unique<ox::test::oxTestShaderFiles>();
        // The pair copies a texture without changing it, so a picture drawn through it can be
        // compared byte for byte with the frame's colour.
        mFiles->set("sh/final.vert", "#version 120\n"
                                     "attribute vec3 vertexPosition;\n"
                                     "attribute vec2 vertexTCoord0;\n"
                                     "varying vec2 uv;\n"
                                     "void main() { uv = vertexTCoord0; gl_Position = vec4(vertexPosition, 1.0); }\n");
        mFiles->set("sh/final.frag", "#version 120\n"
                                     "uniform sampler2D DiffuseMap;\n"
                                     "varying vec2 uv;\n"
                                     "void main() { gl_FragColor = texture2D(DiffuseMap, uv); }\n");
        mFiles->setMaterials("lib.xml",
                             {ox::test::oxTestShaderFiles::glslMaterial("FinalPass", "final.vert", "final.frag")});
        mEngine = std::make_unique<ox::oxOpenGLEngine>();
        mEngine->setShaderXML("lib.xml", "sh/");
        mEngine->initializeEngine();

        mScene = new ox::oxScene;
        mCameraNode = new ox::oxCameraNode(new ox::oxCamera);
        mScene->attachChild(mCameraNode);
        mEngine->setScene(mScene);
        mEngine->setCameraNode(mCameraNode);

        mFrame = new ox::test::oxTestFramePass;
        ox::oxGenericPassPipeline::Configuration standard("standard", "one frame pass");
        standard.pushPass(mFrame);
        // The configuration must be added before it can be activated by name; a fatal failure here
        // ends the set-up early.
        ASSERT_TRUE(mEngine->getPipeline()->addConfiguration(standard, false));
        ASSERT_TRUE(mEngine->getPipeline()->activateConfiguration("standard", true));
        mEngine->updateRenderingModes();
        resize(8, 4);
    }

    void TearDown() override
    {
        // The engine is destroyed while the GL context is still there; the base class takes that
        // down last.
        mEngine.reset();
        mFiles.reset();
        oxTestGL::TearDown();
    }

    // Whether a paint now shows the last frame's picture, on an 8 x 4 target
    // cleared first, without rendering a frame.
    bool repaintsLastPicture()
    {
        // Pixels alone would not tell a repaint from a new frame of the same colour, so the run
        // counter must stand still as well.
        const int runs = mFrame->mRuns;
        ox::test::oxTestFramebuffer target(8, 4);
        target.clear(0, 0, 0, 0);
        mEngine->restorePreviousFrame();
        return mFrame->mRuns == runs && target.readPixels() == filled(8, 4, mFrame->mColor);
    }

    void resize(int width, int height)
    {
        // Context and viewport are set together, so the viewport covers the whole context from its
        // origin.
        mEngine->resizeContext(Wm4::Vector2<int>(width, height));
        mEngine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(width, height));
    }

    ox::TextureManager& pool() const { return *ox::oxOpenGLEngine::GetGLRenderer()->getTextureManager(); }

    // RGBA rows of one colour.
    static std::vector<uint8_t> filled(int width, int height, const std::array<uint8_t, 4>& colour)
    {
        std::vector<uint8_t> pixels(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = colour[i % 4];
        return pixels;
    }

    static std::vector<uint8_t> pixelsOf(const ox::oxImage& image)
    {
        // Four bytes a pixel are assumed, so this suits RGBA8888 images only; with another format
        // the range would run past the data or stop short.
        return std::vector<uint8_t>(image.GetData(),
                                    image.GetData() + std::size_t(image.GetBound(0)) * image.GetBound(1) * 4);
    }

    std::unique_ptr<ox::test::oxTestShaderFiles> mFiles;
    std::unique_ptr<ox::oxOpenGLEngine> mEngine;
    ox::oxScene* mScene = nullptr;
    ox::oxCameraNode* mCameraNode = nullptr;
    ox::test::oxTestFramePass* mFrame = nullptr;
};

} // namespace

TEST(RenderingVersion, NumbersAndTextsAgree)
{
    using Version = ox::oxRendering::Version;
    // The numbers and the texts are written out separately below, so a change of version has to be
    // made in both.
    EXPECT_EQ(Version::GetMajor(), 3u);
    EXPECT_EQ(Version::GetMinor(), 0u);
    EXPECT_EQ(Version::GetRelease(), 0u);
    EXPECT_EQ(Version::GetRevision(), 9799u);
    EXPECT_EQ(Version::GetYear(), 2020);
    EXPECT_EQ(Version::GetMonth(), 3);
    EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.0");
    EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(), "3.0.0");
    EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(false), "3.0.0.9799");
    EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
}

TEST_F(GLOpenGLEngine, AFrameFillsThePassContextFromTheEngine)
{
    // Three different channel values, so that swapped channels would show in the context.
    mScene->setAmbiant(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    mEngine->setWireframe(true);
    mEngine->setBackFaceCulling(false);
    mEngine->setGamma(2.2f);
    mEngine->updateEngine();
    ASSERT_EQ(mFrame->mRuns, 1);

    const ox::oxOpenGLPassRenderingContext& context = *mEngine->getOpenGLContext();
    // Addresses are compared: the pass has to see the engine's own context, not a copy of it.
    EXPECT_EQ(mFrame->getCurrentContext(), &context);
    EXPECT_EQ(context.mEngine, mEngine.get());
    EXPECT_EQ(context.mScene, mScene);
    EXPECT_EQ(context.getCamera(), mCameraNode->getCamera());
    EXPECT_EQ(context.mTextureMgr, &pool());
    EXPECT_EQ(context.mShaderMgr, ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager());
    EXPECT_EQ(context.mAmbientColor, Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(context.mWireframe);
    EXPECT_FALSE(context.mBackFaceCulling);
    EXPECT_FLOAT_EQ(mEngine->getGamma(), 2.2f);
    EXPECT_EQ(context.getViewportSize(), Wm4::Vector2<int>(8, 4));
    EXPECT_EQ(context.getContextSize(), Wm4::Vector2<int>(8, 4));
    // The inverse of 8 x 4 is 1/8 and 1/4.
    EXPECT_FLOAT_EQ(context.getViewportSizeInverse().X(), 0.125f);
    EXPECT_FLOAT_EQ(context.getViewportSizeInverse().Y(), 0.25f);
    EXPECT_TRUE(context.isViewportLinkedToRenderer());
    // The request succeeds only if the pass published its output under this name with a
    // description fitting 8 x 4.
    EXPECT_TRUE(pool().tryRequestNamedTexture(ox::kOutTextureName, ox::outTextureDescriptor(8, 4)).isValid());
    EXPECT_EQ(ox::test::takeGLErrors(), "") << "the attribute stack is balanced";

    // Without a pipeline nothing is drawn.
    ox::oxGenericPassPipeline* pipeline = mEngine->setPipeline(nullptr);
    // Without this request the update could skip the frame simply because nothing is new, and the
    // missing pipeline would not be tested.
    mEngine->requestRedraw();
    mEngine->updateEngine();
    EXPECT_EQ(mFrame->mRuns, 1);
    // The old pipeline goes back in for the engine to own. The call returns what it replaces, here
    // the null set above, and deleting null does nothing.
    delete mEngine->setPipeline(pipeline);
}

TEST_F(GLOpenGLEngine, ScreenShotAfterAResizeRendersAFrameOfTheNewSize)
{
    mEngine->updateEngine();
    ox::oxImage* shot = nullptr;
    ASSERT_TRUE(mEngine->screenShot(shot));
    // Given a null pointer, screenShot makes the image itself and the caller has to delete it.
    std::unique_ptr<ox::oxImage> first(shot);
    EXPECT_EQ(mFrame->mRuns, 1) << "the frame in place is read back";
    EXPECT_EQ(first->GetFormat(), ox::oxImage::IT_RGBA8888);
    EXPECT_EQ(pixelsOf(*first), filled(8, 4, mFrame->mColor));

    resize(6, 2);
    // The new colour keeps the first frame's pixels from passing for the second's.
    mFrame->mColor = {200, 100, 50, 255};
    shot = nullptr;
    ASSERT_TRUE(mEngine->screenShot(shot));
    std::unique_ptr<ox::oxImage> second(shot);
    EXPECT_EQ(mFrame->mRuns, 2) << "the old frame does not fit the new viewport";
    EXPECT_EQ(second->GetBound(0), 6);
    EXPECT_EQ(second->GetBound(1), 2);
    EXPECT_EQ(pixelsOf(*second), filled(6, 2, mFrame->mColor));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOpenGLEngine, ScreenShotReusesAFittingImageAndReplacesAnyOther)
{
    mEngine->updateEngine();
    struct Case {
        const char* name;
        ox::oxImage::FormatMode format;
        int width;
        int height;
        bool reused;
    };
    // The second row swaps width and height: 4 x 8 has as many bytes as 8 x 4, so a check on the
    // byte count alone would wrongly reuse it.
    const Case cases[] = {
        {"same size and format", ox::oxImage::IT_RGBA8888, 8, 4, true},
        {"other size", ox::oxImage::IT_RGBA8888, 4, 8, false},
        {"other format", ox::oxImage::IT_RGB888, 8, 4, false},
    };
    for (const Case& row : cases) {
        // Four bytes a pixel are allocated even for the three-byte format, and the parentheses
        // zero them, so the colour found later was written by the shot.
        const std::size_t bytes = std::size_t(row.width) * row.height * 4;
        ox::oxImage* image = new ox::oxImage(row.format, row.width, row.height, new unsigned char[bytes](), "");
        // screenShot takes the pointer by reference and may change it, so the original is
        // remembered here.
        ox::oxImage* given = image;
        const unsigned char* pixels = image->GetData();
        ASSERT_TRUE(mEngine->screenShot(image)) << "case " << row.name;
        // Reused or new, the image left in the pointer belongs to the test.
        std::unique_ptr<ox::oxImage> owned(image);
        // A replaced image is deleted (the leak check sees it), and its
        // address may come back for the new one: only reuse is told apart.
        if (row.reused) {
            EXPECT_EQ(image, given) << "case " << row.name;
            EXPECT_EQ(image->GetData(), pixels) << "case " << row.name;
        }
        EXPECT_EQ(image->GetBound(0), 8) << "case " << row.name;
        EXPECT_EQ(image->GetBound(1), 4) << "case " << row.name;
        EXPECT_EQ(image->GetFormat(), ox::oxImage::IT_RGBA8888) << "case " << row.name;
        EXPECT_EQ(pixelsOf(*image), filled(8, 4, mFrame->mColor)) << "case " << row.name;
    }

    // An image that others hold is left to them.
    ox::oxPointer<ox::oxImage> held = new ox::oxImage(ox::oxImage::IT_RGBA8888, 2, 2, new unsigned char[16](), "");
    // The plain pointer hides that a smart pointer holds the image, so screenShot has to go by the
    // reference count: it may neither write to the image nor delete it.
    ox::oxImage* image = held.get();
    ASSERT_TRUE(mEngine->screenShot(image));
    // Only a new image may be owned here; if the held one had come back, it would be deleted
    // twice.
    std::unique_ptr<ox::oxImage> owned(image);
    EXPECT_NE(image, held.get());
    // One reference, the test's own: the engine neither kept nor dropped any.
    EXPECT_EQ(held->GetReferences(), 1);
    EXPECT_EQ(held->GetBound(0), 2);
    EXPECT_EQ(pixelsOf(*image), filled(8, 4, mFrame->mColor));
}

TEST_F(GLOpenGLEngine, RestoringAValidFrameDrawsItWithoutRendering)
{
    ox::test::oxTestView view;
    mEngine->setView(&view);
    mEngine->updateEngine();
    ASSERT_EQ(mFrame->mRuns, 1);
    EXPECT_EQ(view.mRedraws, 1) << "a new frame asks for a paint";

    ox::test::oxTestFramebuffer target(8, 4);
    target.clear(0, 0, 0, 0);
    mEngine->restorePreviousFrame();
    EXPECT_EQ(mFrame->mRuns, 1);
    EXPECT_EQ(target.readPixels(), filled(8, 4, mFrame->mColor));
    // Clearing again makes sure that the second picture is drawn afresh and is not left over from
    // the first.
    target.clear(0, 0, 0, 0);
    mEngine->restorePreviousFrame();
    EXPECT_EQ(mFrame->mRuns, 1) << "repainting renders nothing";
    EXPECT_EQ(target.readPixels(), filled(8, 4, mFrame->mColor));
    EXPECT_EQ(view.mRedraws, 1) << "nor asks for another paint";
    // The view lives on this function's stack while the engine lives until TearDown, so the engine
    // must let go of it here.
    mEngine->setView(nullptr);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// A frame buffer of one colour and one depth target, both anonymous, as a
// pass's scratch target.
ox::FBODescriptor scratchTarget(int32_t width, int32_t height, bool contextSized)
{
    ox::FBODescriptor description(width, height, GL_TEXTURE_2D);
    // The contextSized flag marks a target as following the view's size. Colour and depth get the
    // same flag, so that they are dropped or kept alike when the view is resized.
    description.editColorDescriptors().push_back(ox::FBOColorDescriptor(
        ox::TM_DYNAMIC, contextSized, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    description.setDepthDescriptor(ox::FBOColorDescriptor(ox::TM_DYNAMIC, contextSized, GL_DEPTH_COMPONENT24,
                                                          GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_NEAREST,
                                                          GL_NEAREST, 0));
    return description;
}

GLint attachedColour(const ox::FrameBufferObject& fbo)
{
    // Starting at -1 keeps a failed query apart from 0, which the tests take to mean that nothing
    // is attached.
    GLint name = -1;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.getFrameBufferName());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    // The query needs the frame buffer bound; binding 0 afterwards leaves the default one for
    // whatever draws next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return name;
}

} // namespace

TEST_F(GLOpenGLEngine, DroppedTargetsLeaveTheFrameBuffersWhenTheViewRestsOrResizes)
{
    ox::FrameBufferObject scratch(false);
    scratch.setDescriptor(scratchTarget(8, 4, false));
    mEngine->updateEngine();
    // The capture makes the frame buffer take its textures from the pool, and ending it frees
    // them. They stay in the pool and are counted below.
    scratch.beginCapture(true, GL_COLOR_BUFFER_BIT);
    scratch.endCapture();
    const std::size_t withScratch = pool().getTextureQuantity();
    mEngine->updateEngine(); // nothing new to draw: the view starts resting
    EXPECT_EQ(pool().getTextureQuantity(), withScratch);
    // The idle update before released nothing. The release needs the view to have been still for a
    // while, which this wait provides.
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    mEngine->updateEngine();
    // The two are the colour and the depth target of the scratch buffer. The frame's own output is
    // not among them, as the repaint below shows.
    EXPECT_EQ(pool().getTextureQuantity(), withScratch - 2) << "the free targets go";
    EXPECT_EQ(attachedColour(scratch), 0) << "and no frame buffer keeps them alive";
    EXPECT_TRUE(repaintsLastPicture()) << "the last frame stays to be repainted";

    ox::FrameBufferObject sized(false);
    sized.setDescriptor(scratchTarget(8, 4, true));
    sized.beginCapture(true, GL_COLOR_BUFFER_BIT);
    sized.endCapture();
    // Something has to be attached first, or the 0 after the resize would prove nothing.
    ASSERT_NE(attachedColour(sized), 0);
    // No updateEngine follows: the resize by itself must detach the old textures, so that old and
    // new sizes are not held together.
    resize(16, 8);
    EXPECT_EQ(attachedColour(sized), 0) << "a resize lets the old size go before the next frame";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOpenGLEngine, AStillViewGivesBackTheGBufferColoursOnlyWhereEveryFrameRefillsThem)
{
    // Both settings go through the same steps, with a configuration name of their own, since both
    // are added to one pipeline.
    for (const bool refilled : {true, false}) {
        auto* gbuffer = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
        ox::GBufferFormat format;
        format.colorAttachments = {{ox::TM_STATIC, "STILL_NORMAL"}, {ox::TM_STATIC, "STILL_COLOUR"}};
        format.depthTextureName = "STILL_DEPTH";
        gbuffer->setFormat(format);
        gbuffer->setRefilledEveryFrame(refilled);
        const std::string name = refilled ? "refilled" : "kept";
        ox::oxGenericPassPipeline::Configuration deferred(name, "a G-buffer, then the frame");
        deferred.pushPass(gbuffer);
        // The frame pass is shared with the standard configuration, so its counter runs on. It is
        // therefore compared with a value saved below, not with a fixed number.
        deferred.pushPass(mFrame);
        ASSERT_TRUE(mEngine->getPipeline()->addConfiguration(deferred, false));
        ASSERT_TRUE(mEngine->getPipeline()->activateConfiguration(name, true));
        mEngine->updateRenderingModes();
        // The size is given again after the switch, as in SetUp, so that the passes of the new
        // configuration learn it.
        resize(8, 4);
        mEngine->updateEngine();
        ASSERT_TRUE(gbuffer->getFBO()->getBoundTexture(0).isValid()) << name;
        const std::size_t drawn = pool().getTextureQuantity();
        const int runs = mFrame->mRuns;

        mEngine->updateEngine(); // the view starts resting
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
        mEngine->updateEngine();
        // Two is the number of colour attachments; the depth texture stays in either case. Colours
        // that a later frame would not refill must be kept, so there the count does not move.
        EXPECT_EQ(pool().getTextureQuantity(), refilled ? drawn - 2 : drawn) << name;
        EXPECT_EQ(gbuffer->getFBO()->getBoundTexture(0).isValid(), !refilled) << name;
        EXPECT_EQ(mFrame->mRuns, runs) << name << ": resting renders nothing";
        EXPECT_TRUE(repaintsLastPicture()) << name << ": the last frame is repainted, not rendered";
    }
}

TEST_F(GLOpenGLEngine, AViewAtRestGivesBackTheShaderCompilersCodeAndCompilesAsBefore)
{
    // Nothing mapped means that the compiler's library is not loaded, and there is no code to give
    // back.
    if (ox::test::libraryReadOnlyPages("libLLVM").mappedKb == 0)
        GTEST_SKIP() << "the driver compiles without LLVM";
    // A program of its own each run (the driver's cache would skip the
    // compile of one it saw before): a grey from the clock.
    const int grey = freshGrey();
    // This frame leaves the engine with a picture, so that the updates below find nothing to
    // render and count as rest.
    mEngine->updateEngine();
    ASSERT_TRUE(drawsGrey(grey));
    const long compiled = ox::test::libraryReadOnlyPages("libLLVM").residentKb;
    // Demanding more than 1024 KB first gives the later check for a quarter something to measure:
    // from 40000 KB it would have to fall below 10000.
    ASSERT_GT(compiled, 1024) << "no compile brought the compiler's code in";

    mEngine->updateEngine(); // the view starts resting
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    mEngine->updateEngine();
    EXPECT_LT(ox::test::libraryReadOnlyPages("libLLVM").residentKb, compiled / 4)
        << "a still view keeps the compiler's code";
    EXPECT_TRUE(repaintsLastPicture()) << "the last frame stays to be repainted";
    // Another level is another program text, so the driver has to compile again and bring its code
    // back in. The largest is 250 + 3 = 253, still a byte.
    EXPECT_TRUE(drawsGrey(grey + 3)) << "a program compiled after the release";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The compiler's code is not kept until the view rests: the frame that
// compiled gives it back as it ends, under the next frames' allocations.
TEST_F(GLOpenGLEngine, AFrameThatCompiledGivesBackTheShaderCompilersCodeAsItEnds)
{
    if (ox::test::libraryReadOnlyPages("libLLVM").mappedKb == 0)
        GTEST_SKIP() << "the driver compiles without LLVM";
    auto* compiling = new CompilingFramePass;
    ox::oxGenericPassPipeline::Configuration configuration("compiling", "a frame that compiles");
    configuration.pushPass(compiling);
    ASSERT_TRUE(mEngine->getPipeline()->addConfiguration(configuration, false));
    ASSERT_TRUE(mEngine->getPipeline()->activateConfiguration("compiling", true));
    mEngine->updateRenderingModes();
    // A single frame with no wait after it, so the release cannot come from the view having
    // rested.
    mEngine->updateEngine();
    ASSERT_TRUE(compiling->compiled);
    // This figure was noted inside the pass; measured here, the code would be gone already.
    ASSERT_GT(compiling->residentAfterCompileKb, 1024) << "no compile brought the compiler's code in";
    EXPECT_LT(ox::test::libraryReadOnlyPages("libLLVM").residentKb, compiling->residentAfterCompileKb / 4)
        << "the frame kept the compiler's code";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOpenGLEngine, AReplacedSceneLeavesOnlyTheLastPictureOnceTheViewRests)
{
    // What passes keep from one frame to the next, under their names: one
    // target of the view's size and one of its own.
    ox::FBODescriptor sizedDescription = scratchTarget(8, 4, true);
    // Only the colour target gets a name. The depth target stays anonymous and is free once the
    // capture ends.
    sizedDescription.editColorDescriptors()[0].lockName = "KEPT_SIZED";
    ox::FBODescriptor fixedDescription = scratchTarget(8, 4, false);
    fixedDescription.editColorDescriptors()[0].lockName = "KEPT_FIXED";
    // The wanted description is built from the frame buffer's own, so the request can fail only
    // because the texture is gone, not because size or format differ.
    const auto kept = [this](const ox::FBODescriptor& description) {
        ox::TextureDescriptor wanted;
        wanted.width = description.getWidth();
        wanted.height = description.getHeight();
        wanted.target = description.getTarget();
        description.getColorDescriptors()[0].copyToTextureDescriptor(wanted);
        return pool().tryRequestNamedTexture(description.getColorDescriptors()[0].lockName, wanted).isValid();
    };
    ox::FrameBufferObject sized(false);
    ox::FrameBufferObject fixed(false);
    sized.setDescriptor(sizedDescription);
    fixed.setDescriptor(fixedDescription);
    mEngine->updateEngine();
    // Both are filled after the first frame, so the pool holds them along with the frame's output.
    for (ox::FrameBufferObject* fbo : {&sized, &fixed}) {
        fbo->beginCapture(true, GL_COLOR_BUFFER_BIT);
        fbo->endCapture();
    }
    mEngine->updateEngine();
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    mEngine->updateEngine();
    // The rest has already taken the anonymous depth targets, so the count saved below changes
    // later only by what the scene's release drops.
    ASSERT_TRUE(kept(sizedDescription)) << "a resting view keeps what its frames keep";
    const std::size_t resting = pool().getTextureQuantity();

    // The call only asks for the release; the next update carries it out, without another wait, as
    // the view is resting already.
    mEngine->releaseSceneResourcesWhenStill();
    mEngine->updateEngine();
    EXPECT_FALSE(kept(sizedDescription)) << "the view-sized targets go with the scene";
    EXPECT_TRUE(kept(fixedDescription)) << "what does not follow the view stays";
    // Just the one named target of the view's size goes: the fixed one and the last picture
    // remain.
    EXPECT_EQ(pool().getTextureQuantity(), resting - 1);
    EXPECT_EQ(attachedColour(sized), 0) << "no frame buffer keeps them alive";
    EXPECT_TRUE(repaintsLastPicture()) << "the last picture stays to be repainted";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOpenGLEngine, AFrameThatNeverFitsIsLoggedOnceAndAsksForNoPaint)
{
    ox::test::oxTestLogCapture log;
    ox::test::oxTestView view;
    mEngine->setView(&view);
    // The pass now publishes 3 x 3, which cannot fit the 8 x 4 viewport, so no frame ever counts
    // as valid.
    mFrame->mForcedWidth = 3;
    mFrame->mForcedHeight = 3;
    ox::test::oxTestFramebuffer target(8, 4);
    // An unusual colour with four different channels, so that any drawing over it would show.
    target.clear(1, 2, 3, 4);
    for (int paint = 1; paint <= 3; ++paint) {
        // With no fitting frame each paint tries once more, but only once: a loop until one fits
        // would never end.
        mEngine->restorePreviousFrame();
        EXPECT_EQ(mFrame->mRuns, paint) << "one frame per paint, paint " << paint;
    }
    EXPECT_EQ(view.mRedraws, 0) << "the paint that rendered the frame was showing it";
    EXPECT_EQ(log.count("No frame to show"), 1);
    EXPECT_EQ(target.readPixels(), filled(8, 4, {1, 2, 3, 4})) << "nothing drawn";
    ox::oxImage* image = nullptr;
    EXPECT_FALSE(mEngine->screenShot(image));
    // A failed shot leaves the pointer null, so the caller has nothing to delete.
    EXPECT_EQ(image, nullptr);

    // Once a frame shows, a later failure is reported again.
    mFrame->mForcedWidth = 0;
    // Zero stops the forcing, and the next paint renders a fitting frame, which arms the message
    // again.
    mFrame->mForcedHeight = 0;
    mEngine->restorePreviousFrame();
    mFrame->mForcedWidth = 3;
    // A valid frame is in place now, so the misfit has to be asked for. A width of 3 alone is
    // enough for the paint to fail and bring the count to 2.
    mEngine->requestRedraw();
    mEngine->updateEngine();
    mEngine->restorePreviousFrame();
    EXPECT_EQ(log.count("No frame to show"), 2);
    mEngine->setView(nullptr);
}

TEST_F(GLOpenGLEngine, SetRenderingModeDropsTexturesAndLightShadersEvenForAnUnknownMode)
{
    mEngine->updateEngine();
    ASSERT_GT(pool().getTextureQuantity(), 0u);
    // The variant cache holds a reference on each light it answered for.
    ox::oxPointer<ox::oxLight> light = new ox::oxLight(ox::oxLight::LT_POINT);
    ox::oxShaderMgr& shaders = *ox::oxOpenGLEngine::GetGLRenderer()->getShaderManager();
    (void)shaders.getLightBasedShader(light.get(), false, nullptr, nullptr);
    // One reference is the test's own pointer, the other is the cache's.
    ASSERT_EQ(light->GetReferences(), 2);
    // The drop comes before the name is judged: the call fails and the standard mode stays, yet
    // textures and light variants are gone.
    EXPECT_FALSE(mEngine->setRenderingMode("no such mode"));
    EXPECT_EQ(pool().getTextureQuantity(), 0u);
    EXPECT_EQ(light->GetReferences(), 1) << "the light variants are dropped";
    EXPECT_EQ(mEngine->getRenderingMode().getName(), "standard");

    mEngine->restorePreviousFrame();
    EXPECT_EQ(mFrame->mRuns, 2) << "the dropped frame is rendered again";
    ASSERT_GT(pool().getTextureQuantity(), 0u);
    // Choosing the mode that is already active drops the textures just the same.
    EXPECT_TRUE(mEngine->setRenderingMode("standard"));
    EXPECT_EQ(pool().getTextureQuantity(), 0u);
}

TEST_F(GLOpenGLEngine, ReadinessAndTheInertSwitches)
{
    EXPECT_TRUE(mEngine->needOpenGL());
    EXPECT_TRUE(mEngine->isReady());
    EXPECT_FALSE(mEngine->getPickedItem(1, 1, nullptr, false, false, nullptr));
    // The flags are cleared first, so the light bit below comes from the setter alone.
    mScene->Clean_Flags();
    mEngine->setLightPassMethod(3);
    EXPECT_EQ(mScene->getDirtinessFlags() & ox::SF_LIGHT, uint32_t(ox::SF_LIGHT));
    mEngine->setCameraNode(nullptr);
    EXPECT_FALSE(mEngine->isReady());
    // The camera is put back before the scene is taken away, so each absence is shown to be enough
    // by itself.
    mEngine->setCameraNode(mCameraNode);
    mEngine->setScene(nullptr);
    EXPECT_FALSE(mEngine->isReady());
}
