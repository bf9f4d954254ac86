#include "rendering/fx/SmoothAAPass.h"
#include "rendering/passes/oxOpenGLPass.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int32_t kSize = 16;

// Publishes an 8-bit image of its own as the frame ("OUT_TEXTURE"), in the
// description the anti-aliasing reads, or in another one.
class ImagePass : public ox::oxOpenGLPass {
public:
    ImagePass() : ox::oxOpenGLPass("Image") {}
    void run() override
    {
        ox::TextureManager& pool = *getCurrentContext()->mTextureMgr;
        ox::TextureDescriptor description = ox::outTextureDescriptor(kSize, kSize);
        if (mWrongDescription)
            description.minFilter = description.magFilter = GL_NEAREST;
        ox::TextureReference texture = pool.requestTexture(description);
        pool.lockTextureWithName(texture, ox::kOutTextureName);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        mPublished = texture.getTextureId();
        getCurrentContext()->mClearColourPicture = mClearColourPicture ? mPublished + mStaleBy : 0;
        getCurrentContext()->mSurfaceRectangleKnown = mSurfaces.has_value();
        getCurrentContext()->mSurfaceRectangle = mSurfaces.value_or(ox::oxSurfaceRectangle());
        getCurrentContext()->mClearColourOutsideSurfaces = mSurfaces ? mPublished : 0;
    }
    std::vector<uint8_t> mPixels;
    bool mWrongDescription = false;
    // Announces its image as the clear colour alone, as the layer blend does
    // for a frame without surfaces; off by mStaleBy when that is not 0.
    bool mClearColourPicture = false;
    uint32_t mStaleBy = 0;
    uint32_t mPublished = 0;
    // Announces its image as the clear colour outside these surfaces, as
    // the layer blend does for a frame with surfaces.
    std::optional<ox::oxSurfaceRectangle> mSurfaces;
};

// The parameters go to whatever program is current: the shipped one uses
// neither divisor, so GL drops them from it.
class ProbedSmoothAAPass : public ox::FX::SmoothAAPass {
public:
    ProbedSmoothAAPass() : ox::FX::SmoothAAPass("SmoothAA") {}
    using ox::FX::SmoothAAPass::uploadParameters;
};

class GLSmoothAAPass : public ox::test::oxTestGLRequestFixture {
protected:
    void SetUp() override
    {
        oxTestGLRequestFixture::SetUp();
        mPrograms = std::make_unique<ox::test::oxTestShippedPrograms>(*mRenderer->getShaderManager());
        mContext.setViewport({kSize, kSize}, true, {0, 0});
        mContext.setContextSize({kSize, kSize});
        mImage = new ImagePass();
        mAA = new ProbedSmoothAAPass();
        ox::oxGenericPassPipeline::Configuration configuration("aa");
        configuration.pushPass(mImage);
        configuration.pushPass(mAA);
        mPipeline.addConfiguration(configuration, false);
        ASSERT_TRUE(mPipeline.activateConfiguration("aa", true));
    }
    void TearDown() override
    {
        mPipeline.clearPasses();
        mPrograms.reset();
        oxTestGLRequestFixture::TearDown();
    }

