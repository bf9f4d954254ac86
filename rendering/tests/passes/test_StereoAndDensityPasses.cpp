/*
 * Draws real pass pipelines and checks what the stereo pass and the triangle density pass make of
 * them. For stereo, the fixture nests a pipeline inside the stereo pass; recording passes in it
 * note the camera and draw buffer at each run, and the tests read those notes after one draw. The
 * first entry belongs to the eye drawn first, so the order of the entries is part of what is
 * checked. The density test draws two overlapping squares into a small framebuffer and compares
 * exact pixel values.
 */
#include "rendering/passes/oxOpenGLDefaultPassStereo.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxTriangleDensityPass.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Vec3 = Wm4::Vector3<float>;

// Records, each time it runs, the camera it was given and the draw buffer
// in force: one eye each.
class RecordingPass : public ox::oxOpenGLPass {
public:
    RecordingPass() : ox::oxOpenGLPass("Recording") {}
    void run() override
    {
        const ox::oxCamera* camera = getCurrentContext()->getCamera();
        mCameras.push_back(camera);
        // Location and matrix are stored as values at run time, so they keep what this eye was
        // drawn with even if the camera object changes later; the pointer only tells which camera
        // it was. Without a camera, placeholders keep the lists the same length.
        mLocations.push_back(camera ? camera->GetLocation() : Vec3::ZERO);
        mViewProjections.push_back(camera ? camera->getViewProjection() : Wm4::Matrix4<float>());
        GLint buffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &buffer);
        mDrawBuffers.push_back(buffer);
    }
    std::vector<const ox::oxCamera*> mCameras;
    std::vector<Vec3> mLocations;
    std::vector<Wm4::Matrix4<float>> mViewProjections;
    std::vector<GLint> mDrawBuffers;
};

class GLStereoPass : public ox::test::oxTestGLRendererFixture {
protected:
    void SetUp() override
    {
        oxTestGLRendererFixture::SetUp();
        mCentre = new ox::oxCamera();
        mCentre->SetFrame(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f),
                          Vec3(1.0f, 0.0f, 0.0f));
        mCentre->SetFrustum(40.0f, 1.0f, 1.0f, 100.0f);
        mCentre->updateMatrices();
        mContext.setCamera(mCentre.get());

        auto* eyes = new ox::oxGenericPassPipeline();
        mEyes = new RecordingPass();
        mOther = new RecordingPass();
        ox::oxGenericPassPipeline::Configuration standard("standard");
        standard.pushPass(mEyes);
        ox::oxGenericPassPipeline::Configuration other("other");
        other.pushPass(mOther);
        // "other" goes in first and is made active, so a stereo pass that simply used the first or
        // the active configuration would fill mOther. A choice by the name "standard" fills mEyes.
        eyes->addConfiguration(other, false);
        eyes->addConfiguration(standard, false);
        ASSERT_TRUE(eyes->activateConfiguration("other", true));
        mStereo = new ox::oxOpenGLDefaultPassStereo("Stereo");
        mStereo->setSubPipeline(eyes, true);
        ox::oxGenericPassPipeline::Configuration top("top");
        top.pushPass(mStereo);
        mPipeline.addConfiguration(top, false);
        ASSERT_TRUE(mPipeline.activateConfiguration("top", true));
    }
    void TearDown() override
    {
        // mPipeline is a member and outlives TearDown, so its passes are cleared here, before the
        // base fixture takes down what it set up.
        mPipeline.clearPasses();
        oxTestGLRendererFixture::TearDown();
    }

    ox::oxPointer<ox::oxCamera> mCentre;
    ox::oxGenericPassPipeline mPipeline;
    ox::oxOpenGLDefaultPassStereo* mStereo = nullptr;
    RecordingPass* mEyes = nullptr;
    RecordingPass* mOther = nullptr;
};

} // namespace

TEST_F(GLStereoPass, EachEyeIsDrawnAndEverythingIsPutBack)
{
    // A mono context (as on Xvfb) refuses GL_BACK_RIGHT: only logged.
    GLint before = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &before);
    mPipeline.draw(&mContext, false);
    ox::test::takeGLErrors();

    ASSERT_EQ(mEyes->mCameras.size(), 2u);
    EXPECT_TRUE(mOther->mCameras.empty());
    // The right eye (against the right vector) first, into the left buffer.
    EXPECT_EQ(mEyes->mCameras[0], &mStereo->getStereoCamera().getRightCamera());
    EXPECT_EQ(mEyes->mCameras[1], &mStereo->getStereoCamera().getLeftCamera());
    // The centre camera stands at x = 1 with its right vector along +x, and the eyes stand 0.05 to
    // either side of it: 1 - 0.05 = 0.95 and 1 + 0.05 = 1.05.
    EXPECT_NEAR(mEyes->mLocations[0].X(), 0.95f, 1e-6);
    EXPECT_NEAR(mEyes->mLocations[1].X(), 1.05f, 1e-6);
    if (before == GL_BACK) {
        EXPECT_EQ(mEyes->mDrawBuffers[0], GL_BACK_LEFT);
    }

    GLint after = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &after);
    EXPECT_EQ(after, before) << "the passes that follow draw where they did before";
    EXPECT_EQ(mContext.getCamera(), mCentre.get());
    EXPECT_EQ(mStereo->getSubPipeline()->getActiveConfiguration(), "other");
}

