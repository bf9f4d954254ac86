/*
 * Drives thumbnail captures through the real renderer and checks the pictures handed back. A test
 * builds cubes, draws a frame, files a request with requestNode and then draws on until
 * getThumbnail reports a picture along with the id of its request. Where the picture alone is not
 * enough, snapshot passes placed around the capture pass, or direct texture reads, show what was
 * drawn on the GPU. The first test needs none of this and covers the camera defaults of a request.
 */
#include "kydDeferredFrameFixture.h"

#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/kydCaptureImage.h"
#include "kernel/renderer/kydDefaultLights.h"
#include "kernel/renderer/oxGLCapturePass.h"
#include "kernel/passes/kydLayerTextures.h"
#include "kernel/passes/oxGLBuildCaptureBatchesPass.h"

#include "rendering/passes/oxPassTextures.h"

#include "scenegraph/lights/oxDisplayTone.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"


namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Box = kydCaptureImage::Box;
// Lighting and tone change the final values, so the tests compare channels with each other instead
// of expecting these numbers.
const Wm4::ColorRGB kCaptureRed(0.9f, 0.1f, 0.1f);
const Wm4::ColorRGB kCaptureGreen(0.1f, 0.9f, 0.1f);

TEST(CaptureRequest, ABoxWithoutExtentOrNodesKeepsTheDefaults)
{
    KydCaptureController::Request request;
    // The centre lies away from the origin, so a camera that was moved to a box without extent
    // would show in the location checked below.
    Wm4::Box3<float> box(Vec3(1.0f, 2.0f, 3.0f), Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z, 0.0f, 0.0f, 0.0f);
    request.fitBox(box);
    EXPECT_EQ(box.Center, Vec3(1.0f, 2.0f, 3.0f)) << "no node: the box stays";
    request.frameCamera(box, Vec3::UNIT_Z);
    EXPECT_EQ(request.location, Vec3::ZERO);
    EXPECT_EQ(request.direction, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(request.up, Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(request.right, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(request.frustum.DMin, 1.0f);
    EXPECT_EQ(request.frustum.DMax, 2.0f);
    EXPECT_EQ(request.frustum.UBound, 1.0f);
    EXPECT_TRUE(request.perspective);
}

// The bounding box of the pixels whose alpha is not 0; x0 = -1 when none.
Box capturedBounds(const QImage& image)
{
    // The -1 start doubles as the result for a fully transparent picture, which callers test
    // through x0.
    Box box{-1, -1, -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                box.x0 = box.x0 < 0 ? x : std::min(box.x0, x);
                box.y0 = box.y0 < 0 ? y : std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

class GLCaptures : public GLDeferredFrameTest {
protected:
    // Frames until the renderer hands a picture over (at most 30).
    int takeCapture(QImage& picture, uint32_t& id)
    {
        // Returns the number of the frame that delivered, counted from 1, or -1 if none did;
        // callers check for more than 0 or for an exact count. The picture and id are meaningful
        // only after a positive result.
        for (int frames = 1; frames <= 30; ++frames) {
            drawFrame();
            bool ready = false;
            renderer().getThumbnail(picture, id, ready);
            if (ready)
                return frames;
        }
        return -1;
    }
    bool requestNode(ox::oxSpatial* node, int width, int height, uint32_t id, bool transparent,
                     const oxDMRenderer::Material& material = {})
    {
        // The scene is updated before the request, so a node placed or changed just before is
        // captured in its current state.
        renderer().getScene()->UpdateGS(true);
        return renderer().requestRendererThumbnail(node, width, height, material, renderer().getThumbnailScene(), id,
                                                   false, transparent);
    }
};

TEST_F(GLCaptures, TheCaptureSubPipelineCompilesWithItsOwnPasses)
{
    // The pass is looked up by type name in the main pipeline; the cast gives null both for a
    // missing pass and for one of another class.
    auto* capture = dynamic_cast<oxGLCapturePass*>(pass("kyd::oxGLCapturePass", kMainPipeName));
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(capture->getSubPipeline(), nullptr);
    const ox::oxGenericPassPipeline::Configuration* configuration =
        capture->getSubPipeline()->getConfiguration(kCapturePipeName);
    ASSERT_NE(configuration, nullptr);
    EXPECT_TRUE(configuration->compiled) << "the capture's globals reach every pass";
    // The order matters as well as the set: the G-buffer must exist before it is filled, the
    // batches must be built before they are drawn, and the lighting reads the filled buffer.
    const std::vector<std::string> expected = {"ox::oxOpenGLPassCreateGBuffer", "ox::oxLightVisibilityPass",
                                               "kyd::oxGLBuildCaptureBatchesPass", "kyd::oxGLFillGBufferPass",
                                               "kyd::BRDFPass"};
    // Fatal on a mismatch, because the loop and the last check index the passes by position.
    ASSERT_EQ(configuration->passes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(configuration->passes[i]->getTypeName(), expected[i]);
        EXPECT_EQ(configuration->passes[i]->getApplicationName(), kCapturePipeName);
    }
    // The renderer's own pointer must name the third pass of this very configuration, not another
    // instance of the same type. Inserting a pass ahead of it shifts the index.
    EXPECT_EQ(static_cast<ox::oxGenericPass*>(renderer().getCaptureBatchesPass()), configuration->passes[2]);
}

TEST_F(GLCaptures, AWideRequestIsDrawnAtMost512AcrossAndFittedInProportion)
{
    ox::oxGeometry* box = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    frame();
    ASSERT_TRUE(requestNode(box, 1024, 256, 21, true));
    QImage picture;
    uint32_t id = 0;
    ASSERT_GT(takeCapture(picture, id), 0);
    EXPECT_EQ(id, 21u);
    ASSERT_EQ(picture.size(), QSize(1024, 256));
    // Halving neither side in step, 1024 x 256 is capped to 512 x 256; the fitting then widens the
    // picture again. The descriptor has to match the capture's texture in size and format for the
    // lookup to prove this.
    const ox::TextureDescriptor drawn(ox::TM_STATIC, 512, 256, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT,
                                      GL_NEAREST, GL_NEAREST, 0);
    EXPECT_TRUE(context().mTextureMgr->tryRequestNamedTexture("COLOR_RGB_CAPTURE", drawn).isValid())
        << "drawn at 512 x 256 into the capture's own G-buffer";

    // Where the capture drew, from its depth: the fitted picture keeps that
    // box's proportion.
    std::vector<float> depth(512 * 256, 1.0f);
    const ox::TextureReference depthTexture = context().mTextureMgr->tryRequestNamedTexture(
        "GBUFFER_DEPTH_CAPTURE", GBufferDepthDescription(ox::TM_STATIC, 512, 256));
    ASSERT_TRUE(depthTexture.isValid());
    glBindTexture(GL_TEXTURE_2D, depthTexture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Starts inside out, so the first drawn pixel sets all four sides; x1 stays -1 if nothing was
    // drawn. The rows run bottom up here, which does not matter because only the extent is used.
    Box drawnBox{512, 256, -1, -1};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            if (depth[std::size_t(y) * 512 + std::size_t(x)] < 1.0f) {
                drawnBox.x0 = std::min(drawnBox.x0, x);
                drawnBox.y0 = std::min(drawnBox.y0, y);
                drawnBox.x1 = std::max(drawnBox.x1, x);
                drawnBox.y1 = std::max(drawnBox.y1, y);
            }
    ASSERT_GE(drawnBox.x1, 0) << "something was drawn";

    const Box content = capturedBounds(picture);
    ASSERT_GE(content.x0, 0);
    // The cube's outline is far less than four times as wide as it is high, so the height limits
    // the scale. The slack of 2 covers the margin around the content box.
    EXPECT_LE(content.y0, 2);
    EXPECT_GE(content.y1, 253) << "the height fills the picture";
    // Compares the empty columns on the left, x0, with those on the right, 1023 - x1.
    EXPECT_NEAR(content.x0, 1023 - content.x1, 2) << "centred";
    // Both boxes are inclusive, hence the + 1. The 5 percent allowed below absorbs the pixel or so
    // that the fitting can add at each edge.
    const double drawnAspect = double(drawnBox.x1 - drawnBox.x0 + 1) / double(drawnBox.y1 - drawnBox.y0 + 1);
    const double fittedAspect = double(content.x1 - content.x0 + 1) / double(content.y1 - content.y0 + 1);
    EXPECT_NEAR(fittedAspect / drawnAspect, 1.0, 0.05) << drawnAspect << " drawn, " << fittedAspect << " fitted";
}

TEST_F(GLCaptures, ATransparentBackgroundCropsAndAnOpaqueOneKeepsThePicture)
{
    ox::oxGeometry* box = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    frame();
    QImage picture;
    uint32_t id = 0;
    ASSERT_TRUE(requestNode(box, 128, 128, 1, true));
    ASSERT_GT(takeCapture(picture, id), 0);
    ASSERT_EQ(picture.size(), QSize(128, 128));
    const Box cropped = capturedBounds(picture);
    // Only the longer side of the outline reaches the edges, and which one that is depends on the
    // view, so either will do. 125 is the last column, 127, less the same slack of 2.
    const bool fillsWidth = cropped.x0 <= 2 && cropped.x1 >= 125;
    const bool fillsHeight = cropped.y0 <= 2 && cropped.y1 >= 125;
    EXPECT_TRUE(fillsWidth || fillsHeight) << "cropped to the cube: " << cropped.x0 << "," << cropped.y0 << " "
                                           << cropped.x1 << "," << cropped.y1;
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_GT(qRed(picture.pixel(64, 64)), qBlue(picture.pixel(64, 64))) << "the red cube in the middle";

    // With an opaque background every pixel has alpha, so the content box is the whole picture and
    // nothing is cropped.
    ASSERT_TRUE(requestNode(box, 128, 128, 2, false));
    ASSERT_GT(takeCapture(picture, id), 0);
    ASSERT_EQ(picture.size(), QSize(128, 128));
    EXPECT_EQ(capturedBounds(picture), Box({0, 0, 127, 127}));
    const QRgb corner = picture.pixel(0, 0);
    EXPECT_EQ(qAlpha(corner), 255);
    EXPECT_GT(qBlue(corner), 200) << "the view's background";
}

TEST_F(GLCaptures, MaterialsAreOverriddenWhileDrawingAndRestoredAfter)
{
    ox::oxGeometry* textured = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    // A texture that is never brought to the GPU: drawn without it, the
    // capture is complete at once.
    ox::oxPointer<ox::oxTextureState> textures = new ox::oxTextureState;
    textures->addTexture(new ox::oxTexture);
    textured->setTextureState(textures.get(), true);
    // Kept to compare pointers afterwards: the node must get back the very same state object, not
    // an equal copy.
    const ox::oxMaterialState* ownMaterial = textured->getMaterialState();
    frame();
    QImage picture;
    uint32_t id = 0;
    ASSERT_TRUE(requestNode(textured, 64, 64, 5, true));
    ASSERT_GT(takeCapture(picture, id), 0);
    ASSERT_FALSE(picture.isNull()) << "drawn without the texture";
    const QRgb middle = picture.pixel(32, 32);
    // Red clearly above green shows that the cube's own material was used, as this request passes
    // no override.
    EXPECT_GT(qRed(middle), qGreen(middle) + 30) << "its own red material";
    EXPECT_EQ(textured->getTextureState(), textures.get());
    EXPECT_EQ(textured->getMaterialState(), ownMaterial);

    // A geometry without material of its own gets the override only while drawn.
    ox::oxGeometry* bare = cube(Vec3(0.0f, 3.0f, 0.0f), 1.0f, kCaptureGreen);
    // Takes away the green material the helper gave it, so the colour seen below can come only
    // from the override.
    bare->setMaterialState(nullptr, true);
    frame();
    ox::oxPointer<ox::oxMaterialState> white = new ox::oxMaterialState;
    white->setDiffuse(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(requestNode(bare, 64, 64, 6, true, oxDMRenderer::Material{white, nullptr}));
    ASSERT_GT(takeCapture(picture, id), 0);
    ASSERT_FALSE(picture.isNull());
    const QRgb grey = picture.pixel(32, 32);
    // White keeps red and green close under the lights, whereas the green material would set them
    // far apart.
    EXPECT_NEAR(qRed(grey), qGreen(grey), 12) << "the white override";
    EXPECT_EQ(bare->getMaterialState(), nullptr) << "no material is left behind";
    EXPECT_EQ(bare->getTextureState(), nullptr);
}

// The capture's lit picture and depth, read right after the capture pass
// (the lit picture is a frame's texture).
class CaptureSnapshotPass : public ox::oxOpenGLPass {
public:
    // The size must equal that of the requested square, since run looks both textures up by
    // descriptors built from it.
    explicit CaptureSnapshotPass(int size) : oxOpenGLPass("capture snapshot"), mSize(size) {}
    void run() override
    {
        ox::TextureManager* textures = getCurrentContext()->mTextureMgr;
        const ox::TextureReference litTexture =
            textures->tryRequestNamedTexture(ox::kOutTextureName, LitPictureDescription(mSize, mSize));
        const ox::TextureReference depthTexture = textures->tryRequestNamedTexture(
            "GBUFFER_DEPTH_CAPTURE", GBufferDepthDescription(ox::TM_STATIC, mSize, mSize));
        // Returns before touching the vectors, so they stay empty if the textures were never
        // found. The test relies on that to tell a failed read from a black picture.
        if (!litTexture.isValid() || !depthTexture.isValid())
            return;
        // glGetTexImage writes straight into this memory, so it must already hold four floats per
        // pixel, and one per pixel for the depth.
        lit.assign(std::size_t(mSize) * std::size_t(mSize) * 4, 0.0f);
        depth.assign(std::size_t(mSize) * std::size_t(mSize), 1.0f);
        glBindTexture(GL_TEXTURE_2D, litTexture.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, lit.data());
        glBindTexture(GL_TEXTURE_2D, depthTexture.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // RGBA in linear floats before the display tone, bottom row first; values may exceed 1.
    std::vector<float> lit;
    std::vector<float> depth;

private:
    int mSize;
};

// A white part under the thumbnail's lights gets near full scale on the
// faces turned to them: the screen shows it through the display tone, and a
// thumbnail read back clamped showed it brighter than the view, flat white
// past 1. The thumbnail's lights are weaker than the view's: with the view's
// exposure a white part came out mid grey; with its own it is at least as
// light as a white face turned to the camera in the view. The background is
// shown as chosen in both.
TEST_F(GLCaptures, AWhitePartIsCapturedThroughTheDisplayToneAndTheBackgroundAsChosen)
{
    constexpr int kSize = 128;
    ox::oxGeometry* box = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    auto* drawn = new CaptureSnapshotPass(kSize);
    // The snapshot has to run in the same frame, directly after the capture, because later passes
    // may reuse the lit texture.
    runAfter("kyd::oxGLCapturePass", kMainPipeName, drawn);
    frame();
    // The opaque background prevents cropping, and the size is under the 512 limit, so each
    // picture pixel corresponds to one pixel read back. The comparison below depends on this.
    ASSERT_TRUE(requestNode(box, kSize, kSize, 5, false));
    QImage picture;
    uint32_t id = 0;
    ASSERT_GT(takeCapture(picture, id), 0);
    ASSERT_EQ(picture.size(), QSize(kSize, kSize));
    const std::vector<float>& lit = drawn->lit;
    const std::vector<float>& depth = drawn->depth;
    ASSERT_FALSE(lit.empty() || depth.empty()) << "the capture's textures were read";

    // The brightest drawn pixel away from the cube's outline, and a corner.
    int brightest = -1;
    // Leaves out the outermost pixels so that the 3 x 3 neighbourhood never reads outside the
    // depth array.
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            bool inside = true;
            // All nine pixels must be drawn, which keeps blended edge pixels out of the
            // comparison.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && depth[std::size_t(y + dy) * kSize + std::size_t(x + dx)] < 1.0f;
            const int at = y * kSize + x;
            // Red alone decides, which is enough for a white cube.
            if (inside && (brightest < 0 || lit[std::size_t(at) * 4] > lit[std::size_t(brightest) * 4]))
                brightest = at;
        }
    ASSERT_GE(brightest, 0) << "the cube was drawn";
    const float* over = &lit[std::size_t(brightest) * 4];
    ASSERT_GT(over[0], 0.9f) << "a face lit to about full scale, which a clamped read-back shows unchanged";
    float toned[3] = {over[0], over[1], over[2]};
    ox::applyDisplayTone(toned[0], toned[1], toned[2], kThumbnailExposure);
    // The picture is upright, the read-back bottom up.
    const QRgb shown = picture.pixel(brightest % kSize, kSize - 1 - brightest / kSize);
    const int channels[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(channels[c], toned[c] * 255.0f, 1.5) << "channel " << c << " lit at " << over[c];
    float viewWhite[3] = {kOpenGLViewWhite, kOpenGLViewWhite, kOpenGLViewWhite};
    // Without an exposure argument the default applies, while the capture was toned with
    // kThumbnailExposure.
    ox::applyDisplayTone(viewWhite[0], viewWhite[1], viewWhite[2]);
    EXPECT_GE(channels[0], viewWhite[0] * 255.0f - 1.0f) << "as light as white in the view";

    ASSERT_EQ(depth[0], 1.0f) << "the corner is background";
    const Wm4::ColorRGBA background = renderer().getBackgroundColor();
    // The first depth value is the bottom left pixel, which is the last row of the upright
    // picture. The background is compared without the tone, so toning it as well would fail here.
    const QRgb corner = picture.pixel(0, kSize - 1);
    EXPECT_NEAR(qRed(corner), background.R() * 255.0f, 1.0);
    EXPECT_NEAR(qGreen(corner), background.G() * 255.0f, 1.0);
    EXPECT_NEAR(qBlue(corner), background.B() * 255.0f, 1.0);
}

// Read right before and right after the capture pass of the frame that
// draws it: the view's G-buffer holds the previous frame's last layer there
// (the view's background), which a capture drawing into it would replace by
// its own transparent background and red cube.
TEST_F(GLCaptures, TheViewsGBufferIsUntouchedByACapture)
{
    ox::oxGeometry* red = cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    auto* before = new TextureSnapshotPass;
    auto* after = new TextureSnapshotPass;
    // Both snapshots watch the same three textures, so they can be compared name by name.
    for (TextureSnapshotPass* snapshot : {before, after})
        for (const char* name : {kGBufferNormalName, kGBufferSpecularName, kGBufferColorName})
            snapshot->watch(name, GBufferColourDescription());
    runAround("kyd::oxGLCapturePass", kMainPipeName, before, after);
    // Fills the view's G-buffer once, so there is something for the capture to damage.
    frame();

    ASSERT_TRUE(requestNode(red, 64, 64, 31, true));
    // Draws exactly one frame instead of calling takeCapture, so that the snapshots belong to the
    // frame that made the capture; the check on ready confirms it.
    drawFrame();
    QImage picture;
    uint32_t id = 0;
    bool ready = false;
    renderer().getThumbnail(picture, id, ready);
    ASSERT_TRUE(ready) << "the capture was drawn in that frame";
    EXPECT_EQ(id, 31u);
    for (const char* name : {kGBufferNormalName, kGBufferSpecularName, kGBufferColorName}) {
        // Two empty snapshots would compare equal and pass without having tested anything.
        ASSERT_FALSE(before->texels[name].empty()) << name;
        EXPECT_TRUE(after->texels[name] == before->texels[name]) << name << " changed by the capture";
    }
}

TEST_F(GLCaptures, ANewCaptureReplacesTheRunningOne)
{
    ox::oxGeometry* red = cube(Vec3(-1.5f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    ox::oxGeometry* green = cube(Vec3(1.5f, 0.0f, 0.0f), 1.0f, kCaptureGreen);
    frame();
    ASSERT_TRUE(requestNode(red, 64, 64, 31, true));
    // No frame is drawn between the two requests, so the first is still waiting when the second
    // arrives.
    ASSERT_TRUE(requestNode(green, 64, 64, 32, true));
    QImage picture;
    uint32_t id = 0;
    ASSERT_GT(takeCapture(picture, id), 0);
    EXPECT_EQ(id, 32u) << "the first request was replaced";
    const QRgb middle = picture.pixel(32, 32);
    EXPECT_GT(qGreen(middle), qRed(middle));
    bool ready = false;
    // Draws on to show that the red request was dropped and not merely queued behind the green
    // one.
    for (int i = 0; i < 3; ++i) {
        drawFrame();
        renderer().getThumbnail(picture, id, ready);
        EXPECT_FALSE(ready) << "nothing more is delivered";
    }
}

TEST_F(GLCaptures, ATextureThatNeverArrivesEndsTheCaptureAfterElevenFrames)
{
    ox::oxGeometry* box = cube(Vec3(0.0f, 0.0f, 0.0f), 1.0f, kCaptureRed);
    frame();
    ox::oxPointer<ox::oxTextureState> missing = new ox::oxTextureState;
    missing->addTexture(new ox::oxTexture);
    // The missing texture is passed as an override here. Unlike a texture of the node's own, which
    // the capture does without, an override is waited for.
    ASSERT_TRUE(requestNode(box, 64, 64, 7, true, oxDMRenderer::Material{nullptr, missing}));
    // Starts as a valid picture, so the null result below can only have been written by the
    // renderer.
    QImage picture(4, 4, QImage::Format_ARGB32);
    uint32_t id = 0;
    // Giving up still counts as a delivery: ready is set in frame 11 with the id and a null
    // picture, so the requester learns that the request has ended. The limit of 30 in takeCapture
    // leaves room to notice a later end.
    EXPECT_EQ(takeCapture(picture, id), 11);
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(box->getTextureState(), nullptr) << "the override is taken back";
}

} // namespace
} // namespace kyd::test
