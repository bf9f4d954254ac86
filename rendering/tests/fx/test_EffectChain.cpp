#include "rendering/fx/EdgeHighlightPass.h"
#include "rendering/fx/SSAOPass.h"
#include "rendering/fx/SmoothAAPass.h"
#include "rendering/testsupport/oxTestEffectScene.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace {

using GLEffectChain = ox::test::oxTestEffectScene;

struct ChainPasses {
    ox::test::TestLayoutSSAOPass* occlusion = new ox::test::TestLayoutSSAOPass();
    ox::FX::EdgeHighlightPass* edges = new ox::FX::EdgeHighlightPass("EdgeHighlight");
    ox::FX::SmoothAAPass* smoothing = new ox::FX::SmoothAAPass("SmoothAA");
};

} // namespace

TEST_F(GLEffectChain, EachEffectReadsThePreviousImageAndRepublishesIt)
{
    // Occlusion and edges on the float image, the 8-bit stand-in, then
    // anti-aliasing, in the kernel's order. The flat mode turns the whole
    // frame grey: only an image that went through every pass shows it.
    addWall(-1.0f, 1.0f, -1.0f, 1.0f, -6.0f, Wm4::ColorRGB(0.2f, 0.6f, 0.9f));
    ChainPasses passes;
    passes.edges->setHighlightMode(ox::FX::EdgeHighlightPass::EH_EDGE_AND_FLAT);
    passes.edges->setEdgeColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    buildPipeline({passes.occlusion, passes.edges}, {passes.smoothing});
    ox::test::oxTestLogCapture log;
    drawFrame();
    drawFrame();
    EXPECT_EQ(log.count("passes through"), 0);
    for (const auto& record : log.records())
        EXPECT_NE(record.type, ox::oxLogType::CRITICAL) << record.text;
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());
    for (const auto& corner : {std::pair{0, 0}, std::pair{mWidth - 1, mHeight - 1}, std::pair{0, mHeight - 1}})
        EXPECT_EQ(pixel(frame, corner.first, corner.second), (std::array<int, 4>{217, 212, 212, 255}))
            << corner.first << "," << corner.second;
    int red = 0;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            red += pixel(frame, x, y)[0] > 230 && pixel(frame, x, y)[1] < 60;
    EXPECT_GT(red, 8) << "the outline";
    EXPECT_EQ(passes.occlusion->getFallback().getPassThroughFrames(), 0);
    EXPECT_EQ(passes.edges->getFallback().getPassThroughFrames(), 0);
    EXPECT_EQ(passes.smoothing->getFallback().getPassThroughFrames(), 0);
}

TEST_F(GLEffectChain, AnEffectThatCannotDrawPassesTheImageThrough)
{
    addWall(-1.0f, 1.0f, -1.0f, 1.0f, -6.0f, Wm4::ColorRGB(0.2f, 0.6f, 0.9f));
    buildPipeline();
    drawFrame();
    const std::vector<uint8_t> plain = readFrame();
    ASSERT_FALSE(plain.empty());

    // No occlusion program; the edges after the 8-bit stand-in and the
    // anti-aliasing before it, each finding "OUT_TEXTURE" in the other
    // format. Each lets the image through and says so once.
    ChainPasses passes;
    passes.occlusion->setSSAOShaderName("NoSuchOcclusion");
    buildPipeline({passes.occlusion, passes.smoothing}, {passes.edges});
    ox::test::oxTestLogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        drawFrame();
    EXPECT_EQ(readFrame(), plain);
    EXPECT_EQ(passes.occlusion->getFallback().getPassThroughFrames(), 3);
    EXPECT_EQ(passes.edges->getFallback().getPassThroughFrames(), 3);
    EXPECT_EQ(passes.smoothing->getFallback().getPassThroughFrames(), 3);
    EXPECT_EQ(log.count("no usable program \"NoSuchOcclusion\""), 1);
    EXPECT_EQ(log.count("EdgeHighlight: \"OUT_TEXTURE\" is not"), 1);

    EXPECT_EQ(log.count("SmoothAA: \"OUT_TEXTURE\" is not"), 1);
}