TEST_F(GLStereoPass, NoDistanceBetweenTheEyesGivesTwoEqualViews)
{
    mStereo->getStereoCamera().setIntraocularDistance(0.0f);
    mPipeline.draw(&mContext, false);
    ox::test::takeGLErrors();
    ASSERT_EQ(mEyes->mViewProjections.size(), 2u);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(static_cast<const float*>(mEyes->mViewProjections[0])[i],
                        static_cast<const float*>(mEyes->mViewProjections[1])[i])
            << "entry " << i;
    // Two equal eyes could still both be wrong, so they are also held against the centre camera,
    // with a wider tolerance.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<const float*>(mEyes->mViewProjections[0])[i],
                    static_cast<const float*>(mCentre->getViewProjection())[i], 1e-5)
            << "entry " << i;
}

TEST_F(GLStereoPass, WithoutAStandardConfigurationBothEyesDrawTheFirstOne)
{
    auto* eyes = new ox::oxGenericPassPipeline();
    auto* only = new RecordingPass();
    ox::oxGenericPassPipeline::Configuration first("first");
    first.pushPass(only);
    eyes->addConfiguration(first, false);
    ASSERT_TRUE(eyes->activateConfiguration("first", true));
    // This replaces the sub-pipeline from SetUp, which is why mEyes and mOther are not read in
    // this test.
    mStereo->setSubPipeline(eyes, true);
    mPipeline.draw(&mContext, false);
    ox::test::takeGLErrors();
    EXPECT_EQ(only->mCameras.size(), 2u);
    EXPECT_EQ(eyes->getActiveConfiguration(), "first");
}

using GLTriangleDensityPass = ox::test::oxTestGLRequestFixture;

TEST_F(GLTriangleDensityPass, OverlappingTrianglesAddUp)
{
    ox::test::oxTestShippedPrograms programs(*mRenderer->getShaderManager());
    constexpr int32_t kSize = 16;
    mContext.setViewport({kSize, kSize}, true, {0, 0});
    mContext.setContextSize({kSize, kSize});
    ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera();
    // The frustum spans -1 to 1 at distance 1, hence -2 to 2 at depth 2, where each of the 16
    // pixels is 0.25 wide. The overlap from -0.5 to 0.5 takes columns 6 to 9.
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    camera->updateMatrices();
    mContext.setCamera(camera.get());

    // Two squares at depth 2, covering x from -2 to 0.5 and from -0.5 to 2:
    // the middle fifth of the view is covered twice.
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    std::vector<ox::oxRenderableSpatial*> visible;
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    for (const float centre : {-0.75f, 0.75f}) {
        ox::oxGenericTransformation<float> place;
        place.SetTranslate(Vec3(centre, 0.0f, -2.0f));
        ox::oxStandardMesh builder(layout, false, &place);
        ox::oxGeometry* square = builder.Rectangle(2, 2, 1.25f, 2.5f);
        root->attachChild(square);
        visible.push_back(square);
    }
    root->UpdateGS(true);

    ox::oxGenericPassPipeline pipeline;
    // The variable holds the address of the local vector, so the vector must stay alive until the
    // draw is done.
    pipeline.declareGlobalVariable("VisibleSet", "oxVisibleSet*", &visible, &pipeline.editGlobalCompileContext());
    ox::oxGenericPassPipeline::Configuration density("density");
    density.pushPass(new ox::oxTriangleDensityPass("Density"));
    pipeline.addConfiguration(density, false);
    ASSERT_TRUE(pipeline.activateConfiguration("density", true));
    ox::test::oxTestFramebuffer target(kSize, kSize);
    ASSERT_TRUE(target.isComplete());
    // The target starts out non-zero in every channel, so old contents that the pass added to
    // would upset the exact sums below.
    target.clear(9, 9, 9, 9);
    pipeline.draw(&mContext, false);
    const std::vector<uint8_t> pixels = target.readPixels();
    auto at = [&](int x) {
        // Reads the middle row, four bytes a pixel: at(1) starts at (8 * 16 + 1) * 4 = 516.
        const std::size_t i = std::size_t((kSize / 2 * kSize + x) * 4);
        return std::array<int, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    // One layer adds 64, 32, 16, 16 and two layers twice that. Column 1 lies in the left square
    // only, column 8 in both and column 14 in the right one only.
    const std::array<int, 4> once = {64, 32, 16, 16};
    const std::array<int, 4> twice = {128, 64, 32, 32};
    EXPECT_EQ(at(1), once);
    EXPECT_EQ(at(kSize / 2), twice);
    EXPECT_EQ(at(kSize - 2), once);
    // The passes go before the error check, so GL errors raised while they are released count too.
    pipeline.clearPasses();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