    std::vector<uint8_t> filter(const std::function<std::array<uint8_t, 4>(int, int)>& image)
    {
        mImage->mPixels.clear();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                for (uint8_t channel : image(x, y))
                    mImage->mPixels.push_back(channel);
        mRenderer->getTextureManager()->releaseAllDynamicTextures();
        mPipeline.draw(&mContext, false);
        ox::TextureReference frame = mRenderer->getTextureManager()->tryRequestNamedTexture(
            ox::kOutTextureName,
            mImage->mWrongDescription ? ox::TextureDescriptor() : ox::outTextureDescriptor(kSize, kSize));
        std::vector<uint8_t> bytes;
        mFrameId = frame.isValid() ? frame.getTextureId() : 0;
        if (!frame.isValid())
            return bytes;
        bytes.resize(std::size_t(kSize * kSize * 4));
        glBindTexture(GL_TEXTURE_2D, frame.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    std::unique_ptr<ox::test::oxTestShippedPrograms> mPrograms;
    ox::oxGenericPassPipeline mPipeline;
    ImagePass* mImage = nullptr;
    ProbedSmoothAAPass* mAA = nullptr;
    uint32_t mFrameId = 0; // the texture the last frame published
};

} // namespace

TEST_F(GLSmoothAAPass, FlatRegionsPassUnchangedAndTransparentPixelsAreNotDivided)
{
    struct FlatRow {
        const char* name;
        std::array<uint8_t, 4> in;
        std::array<uint8_t, 4> out;
    };
    const FlatRow rows[] = {
        {"opaque", {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"half transparent", {200, 100, 40, 128}, {200, 100, 40, 128}},
        // Premultiplied to 0 and never divided by its alpha of 0.
        {"transparent", {200, 100, 50, 0}, {0, 0, 0, 0}},
    };
    for (const FlatRow& row : rows) {
        const std::vector<uint8_t> out = filter([&](int, int) { return row.in; });
        ASSERT_EQ(out.size(), std::size_t(kSize * kSize * 4)) << row.name;
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], row.out[i % 4], 1) << "case " << row.name << " byte " << i;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLSmoothAAPass, AHardEdgeGainsIntermediateValuesOnlyAlongIt)
{
    // White below a line of slope 1/3, black above: stair-steps three
    // pixels long.
    auto white = [](int x, int y) { return 3 * y < x + 1; };
    const std::vector<uint8_t> out = filter([&](int x, int y) {
        return white(x, y) ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{0, 0, 0, 255};
    });
    ASSERT_EQ(out.size(), std::size_t(kSize * kSize * 4));
    int intermediate = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int value = out[std::size_t((y * kSize + x) * 4)];
            // The texture is clamped at its borders.
            auto in = [&](int u, int v) { return white(std::clamp(u, 0, kSize - 1), std::clamp(v, 0, kSize - 1)); };
            const bool nearEdge = in(x, y) != in(x, y + 1) || in(x, y) != in(x, y - 1) || in(x, y) != in(x + 1, y) ||
                                  in(x, y) != in(x - 1, y);
            if (!nearEdge) {
                EXPECT_EQ(value, white(x, y) ? 255 : 0) << "away from the edge at " << x << "," << y;
            } else if (value > 8 && value < 247) {
                ++intermediate;
            }
            EXPECT_EQ(out[std::size_t((y * kSize + x) * 4 + 3)], 255) << x << "," << y;
        }
    EXPECT_GE(intermediate, kSize / 2);
}

