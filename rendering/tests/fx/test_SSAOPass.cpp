/*
 * Renders a folded surface through the occlusion pass and judges it by the frames read back from
 * GL. Darkening is measured as a ratio between a frame with the pass disabled and one with it
 * enabled, so the scene's own shading cancels out. The other checks look at which programs the
 * pass picked, the uniform values GL holds for them and the count of frames passed through
 * untouched. The tests draw at least one frame before they ask the pass for its programs.
 */
#include "rendering/fx/SSAOPass.h"
#include "rendering/shading/oxShader.h"
#include "rendering/targets/FBODescriptor.h"
#include "rendering/testsupport/oxTestEffectScene.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace {

class GLSSAOPass : public ox::test::oxTestEffectScene {
protected:
    // The image with the occlusion over the image without it, per pixel
    // (red channel), after one frame of each.
    std::vector<float> darkening(ox::FX::SSAOPass& pass)
    {
        // The enabled frame comes second, so the pass is still on when this returns and a later
        // drawFrame() goes through it.
        pass.setEnabled(false);
        drawFrame();
        const std::vector<uint8_t> plain = readFrame();
        pass.setEnabled(true);
        drawFrame();
        const std::vector<uint8_t> shaded = readFrame();
        std::vector<float> ratio;
        if (plain.empty() || shaded.empty())
            return ratio;
        // Four bytes per pixel, red first: 200 plain and 150 shaded give 0.75. A black plain pixel
        // counts as 1, which avoids a division by zero and reads as not darkened.
        for (std::size_t i = 0; i < plain.size(); i += 4)
            ratio.push_back(plain[i] == 0 ? 1.0f : float(shaded[i]) / float(plain[i]));
        return ratio;
    }
};

// If GL rejects the query the value stays -1, which equals none of the values expected below.
float uniformOf(const ox::oxShader* shader, const char* name)
{
    float value = -1.0f;
    glGetUniformfv(shader->getProgId(), ox::test::uniformAt(shader, name), &value);
    return value;
}

} // namespace

