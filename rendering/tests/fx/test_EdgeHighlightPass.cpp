/*
 * Draws small scenes through the edge highlight pass, reads the frame back and judges it on the
 * CPU. Where the outline can be predicted, a coverage mask gives the expected colour of each
 * pixel; for a crease, edge pixels are only counted. The last test reads the shader's name and
 * uniforms instead, and ends by running the pass by hand. Scene, context and renderer come from
 * the base fixture, and each test adds its geometry before building the pipeline.
 */
#include "rendering/fx/EdgeHighlightPass.h"
#include "rendering/shading/oxShader.h"
#include "rendering/testsupport/oxTestEffectScene.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Largest accepted difference per 8-bit colour channel.
constexpr int kTolerance = 2;

class GLEdgeHighlightPass : public ox::test::oxTestEffectScene {
protected:
    // The returned pointer stays in use after buildPipeline() has taken the pass, so tests can
    // change its settings between frames. Red matters: interiorEdgePixels() recognises an edge by
    // its low green value.
    ox::FX::EdgeHighlightPass* addEdgePass()
    {
        auto* pass = new ox::FX::EdgeHighlightPass("EdgeHighlight");
        pass->setEdgeColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
        buildPipeline({pass});
        return pass;
    }

    // Pixels that differ from the expectation, as text: edge colour on the
    // silhouette, elsewhere the image without the pass (mode 0) or flat grey.
    std::string compareSilhouette(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& plain,
                                  const std::vector<bool>& covered, bool flat) const
    {
        std::ostringstream out;
        int shown = 0;
        // Positions outside the image count as uncovered, so a covered pixel on the image border
        // is expected to be an edge. The range check also has to come before the index is formed.
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= mWidth || y >= mHeight ? false : bool(covered[std::size_t(y * mWidth + x)]);
        };
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                // The expected outline lies inside the shape and is one pixel wide: a covered
                // pixel with at least one uncovered neighbour left, right, above or below.
                // Diagonal neighbours do not count.
                const bool edge = at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1));
                std::array<int, 4> want = edge   ? std::array<int, 4>{255, 0, 0, 255}
                                          : flat ? std::array<int, 4>{217, 212, 212, 255}
                                                 : pixel(plain, x, y);
                const std::array<int, 4> got = pixel(frame, x, y);
                // Alpha is not compared. The counter rises only on a mismatch and limits the text
                // to ten entries, so an empty result still means that every pixel matched.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[std::size_t(c)] - want[std::size_t(c)]) > kTolerance && shown++ < 10)
                        out << x << "," << y << (edge ? " (edge)" : "") << " channel " << c << ": got "
                            << got[std::size_t(c)] << ", expected " << want[std::size_t(c)] << "\n";
            }
        return out.str();
    }

    int interiorEdgePixels(const std::vector<uint8_t>& frame, const std::vector<bool>& covered) const
    {
        int count = 0;
        // Leaves out a border of two pixels: at 32 by 24, rows 2 to 21 and columns 2 to 29 are
        // searched.
        for (int y = 2; y < mHeight - 2; ++y)
            for (int x = 2; x < mWidth - 2; ++x)
                if (covered[std::size_t(y * mWidth + x)] && pixel(frame, x, y)[1] < 100)
                    ++count;
        return count;
    }
};

} // namespace