TEST_F(GLSmoothAAPass, TheFlatStepLeavesThePictureOfTheFilterAlone)
{
    // Edges in every direction, up to the image's borders where the reads
    // are clamped, and flat patches between them.
    const auto image = [](int x, int y) -> std::array<uint8_t, 4> {
        if (y == 0 || x == kSize - 1)
            return {250, 240, 20, 255};
        if (x + 2 * y < 12)
            return {255, 255, 255, 255};
        if ((x / 3 + y / 5) % 2)
            return {10, 40, 200, 255};
        return {x * 2 > y + 9 ? uint8_t(90) : uint8_t(20), 120, 60, 255};
    };
    const std::vector<uint8_t> twoSteps = filter(image);
    ASSERT_EQ(twoSteps.size(), std::size_t(kSize * kSize * 4));

    // The first step rebuilt as the whole filter writes every texel and
    // leaves nothing to the second: the picture of the filter in one draw.
    ox::oxShaderMgr& shaders = *mRenderer->getShaderManager();
    ox::oxShader* filterVariant = shaders.get("SmoothAAOutTexturergba");
    ox::oxShader* flatStep = shaders.get("SmoothAAOutTexturergbaFlatStep");
    ASSERT_NE(filterVariant, nullptr);
    ASSERT_NE(flatStep, nullptr);
    ASSERT_NE(shaders.update(flatStep, flatStep->getShaderName(), filterVariant->getAdditionalInfo(),
                             shaders.get("SmoothAA"), 0),
              nullptr);
    const std::vector<uint8_t> oneStep = filter(image);
    ASSERT_EQ(oneStep.size(), twoSteps.size());
    int differing = 0;
    for (std::size_t i = 0; i < oneStep.size(); ++i)
        if (oneStep[i] != twoSteps[i] && ++differing <= 5)
            ADD_FAILURE() << "texel " << i / 4 % kSize << "," << i / 4 / kSize << " channel " << i % 4 << ": "
                          << int(twoSteps[i]) << " in two steps, " << int(oneStep[i]) << " in one";
    EXPECT_EQ(differing, 0);
    // The image has edges: the filter changed some texels.
    int changed = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            changed += oneStep[std::size_t((y * kSize + x) * 4)] != image(x, y)[0];
    EXPECT_GT(changed, 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLSmoothAAPass, DivisorsAreSentAsReciprocals)
{
    const std::unique_ptr<ox::oxShader> probe = ox::test::makeProgram(
        "aaProbe", "attribute vec3 vertexPosition;\nvoid main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
        "uniform float rt_w, rt_h, FXAA_REDUCE_MUL, FXAA_SUBPIX_SHIFT;\n"
        "void main() { gl_FragColor = vec4(rt_w, rt_h, FXAA_REDUCE_MUL, FXAA_SUBPIX_SHIFT); }\n");
    ASSERT_NE(probe, nullptr);
    ox::oxShaderMgr& shaders = *mRenderer->getShaderManager();
    auto sent = [&](const char* name) {
        float value = -1.0f;
        glGetUniformfv(probe->getProgId(), probe->getUniformLocation(name), &value);
        return value;
    };
    struct DivisorRow {
        int32_t reduce;
        int32_t subPixel;
        float reduceSent;
        float subPixelSent;
    };
    mAA->setCurrentContext(&mContext);
    for (const DivisorRow& row : {DivisorRow{8, 0, 0.125f, 0.0f}, DivisorRow{0, 4, 0.0f, 0.25f}}) {
        mAA->setDirectionReduce(row.reduce);
        mAA->setSubPixelOffset(row.subPixel);
        shaders.use(probe.get());
        shaders.activateCurrent();
        unsigned int unit = 0;
        mAA->uploadParameters(unit);
        EXPECT_EQ(sent("FXAA_REDUCE_MUL"), row.reduceSent) << "reduce " << row.reduce;
        EXPECT_EQ(sent("FXAA_SUBPIX_SHIFT"), row.subPixelSent) << "sub-pixel " << row.subPixel;
        EXPECT_EQ(sent("rt_w"), float(kSize));
        EXPECT_EQ(unit, 0u);
    }
    shaders.desactivateCurrent();
    shaders.use(static_cast<ox::oxShader*>(nullptr));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLSmoothAAPass, AnImageOfAnotherDescriptionPassesThroughLoggedOnce)
{
    ox::test::oxTestLogCapture log;
    mImage->mWrongDescription = true;
    for (int frame = 0; frame < 3; ++frame)
        filter([](int x, int) { return std::array<uint8_t, 4>{uint8_t(x * 16), 0, 0, 255}; });
    // The image in force is still the one the previous pass published.
    ox::TextureDescriptor wrong = ox::outTextureDescriptor(kSize, kSize);
    wrong.minFilter = wrong.magFilter = GL_NEAREST;
    EXPECT_TRUE(mRenderer->getTextureManager()->tryRequestNamedTexture(ox::kOutTextureName, wrong).isValid());
    EXPECT_FALSE(mRenderer->getTextureManager()
                     ->tryRequestNamedTexture(ox::kOutTextureName, ox::outTextureDescriptor(kSize, kSize))
                     .isValid());
    EXPECT_EQ(mAA->getFallback().getPassThroughFrames(), 3);
    EXPECT_EQ(log.count("passes through unchanged"), 1);
}

// A picture of the clear colour alone is given back unchanged by the filter,
// which then needs neither its target nor its programs; anything else, and a
// colour whose alpha of 0 the filter would clear, is filtered.
TEST_F(GLSmoothAAPass, APictureOfTheClearColourAloneStaysAsItIsUnlessItsAlphaIsZero)
{
    struct KeptRow {
        const char* name;
        bool announced;
        uint32_t staleBy;
        std::array<uint8_t, 4> colour;
        bool kept;
        std::array<uint8_t, 4> out;
    };
    const KeptRow rows[] = {
        {"announced, opaque", true, 0, {190, 190, 190, 255}, true, {190, 190, 190, 255}},
        {"announced, half transparent", true, 0, {200, 100, 40, 128}, true, {200, 100, 40, 128}},
        {"not announced", false, 0, {190, 190, 190, 255}, false, {190, 190, 190, 255}},
        {"announced for another texture", true, 1000, {190, 190, 190, 255}, false, {190, 190, 190, 255}},
        {"announced, transparent", true, 0, {200, 100, 50, 0}, false, {0, 0, 0, 0}},
    };
    ox::oxShaderMgr& shaders = *mRenderer->getShaderManager();
    for (const KeptRow& row : rows) {
        mImage->mClearColourPicture = row.announced;
        mImage->mStaleBy = row.staleBy;
        mContext.mClearColor = Wm4::ColorRGBA(row.colour[0] / 255.0f, row.colour[1] / 255.0f, row.colour[2] / 255.0f,
                                              row.colour[3] / 255.0f);
        const std::vector<uint8_t> out = filter([&](int, int) { return row.colour; });
        ASSERT_EQ(out.size(), std::size_t(kSize * kSize * 4)) << row.name;
        EXPECT_EQ(mFrameId == mImage->mPublished, row.kept) << "case " << row.name;
        if (row.kept)
            EXPECT_EQ(shaders.get("SmoothAAOutTexturergba"), nullptr) << "no program built for " << row.name;
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], row.out[i % 4], 1) << "case " << row.name << " byte " << i;
    }
    EXPECT_NE(shaders.get("SmoothAAOutTexturergba"), nullptr);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Announced as the clear colour outside its surfaces, a picture is filtered