TEST_F(GLSSAOPass, AConcaveCreaseComesOutDarkerThanAFlatPlane)
{
    setSize(32, 24);
    struct SurfaceRow {
        const char* name;
        float angle;
    };
    float darkestCrease = 1.0f;
    for (const SurfaceRow& row : {SurfaceRow{"flat plane", 0.0f}, SurfaceRow{"crease of 90 degrees", 90.0f}}) {
        // Each row gets a scene of its own, or the second surface would be added to the first. The
        // context is pointed at the new scene before anything is drawn.
        mScene = new ox::oxScene();
        mContext.mScene = mScene.get();
        addCrease(row.angle, -8.0f, Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
        auto* pass = new ox::test::TestLayoutSSAOPass();
        buildPipeline({pass});
        const std::vector<float> ratio = darkening(*pass);
        ASSERT_EQ(ratio.size(), std::size_t(mWidth * mHeight)) << row.name;
        // Frames passed through would give a ratio of 1 everywhere, and the flat row would succeed
        // without any occlusion having run.
        EXPECT_EQ(pass->getFallback().getPassThroughFrames(), 0) << row.name;
        float darkest = 1.0f;
        for (float r : ratio)
            darkest = std::min(darkest, r);
        if (row.angle == 0.0f) {
            EXPECT_GT(darkest, 0.98f) << row.name;
        } else {
            // Darkest along the crease, in the middle columns.
            for (int y = 4; y < mHeight - 4; ++y)
                EXPECT_LT(ratio[std::size_t(y * mWidth + mWidth / 2)], 0.9f) << row.name << " row " << y;
            darkestCrease = darkest;
        }
    }
    EXPECT_LT(darkestCrease, 0.8f);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLSSAOPass, DefaultsAreSentAndTheComposeModeRebuildsNothing)
{
    addCrease(90.0f, -8.0f, Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    auto* pass = new ox::test::TestLayoutSSAOPass();
    buildPipeline({pass});
    drawFrame();
    const ox::oxShader* occlusion = pass->getOcclusionShader();
    ASSERT_TRUE(ox::test::isUsableProgram(occlusion));
    EXPECT_NE(occlusion->getShaderName(), "SSAO") << "a variant for the inputs";
    const std::pair<const char*, float> defaults[] = {
        {"sample_rad", 5.0f}, {"intensity", 5.0f}, {"scale", 2.0f}, {"bias", 0.1f}, {"sceneUnit", 1.0f}};
    for (const auto& [name, value] : defaults)
        EXPECT_FLOAT_EQ(uniformOf(occlusion, name), value) << name;
    const ox::oxShader* incrustation = pass->getComposeShader();
    ASSERT_TRUE(ox::test::isUsableProgram(incrustation));
    EXPECT_EQ(incrustation->getShaderName().rfind("composeSSAOIncr", 0), 0u);
    EXPECT_FLOAT_EQ(uniformOf(incrustation, "Opacity"), 1.0f);
    const std::vector<uint8_t> engraved = readFrame();

    // Counted before the first switch of mode; the same count at the end means the other compose
    // program was already registered by now.
    const std::size_t programs = mRenderer->getShaderManager()->getShaderMap().size();
    pass->setIncrustationMode(false);
    drawFrame();
    const ox::oxShader* plain = pass->getComposeShader();
    ASSERT_TRUE(ox::test::isUsableProgram(plain));
    // This prefix also fits composeSSAOIncr, so the pointer comparison below is what tells the two
    // programs apart.
    EXPECT_EQ(plain->getShaderName().rfind("composeSSAO", 0), 0u);
    EXPECT_NE(plain, incrustation);
    const std::vector<uint8_t> shaded = readFrame();
    pass->setIncrustationMode(true);
    drawFrame();
    EXPECT_EQ(pass->getComposeShader(), incrustation);
    EXPECT_EQ(pass->getOcclusionShader(), occlusion);
    EXPECT_EQ(mRenderer->getShaderManager()->getShaderMap().size(), programs);
    EXPECT_EQ(readFrame(), engraved);
    EXPECT_NE(shaded, engraved) << "the two compose programs differ";
}

TEST_F(GLSSAOPass, ThreeColourAttachmentsFallBackToTheBareBaseProgram)
{
    // The plain pass reads a G-buffer of exactly two attachments; the test
    // layout has three, so its inputs stay without textures.
    addCrease(90.0f, -8.0f, Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    auto* pass = new ox::FX::SSAOPass("SSAO");
    buildPipeline({pass});
    const std::vector<float> ratio = darkening(*pass);
    ASSERT_FALSE(ratio.empty());
    ASSERT_NE(pass->getOcclusionShader(), nullptr);
    EXPECT_EQ(pass->getOcclusionShader(), mRenderer->getShaderManager()->get("SSAO"));
    // The bare program occludes nothing.
    for (float r : ratio)
        ASSERT_NEAR(r, 1.0f, 0.01f);
}

TEST_F(GLSSAOPass, AMissingProgramPassesTheImageThroughLoggedOnce)
{
    addCrease(90.0f, -8.0f, Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    auto* pass = new ox::test::TestLayoutSSAOPass();
    pass->setSSAOShaderName("NoSuchOcclusion");
    buildPipeline({pass});
    ox::test::oxTestLogCapture log;
    const std::vector<float> ratio = darkening(*pass);
    // darkening() draws one frame with the pass off and one with it on; this adds a second enabled
    // one, hence two pass-through frames but a single log line.
    drawFrame();
    ASSERT_FALSE(ratio.empty());
    for (float r : ratio)
        ASSERT_EQ(r, 1.0f);
    EXPECT_EQ(pass->getFallback().getPassThroughFrames(), 2);
    EXPECT_EQ(log.count("no usable program \"NoSuchOcclusion\""), 1);
}