TEST_F(GLEdgeHighlightPass, ABoxSilhouetteTakesTheEdgeColourInBothModes)
{
    // A square facing the eye in the middle of the view: no crease, only
    // its outline against the background.
    addWall(-1.0f, 1.0f, -1.0f, 1.0f, -6.0f, Wm4::ColorRGB(0.2f, 0.6f, 0.9f));
    ox::FX::EdgeHighlightPass* pass = addEdgePass();
    // The reference image comes from the same pipeline with the pass switched off, so the pass is
    // the only difference between the frames compared.
    pass->setEnabled(false);
    drawFrame();
    const std::vector<uint8_t> plain = readFrame();
    const std::vector<bool> covered = coverage();
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(covered.size(), std::size_t(mWidth * mHeight));
    int surface = 0;
    for (bool c : covered)
        surface += c;
    // Without a visible shape and plenty of background, the comparison would say little about the
    // outline.
    ASSERT_GT(surface, 16);
    ASSERT_LT(surface, mWidth * mHeight / 2);

    pass->setEnabled(true);
    struct ModeRow {
        const char* name;
        ox::FX::EdgeHighlightPass::EdgeHighlightMode mode;
        bool flat;
    };
    for (const ModeRow& row : {ModeRow{"over the image", ox::FX::EdgeHighlightPass::EH_BASIC, false},
                               ModeRow{"over flat grey", ox::FX::EdgeHighlightPass::EH_EDGE_AND_FLAT, true}}) {
        pass->setHighlightMode(row.mode);
        drawFrame();
        const std::vector<uint8_t> frame = readFrame();
        ASSERT_FALSE(frame.empty()) << row.name;
        EXPECT_EQ(compareSilhouette(frame, plain, covered, row.flat), "") << "mode " << row.name;
        EXPECT_EQ(pass->getFallback().getPassThroughFrames(), 0) << row.name;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLEdgeHighlightPass, FacesMeetingAtFortyFiveDegreesMakeAnEdgeAtTwentyNot)
{
    setSize(32, 24);
    struct CreaseRow {
        const char* name;
        float angle;
        bool edge;
    };
    for (const CreaseRow& row : {CreaseRow{"45 degrees", 45.0f, true}, CreaseRow{"20 degrees", 20.0f, false}}) {
        // A fresh scene for each row keeps the previous crease out of the picture. The context
        // must be given the new scene before the pipeline is built and drawn.
        mScene = new ox::oxScene();
        mContext.mScene = mScene.get();
        // Wider than the view: the only edge is the crease.
        addCrease(row.angle, -8.0f, Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
        ox::FX::EdgeHighlightPass* pass = addEdgePass();
        // Flat grey has a green value of 212 and the edge colour 0, so the limit of 100 separates
        // them whatever the surface colour is.
        pass->setHighlightMode(ox::FX::EdgeHighlightPass::EH_EDGE_AND_FLAT);
        drawFrame();
        const std::vector<bool> covered = coverage();
        ASSERT_EQ(covered.size(), std::size_t(mWidth * mHeight)) << row.name;
        for (bool c : covered)
            ASSERT_TRUE(c) << row.name << ": the crease must fill the view";
        const int edges = interiorEdgePixels(readFrame(), covered);
        // With 24 rows, at least 20 edge pixels are required, one for each row searched.
        if (row.edge)
            EXPECT_GE(edges, mHeight - 4) << row.name;
        else
            EXPECT_EQ(edges, 0) << row.name;
    }
}

TEST_F(GLEdgeHighlightPass, ParametersAndVariantKeys)
{
    addWall(-1.0f, 1.0f, -1.0f, 1.0f, -6.0f, Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
    ox::FX::EdgeHighlightPass* pass = addEdgePass();
    drawFrame();
    const ox::oxShader* basic = pass->getShader();
    ASSERT_TRUE(ox::test::isUsableProgram(basic));
    // rfind() with position 0 tests for a prefix, so the name may continue after the mode.
    EXPECT_EQ(basic->getShaderName().rfind("edgeHighlightEH_BASIC", 0), 0u) << basic->getShaderName();
    auto uniform = [](const ox::oxShader* shader, const char* name, int count) {
        // Four floats hold anything up to a vec4; the caller's count selects how many are
        // returned.
        float values[4] = {0, 0, 0, 0};
        glGetUniformfv(shader->getProgId(), ox::test::uniformAt(shader, name), values);
        return std::vector<float>(values, values + count);
    };
    // 40 degrees of field of view at near 1 over 24 pixels.
    const float pixelAtNear = 2.0f * std::tan(20.0f * 3.14159265f / 180.0f) / 24.0f;
    // About 0.728 / 24 = 0.0303, the view height at distance 1 shared among the rows.
    EXPECT_NEAR(uniform(basic, "pixelViewSizeAtNear", 1)[0], pixelAtNear, 1e-5);
    EXPECT_EQ(uniform(basic, "nearFar", 2), (std::vector<float>{1.0f, 100.0f}));

    // A colour change keeps the variant; a mode change selects another key.
    const std::size_t programs = mRenderer->getShaderManager()->getShaderMap().size();
    pass->setEdgeColor(Wm4::ColorRGB(0.0f, 0.0f, 1.0f));
    drawFrame();
    EXPECT_EQ(pass->getShader(), basic);
    EXPECT_EQ(mRenderer->getShaderManager()->getShaderMap().size(), programs);
    // Uniform values stay in the program object, so they can still be read after the frame is
    // drawn.
    EXPECT_EQ(uniform(basic, "edgeColor", 3), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    pass->setHighlightMode(ox::FX::EdgeHighlightPass::EH_EDGE_AND_FLAT);
    drawFrame();
    ASSERT_NE(pass->getShader(), nullptr);
    EXPECT_NE(pass->getShader(), basic);
    EXPECT_EQ(pass->getShader()->getShaderName().rfind("edgeHighlightEH_EDGE_AND_FLAT", 0), 0u);

    // Without a camera (and so without a lit frame) the near and far
    // distances are (1, 2): the pass alone, over a float image of its own.
    mContext.setCamera(nullptr);
    ox::TextureManager& pool = *mRenderer->getTextureManager();
    // Clears what the earlier frames left in the pool before a new image is locked under the
    // output name.
    pool.releaseAllDynamicTextures();
    pool.lockTextureWithName(pool.requestTexture(ox::FX::detail::floatImageDescription(mWidth, mHeight)),
                             ox::kOutTextureName);
    // No pipeline drives the pass here, so the test sets the context, then calls begin() and run()
    // itself.
    pass->setCurrentContext(&mContext);
    pass->begin(false);
    pass->run();
    ASSERT_TRUE(ox::test::isUsableProgram(pass->getShader()));
    EXPECT_EQ(uniform(pass->getShader(), "nearFar", 2), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(pass->getFallback().getPassThroughFrames(), 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
