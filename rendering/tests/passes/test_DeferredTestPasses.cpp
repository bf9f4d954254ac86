/*
 * Runs a G-buffer fill pass and a pass that turns the float output image into bytes on a live GL
 * renderer, then reads the textures back and compares texels with worked-out values. The fixture
 * supplies the camera, an optional wall scene and a creation pass whose targets the fill pass
 * draws into. Passes meet through two shared objects: the rendering context, which carries camera
 * and scene, and a compile context, through which the creation pass hands its framebuffer
 * description to the fill pass. The creation pass therefore has to run and declare its variables
 * before the fill pass resolves its own. The conversion test uses neither and exchanges its images
 * by name through the texture manager.
 */
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestOutTextureConversionPass.h"
#include "rendering/testsupport/oxTestSceneShapes.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class GLDeferredTestPasses : public ox::test::oxTestGLRendererFixture {
protected:
    // Viewport, context size and readback buffers all use this edge length. The conversion test
    // also depends on 16 * 16 = 256 texels, which gives each byte value from 0 to 255 one texel of
    // its own.
    static constexpr int32_t kSize = 16;

    void SetUp() override
    {
        // The system and scene graph come up before the renderer, and TearDown takes them down
        // after it in the reverse order.
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        ox::registerGPURequestBuilders();
        oxTestGLRendererFixture::SetUp();
        // The programs take a reference to the renderer's shader manager, so they can only be made
        // after the base SetUp and are reset before the base TearDown.
        mPrograms = std::make_unique<ox::test::oxTestShippedPrograms>(*mRenderer->getShaderManager());
        mContext.setViewport({kSize, kSize}, true, {0, 0});
        mContext.setContextSize({kSize, kSize});
        mCamera = new ox::oxCamera();
        mCamera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        mCamera->updateMatrices();
        // The context is given a plain pointer. The mCamera member keeps the camera alive and lets
        // go of it only after the base TearDown.
        mContext.setCamera(mCamera.get());
    }
    void TearDown() override
    {
        // mGBuffer points into mCreate, so it is cleared before that pass is destroyed. The pass,
        // scene and programs all go while the renderer still exists.
        mGBuffer = nullptr;
        mCreate.reset();
        mScene = nullptr;
        mPrograms.reset();
        oxTestGLRendererFixture::TearDown();
        mCamera = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // A wall facing the camera at view depth `depth`, wider than the view.
    ox::oxGeometry* addWall(float depth, ox::oxMaterialState* material)
    {
        // The scene is made with the first wall. A test that adds no wall leaves the context
        // without a scene, which the test of the empty fill pass relies on.
        if (!mScene) {
            mScene = new ox::oxScene();
            mContext.mScene = mScene.get();
        }
        ox::oxGeometry* wall = ox::test::makeFacingWall(depth);
        wall->setMaterialState(material, false);
        mScene->attachChild(wall);
        mScene->UpdateGS(true);
        return wall;
    }

    // One frame of the G-buffer creation pass: attachments published under
    // their names, cleared, and the description declared to the pipeline.
    void makeGBuffer()
    {
        mCreate = std::make_unique<ox::oxOpenGLPassCreateGBuffer>("GBuffer");
        mCreate->setFormat(ox::test::gbufferFormat());
        // mCompile receives the variables this pass declares. A fill pass resolved against the
        // same object afterwards finds the description there; resolved earlier, it would find
        // nothing.
        mCreate->inOutVariableResolution(&mCompile);
        mCreate->setCurrentContext(&mContext);
        mCreate->begin(false);
        mCreate->run();
        mGBuffer = mCreate->getFBO();
    }

    // Level 0 of a texture as floats, rows bottom to top.
    static std::vector<float> readFloats(const ox::TextureReference& texture)
    {
        // Holds 16 * 16 * 4 = 1024 floats. glGetTexImage writes the whole level without knowing
        // the size of the buffer, so the texture must be kSize on both sides.
        std::vector<float> texels(std::size_t(kSize * kSize * 4));
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }

    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxScene> mScene;
    std::unique_ptr<ox::oxOpenGLPassCreateGBuffer> mCreate;
    // Borrowed from mCreate and null until makeGBuffer has run.
    ox::FrameBufferObject* mGBuffer = nullptr;
    ox::oxGenericPassPipelineCompileContext mCompile;
    std::unique_ptr<ox::test::oxTestShippedPrograms> mPrograms;
};

} // namespace