// only around them, and gives the very bytes of the whole filter: edges run
// along the rectangle's four sides, into its corners and up to the image's
// borders, on an opaque and on a half-transparent clear colour.
TEST_F(GLSmoothAAPass, APictureOfTheClearColourAroundItsSurfacesIsFilteredAroundThemAlone)
{
    struct AreaRow {
        const char* name;
        ox::oxSurfaceRectangle surfaces;
        std::array<uint8_t, 4> clear;
    };
    const AreaRow rows[] = {
        {"inside, opaque", {4, 3, 7, 9}, {190, 190, 190, 255}},
        {"inside, half transparent", {4, 3, 7, 9}, {60, 120, 200, 128}},
        {"at the borders", {0, 0, kSize, 5}, {190, 190, 190, 255}},
        {"one texel", {8, 8, 1, 1}, {10, 20, 30, 255}},
    };
    for (const AreaRow& row : rows) {
        const ox::oxSurfaceRectangle& r = row.surfaces;
        // Stripes of black and of the clear colour between two white
        // staircases, whose steps meet the sides: there the whole filter
        // changes texels just outside the surfaces.
        const auto image = [&](int x, int y) -> std::array<uint8_t, 4> {
            if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height)
                return row.clear;
            const int u = x - r.x, v = y - r.y;
            if (3 * v < u + 1 || 3 * (r.height - 1 - v) < r.width - u)
                return std::array<uint8_t, 4>{255, 255, 255, 255};
            return (u + 2 * v) % 5 < 2 ? row.clear : std::array<uint8_t, 4>{0, 0, 0, 255};
        };
        mContext.mClearColor = Wm4::ColorRGBA(row.clear[0] / 255.0f, row.clear[1] / 255.0f, row.clear[2] / 255.0f,
                                              row.clear[3] / 255.0f);
        mImage->mSurfaces.reset();
        const std::vector<uint8_t> whole = filter(image);
        mImage->mSurfaces = r;
        const std::vector<uint8_t> around = filter(image);
        ASSERT_EQ(whole.size(), std::size_t(kSize * kSize * 4)) << row.name;
        ASSERT_EQ(around.size(), whole.size()) << row.name;
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(around[i], whole[i]) << "case " << row.name << " at " << (i / 4) % kSize << ","
                                           << (i / 4) / kSize << " channel " << i % 4;
    }
    mImage->mSurfaces.reset();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