TEST_F(GLDeferredTestPasses, FillPassWritesTheMaterialAndTheSceneDepthIntoTheNamedAttachments)
{
    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
    // The components differ from one another so that swapped channels or swapped attachments show
    // up in the readback.
    material->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    material->setSpecular(Wm4::ColorRGB(0.2f, 0.4f, 0.6f));
    material->setSpecularLevel(0.5f);
    material->setShininess(30.0f);
    material->setEmissive(Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
    material->setAlpha(1.0f);
    addWall(5.0f, material.get());
    makeGBuffer();
    ox::test::oxTestGBufferFillPass fill;
    fill.inOutVariableResolution(&mCompile);
    fill.setCurrentContext(&mContext);
    fill.run();
    EXPECT_EQ(fill.getDrawnGeometries(), 1);

    // Index of the first float of texel (8, 8): (8 * 16 + 8) * 4 = 544. The wall is wider than the
    // view, so this texel is covered. The depth buffer has one value per texel and uses 544 / 4 =
    // 136.
    const std::size_t centre = std::size_t((kSize / 2 * kSize + kSize / 2) * 4);
    const std::vector<float> normal = readFloats(mGBuffer->getBoundTexture(0));
    EXPECT_NEAR(normal[centre + 0], 0.0f, 1e-3f);
    EXPECT_NEAR(normal[centre + 1], 0.0f, 1e-3f);
    EXPECT_NEAR(normal[centre + 2], -1.0f, 1e-3f) << "normals face the viewer, against the view direction";
    // Shininess travels unscaled in the fourth channel of the normal target, so a target clamped
    // to 0..1 could not hold the 30.
    EXPECT_NEAR(normal[centre + 3], 30.0f, 1e-2f);
    const std::vector<float> specular = readFloats(mGBuffer->getBoundTexture(1));
    // The specular colour arrives multiplied by the specular level: 0.2 * 0.5 = 0.1, 0.4 * 0.5 =
    // 0.2 and 0.6 * 0.5 = 0.3.
    EXPECT_NEAR(specular[centre + 0], 0.1f, 1e-3f);
    EXPECT_NEAR(specular[centre + 1], 0.2f, 1e-3f);
    EXPECT_NEAR(specular[centre + 2], 0.3f, 1e-3f);
    EXPECT_NEAR(specular[centre + 3], 0.0f, 1e-3f);
    const std::vector<float> colour = readFloats(mGBuffer->getBoundTexture(2));
    EXPECT_NEAR(colour[centre + 0], 0.5f, 1e-3f);
    EXPECT_NEAR(colour[centre + 1], 0.25f, 1e-3f);
    EXPECT_NEAR(colour[centre + 2], 1.0f, 1e-3f);
    // Emission is reduced to one number beside the diffuse colour. The three components add up to
    // 0.3 + 0.3 + 0.3 = 0.9, and 0.33 * 0.9 = 0.297.
    EXPECT_NEAR(colour[centre + 3], 0.33f * 0.9f, 1e-3f);

    // Depth of view distance 5 with near 1 and far 100, in window units.
    std::vector<uint32_t> depth(std::size_t(kSize * kSize));
    glBindTexture(GL_TEXTURE_2D, mGBuffer->getBoundDepthTexture().getTextureId());
    // Each packed value has depth in the upper 24 bits and stencil in the lower 8. The check below
    // shifts the stencil out and divides by 2^24 - 1 = 16777215 to get back to 0..1.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // This is ((far + near) * d - 2 * far * near) / ((far - near) * d) with d = 5: (505 - 200) /
    // 495 = 0.6162. Mapped from -1..1 to 0..1 it gives a window depth of about 0.8081.
    const double ndc = (101.0 * 5.0 - 200.0) / (99.0 * 5.0);
    EXPECT_NEAR((depth[centre / 4] >> 8) / 16777215.0, 0.5 * ndc + 0.5, 1e-5);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLDeferredTestPasses, FillPassWithoutGBufferOrSceneDrawsNothing)
{
    ox::test::oxTestGBufferFillPass fill;
    fill.setCurrentContext(&mContext);
    // This run comes before any variable resolution, so the pass has no description to draw into.
    // The second run has one and lacks only the scene, which tests the two conditions separately.
    fill.run();
    EXPECT_EQ(fill.getDrawnGeometries(), 0) << "no G-buffer description";
    makeGBuffer();
    fill.inOutVariableResolution(&mCompile);
    fill.run();
    EXPECT_EQ(fill.getDrawnGeometries(), 0) << "no scene";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLDeferredTestPasses, ConversionPublishesTheEightBitCopyUnderTheSameNameAndLogsAMissOnce)
{
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    ox::TextureReference source = pool.requestTexture(ox::test::accumulationDescription(kSize, kSize));
    // Publishes the float image under the output name, which is how the conversion pass comes to
    // find it without being handed the texture.
    pool.lockTextureWithName(source, ox::kOutTextureName);
    std::vector<float> texels;
    // Red steps through i / 255, so texel i should come back as byte i. Green 0.5 falls between
    // two bytes at 127.5, hence the tolerance of 1 below, and blue 2.0 lies above the byte range
    // to show clamping.
    for (int i = 0; i < kSize * kSize; ++i)
        texels.insert(texels.end(), {float(i) / 255.0f, 0.5f, 2.0f, 1.0f});
    glBindTexture(GL_TEXTURE_2D, source.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    ox::test::oxTestLogCapture log(ox::InitType::SystemFull);
    ox::test::oxTestOutTextureConversionPass convert;
    convert.setCurrentContext(&mContext);
    convert.run();
    ox::TextureReference result =
        pool.tryRequestNamedTexture(ox::kOutTextureName, ox::outTextureDescriptor(kSize, kSize));
    ASSERT_TRUE(result.isValid());
    // A lookup has to match both name and description. The float description no longer finds
    // anything, so the 8-bit copy has taken over the name instead of sharing it.
    EXPECT_FALSE(
        pool.tryRequestNamedTexture(ox::kOutTextureName, ox::test::accumulationDescription(kSize, kSize)).isValid());
    std::vector<uint8_t> bytes(std::size_t(kSize * kSize * 4));
    glBindTexture(GL_TEXTURE_2D, result.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < kSize * kSize; ++i) {
        EXPECT_NEAR(bytes[std::size_t(i * 4)], i, 1) << "texel " << i;
        EXPECT_NEAR(bytes[std::size_t(i * 4 + 1)], 128, 1) << "texel " << i;
        EXPECT_EQ(bytes[std::size_t(i * 4 + 2)], 255) << "over-bright values saturate";
    }
    EXPECT_EQ(convert.getMissedFrames(), 0);

    // The first run took the name away from the float image, so these two runs find nothing to
    // convert. Both count as missed frames, but the message is logged for the first of them only.
    convert.run();
    convert.run();
    EXPECT_EQ(convert.getMissedFrames(), 2);
    EXPECT_EQ(log.count("to convert"), 1);
    EXPECT_TRUE(
        pool.tryRequestNamedTexture(ox::kOutTextureName, ox::outTextureDescriptor(kSize, kSize)).isValid())
        << "a frame without a float image leaves the last one";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
