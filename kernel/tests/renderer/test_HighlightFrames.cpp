#include "kydDeferredFrameFixture.h"

#include "kernel/passes/BRDFPass.h"
#include "kernel/passes/kydKeptPicturePass.h"
#include "kernel/passes/oxGLFillGBufferPass.h"
#include "kernel/renderer/RendererMetaData.h"

#include "rendering/passes/oxOpenGLPassLightingComposer.h"
#include "rendering/targets/FrameBufferObject.h"

#include "scenegraph/nodes/oxScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;

// The pixels of two pictures that differ in some channel.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        differing += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) ? 1 : 0;
    return differing;
}

// The largest difference of a channel between two pictures, -1 for sizes apart.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

struct ViewChange;

// The viewer's frame scheduling and effects over three cubes: a selected one
// partly behind a plain one, and a second selected one apart.
class GLHighlightFrames : public GLDeferredFrameTest {
protected:
    void SetUp() override
    {
        GLDeferredFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        engine().setNbDrawAfterLastChange(2);
        renderer().setFXAAEnabled(true);
        renderer().setEdgeHiglightEnabled(true);
        mFront = cube(Vec3(-0.8f, 0.3f, 1.0f), 1.0f, kGreen);
        mBehind = cube(Vec3(0.4f, 0.0f, -0.5f), 1.2f, kRed, CubeSelected);
        mApart = cube(Vec3(3.2f, -1.0f, 0.0f), 0.8f, kRed, CubeSelected);
        renderer().getScene()->UpdateGS(true);
        // The tiles drawn again at every frame, exactly as a whole frame:
        // without a pulse source they make every frame of the highlight
        // alone (with one, the two ends of the pulse; see the last test).
        if (opaqueFill())
            opaqueFill()->setPulseSource(nullptr);
        settle();
    }

    oxGLFillGBufferPass* opaqueFill()
    {
        return dynamic_cast<oxGLFillGBufferPass*>(pass("kyd::oxGLFillGBufferPass", kMainPipeName));
    }
    uint64_t highlightOnlyFrames() { return opaqueFill() ? opaqueFill()->getHighlightOnlyFrames() : 0; }
    uint64_t relitFrames() { return opaqueFill() ? opaqueFill()->getRelitFrames() : 0; }
    kydKeptPicturePass* keeper()
    {
        return dynamic_cast<kydKeptPicturePass*>(pass("kyd::kydKeptPicturePass", kMainPipeName));
    }

    ox::oxOpenGLPassLightingComposer* opaqueLighting()
    {
        return dynamic_cast<ox::oxOpenGLPassLightingComposer*>(pass("kyd::BRDFPass", kMainPipeName));
    }

    // The opaque lighting's target of the last frame painted over, as when
    // the texture pool hands the lighting another texture: a frame that
    // relights only some pixels must not take the others from it.
    void paintOverLightingTarget()
    {
        auto* lighting = dynamic_cast<ox::oxOpenGLPassLightingComposer*>(pass("kyd::BRDFPass", kMainPipeName));
        ASSERT_NE(lighting, nullptr);
        const uint32_t target = lighting->getAccumLightingFBO()->getBoundTexture(0).getTextureId();
        ASSERT_NE(target, 0u);
        const float paint[4] = {0.1f, 0.8f, 0.3f, 1.0f};
        glClearTexImage(target, 0, GL_RGBA, GL_FLOAT, paint);
    }

    // A whole frame, then the frames the engine still draws after a change,
    // until the view rests.
    void settle()
    {
        frame();
        for (int i = 0; i < 3; ++i)
            engine().updateEngine();
    }
    // The pulse moved on by `milliseconds`, and the frame it asks for.
    std::vector<uint8_t> pulseFrame(int64_t milliseconds)
    {
        context().mElapsedTime = milliseconds;
        mMaterials->updateController(&context());
        engine().requestHighlightRedraw();
        engine().updateEngine();
        return picture();
    }
    // A frame drawn whole at the current pulse; the frame the engine still
    // draws after it follows, so that the view rests again.
    std::vector<uint8_t> wholeFrame()
    {
        engine().requestRedraw();
        engine().updateEngine();
        std::vector<uint8_t> out = picture();
        engine().updateEngine();
        return out;
    }

    // An 8-bit RGBA texture of the view's size.
    std::vector<uint8_t> texturePicture(uint32_t texture)
    {
        std::vector<uint8_t> out(std::size_t(kWidth) * kHeight * 4);
        GLint packBuffer = 0;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
        return out;
    }

    // The picture at the view's own size, which a test may change.
    std::vector<uint8_t> picture()
    {
        ox::oxImage* shot = nullptr;
        if (!engine().screenShot(shot) || !shot)
            return {};
        const std::unique_ptr<ox::oxImage> owned(shot);
        return std::vector<uint8_t>(owned->GetData(), owned->GetData() + std::size_t(owned->GetBound(0)) *
                                                                             std::size_t(owned->GetBound(1)) * 4);
    }

    std::vector<ViewChange> viewChanges();

    ox::oxGeometry* mFront = nullptr;
    ox::oxGeometry* mBehind = nullptr;
    ox::oxGeometry* mApart = nullptr;
};

TEST_F(GLHighlightFrames, APulseFrameOfAStillViewIsTheWholeFrameOfItsPhase)
{
    // Lit head-on, the highlight reaches full scale on the screen: its shade
    // is read in the G-buffer, on the front face of the cube apart.
    auto* snapshot = new TextureSnapshotPass;
    snapshot->watch(kGBufferColorName, GBufferColourDescription());
    runAfter("kyd::oxGLFillGBufferPass", kMainPipeName, snapshot);
    const std::array<int, 2> face = project(Vec3(3.1f, -1.1f, 0.8f));
    // Both selected cubes, one of them partly hidden; then the cube apart
    // alone, whose pixels leave most of the view to the kept picture.
    for (const bool both : {true, false}) {
        rendererMetaData(mBehind)->setSelected(both);
        settle();
        for (const int64_t step : {512, 256, 100, 300}) {
            SCOPED_TRACE(testing::Message() << (both ? "both" : "one") << ", " << step << " ms");
            const uint64_t before = highlightOnlyFrames();
            const uint64_t relit = relitFrames();
            paintOverLightingTarget();
            const std::vector<uint8_t> pulsed = pulseFrame(step);
            EXPECT_EQ(highlightOnlyFrames(), before + 1) << "the highlight alone was drawn";
            EXPECT_EQ(relitFrames(), relit + 1) << "over the kept lighting";
            const float scale = 0.5f + 0.5f * mMaterials->getPulse();
            const std::array<float, 4> colour = snapshot->at(kGBufferColorName, face[0], face[1]);
            EXPECT_NEAR(colour[0], scale, 2e-3f) << "the highlight's shade of this phase";
            EXPECT_NEAR(colour[1], 0.7f * scale, 2e-3f) << "the highlight's shade of this phase";
            EXPECT_EQ(differingPixels(pulsed, wholeFrame()), 0) << "the same picture as a whole frame";
        }
    }
}

TEST_F(GLHighlightFrames, ASpreadSelectionIsRedrawnInSeparateTilesAndEqualsTheWholeFrame)
{
    // A wide view with a selected cube near two opposite corners and the
    // plain cubes between them: the pixels drawn again are two groups of
    // tiles, and the middle of the view is in neither.
    constexpr int kWide = 480;
    constexpr int kTall = 240;
    engine().resizeContext(Wm4::Vector2<int>(kWide, kTall));
    engine().setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWide, kTall));
    mCamera->SetFrustum(kFov, float(kWide) / float(kTall), 1.0f, 40.0f);
    mCamera->updateMatrices();
    rendererMetaData(mBehind)->setSelected(false);
    rendererMetaData(mApart)->setSelected(false);
    (void)cube(Vec3(-7.0f, 3.0f, 0.0f), 0.6f, kRed, CubeSelected);
    (void)cube(Vec3(7.0f, -3.0f, 0.5f), 0.5f, kGreen, CubeSelected);
    // A plain cube showing beside it, in the lamp's reach and in its tiles:
    // lit in the kept lighting already, it takes no light again.
    (void)cube(Vec3(7.4f, -2.4f, -0.6f), 0.5f, kRed);
    // A point light by the cube on the right, the eye outside its reach:
    // its volume is drawn in the tiles too.
    // A second one over the plain cube in front reaches no selected cube:
    // a frame of the highlight alone leaves it out.
    ox::oxPointer<ox::oxNode> lamps = new ox::oxNode;
    const ox::oxLight* byTheRight = pointLamp(*lamps, Vec3(6.4f, -2.4f, 2.0f), 3.0f, Wm4::ColorRGB(0.9f, 0.9f, 0.6f));
    (void)pointLamp(*lamps, Vec3(-0.8f, 0.3f, 2.2f), 1.5f, Wm4::ColorRGB(0.9f, 0.9f, 0.6f));
    renderer().addAssembly(lamps.get());
    renderer().getScene()->UpdateGS(true);
    settle();
    ASSERT_EQ(picture().size(), std::size_t(kWide) * kTall * 4);
    // Each selected cube's box on this view, grown by the reach of the
    // changes and a tile: the tiles taken again lie within one of them. The
    // sphere around a cube would add a third of its side on each edge.
    const auto onView = [&](const Vec3& centre, float half) {
        const float tanHalf = std::tan(kFov * 0.5f * 3.14159265f / 180.0f);
        std::array<float, 4> box = {float(kWide), float(kTall), 0.0f, 0.0f};
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p =
                centre + Vec3((corner & 1) ? half : -half, (corner & 2) ? half : -half, (corner & 4) ? half : -half);
            const float distance = kEye - p.Z();
            const float x = (p.X() / (distance * tanHalf * float(kWide) / float(kTall)) + 1.0f) * 0.5f * kWide;
            const float y = (p.Y() / (distance * tanHalf) + 1.0f) * 0.5f * kTall;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
        constexpr float kGrown = 16.0f + 8.0f;
        return std::array<float, 4>{box[0] - kGrown, box[1] - kGrown, box[2] + kGrown, box[3] + kGrown};
    };
    const std::array<std::array<float, 4>, 2> taken = {onView(Vec3(-7.0f, 3.0f, 0.0f), 0.6f),
                                                       onView(Vec3(7.0f, -3.0f, 0.5f), 0.5f)};
    for (const int64_t step : {512, 256, 300}) {
        SCOPED_TRACE(testing::Message() << step << " ms");
        const uint64_t before = highlightOnlyFrames();
        const uint64_t relit = relitFrames();
        paintOverLightingTarget();
        const std::vector<uint8_t> pulsed = pulseFrame(step);
        ASSERT_EQ(highlightOnlyFrames(), before + 1) << "the highlight alone was drawn";
        EXPECT_EQ(relitFrames(), relit + 1) << "over the kept lighting";
        EXPECT_EQ(opaqueLighting()->getLightsLeftOut(), 1u) << "the lamp over the plain cube";
        const kydHighlightRegion& region = opaqueFill()->getHighlightRegion();
        EXPECT_GE(region.copied.size(), 2u);
        for (const auto& r : region.copied)
            EXPECT_TRUE(std::any_of(taken.begin(), taken.end(),
                                    [&](const std::array<float, 4>& box) {
                                        return box[0] <= float(r.x) && box[1] <= float(r.y) &&
                                               float(r.x + r.width) <= box[2] && float(r.y + r.height) <= box[3];
                                    }))
                << "tiles at " << r.x << ", " << r.y << " of " << r.width << " x " << r.height;
        for (const auto& r : region.drawn)
            EXPECT_FALSE(r.x <= kWide / 2 && kWide / 2 < r.x + r.width) << "the middle is not drawn again";
        // The lamp by the right cube shades only that cube's pixels: it is
        // drawn around that cube alone, not over its volume's rectangle.
        const auto* lighting = dynamic_cast<const BRDFPass*>(opaqueLighting());
        ASSERT_NE(lighting, nullptr);
        EXPECT_FALSE(lighting->getLightAreas(*byTheRight).empty());
        for (const auto& r : lighting->getLightAreas(*byTheRight)) {
            const std::array<float, 4>& right = taken[1];
            EXPECT_TRUE(right[0] <= float(r.x) && right[1] <= float(r.y) && float(r.x + r.width) <= right[2] &&
                        float(r.y + r.height) <= right[3])
                << "lamp drawn at " << r.x << ", " << r.y << " of " << r.width << " x " << r.height;
        }
        EXPECT_EQ(differingPixels(pulsed, wholeFrame()), 0) << "the same picture as a whole frame";
        EXPECT_EQ(opaqueLighting()->getLightsLeftOut(), 0u) << "a whole frame lights the plain cube";
        EXPECT_TRUE(lighting->getLightAreas(*byTheRight).empty()) << "a whole frame draws its lamps over their volumes";
    }
}

TEST_F(GLHighlightFrames, ALampWhoseVolumeTheFarPlaneCutsLightsTheSameInWholeAndPulseFrames)
{
    // The far plane just behind the cubes, a lamp before the cube apart
    // reaching past it: the whole frame's volume counts the surfaces inside
    // it behind the cut too, as the pulse frame's shading around the cube
    // does without a volume.
    mCamera->SetFrustum(kFov, float(kWidth) / float(kHeight), 1.0f, 12.0f);
    mCamera->updateMatrices();
    ox::oxPointer<ox::oxNode> lamps = new ox::oxNode;
    const ox::oxLight* lamp = pointLamp(*lamps, Vec3(3.2f, -1.0f, 1.5f), 4.5f, Wm4::ColorRGB(0.9f, 0.9f, 0.6f));
    renderer().addAssembly(lamps.get());
    renderer().getScene()->UpdateGS(true);
    settle();
    const auto* lighting = dynamic_cast<const BRDFPass*>(opaqueLighting());
    ASSERT_NE(lighting, nullptr);
    for (const int64_t step : {512, 300}) {
        SCOPED_TRACE(testing::Message() << step << " ms");
        const uint64_t relit = relitFrames();
        const std::vector<uint8_t> pulsed = pulseFrame(step);
        ASSERT_EQ(relitFrames(), relit + 1) << "over the kept lighting";
        EXPECT_FALSE(lighting->getLightAreas(*lamp).empty()) << "the lamp around the cube";
        EXPECT_EQ(differingPixels(pulsed, wholeFrame()), 0) << "the same picture as a whole frame";
    }
}

// The changes after which a frame of the highlight alone is drawn whole.
struct ViewChange {
    const char* name;
    std::function<void()> change;
    // Whether the pulse frames after it draw the highlight alone again.
    bool keptAfter = true;
    // Whether the engine is told of it; the frames that blend the pulse's
    // ends walk no scene and find only such changes, and the view's own.
    bool told = true;
};

std::vector<ViewChange> GLHighlightFrames::viewChanges()
{
    return {
        // The camera alone, without a mark on the scene.
        {"camera moved",
         [&] {
             mCamera->SetFrame(Vec3(0.9f, 0.6f, kEye), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f),
                               Vec3(1.0f, 0.0f, 0.0f));
             mCamera->updateMatrices();
         }},
        // The selection's state alone: the batch lists tell it.
        {"selection moved",
         [&] {
             rendererMetaData(mApart)->setSelected(false);
             rendererMetaData(mFront)->setSelected(true);
         },
         true, false},
        // As the application's selection changes it.
        {"selection shrunk, marked",
         [&] {
             rendererMetaData(mFront)->setSelected(false);
             renderer().getModelRoot()->setDirty(0x1009, true, false);
         }},
        {"part moved",
         [&] {
             mBehind->editLocalTransform(true).SetTranslate(Vec3(-0.6f, -0.7f, 0.0f));
             renderer().getModelRoot()->setDirty(0x1009, true, false);
         }},
        {"background", [&] { renderer().setBackgroundColor(Wm4::ColorRGBA(0.2f, 0.3f, 0.4f, 1.0f)); }},
        // Last: the ghost stays, and frames with a ghost are drawn whole.
        {"part ghosted",
         [&] {
             rendererMetaData(mApart)->setGhosted(true);
             renderer().getModelRoot()->setDirty(0x1009, true, false);
         },
         false},
    };
}

TEST_F(GLHighlightFrames, AnyOtherChangeGivesAWholeFrame)
{
    using Row = ViewChange;
    const std::vector<Row> rows = viewChanges();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (void)pulseFrame(40);
        row.change();
        const uint64_t kept = highlightOnlyFrames();
        const std::vector<uint8_t> after = pulseFrame(200);
        EXPECT_EQ(highlightOnlyFrames(), kept) << "drawn whole";
        EXPECT_EQ(differingPixels(after, wholeFrame()), 0);
        // The pulse frames after it start from the new picture.
        const uint64_t whole = highlightOnlyFrames();
        const std::vector<uint8_t> next = pulseFrame(300);
        EXPECT_EQ(highlightOnlyFrames(), whole + (row.keptAfter ? 1 : 0));
        EXPECT_EQ(differingPixels(next, wholeFrame()), 0) << "the next pulse frame";
    }
}

// Counts the frames that reach it.
class CountingPass : public ox::oxOpenGLPass {
public:
    CountingPass() : oxOpenGLPass("counting") {}
    void run() override { ++runs; }
    int runs = 0;
};

TEST_F(GLHighlightFrames, AfterItsTwoEndsThePulseIsTheirBlendAloneUntilTheNextWholeFrame)
{
    // Right ahead of the first pass that walks the scene.
    auto* walks = new CountingPass;
    runAround("kyd::IPCOcclusionPass", kMainPipeName, walks, nullptr);
    opaqueFill()->setPulseSource(mMaterials.get());
    settle();
    const std::vector<uint8_t> shown = picture();
    const uint64_t tiles = highlightOnlyFrames();
    uint64_t blended = keeper()->getBlendedFrames();
    // The first two draw the low and the high end aside; the view keeps
    // its picture meanwhile.
    EXPECT_EQ(differingPixels(pulseFrame(100), shown), 0) << "the low end's frame";
    EXPECT_EQ(differingPixels(pulseFrame(100), shown), 0) << "the high end's frame";
    EXPECT_EQ(highlightOnlyFrames(), tiles + 2);
    const kydHighlightRegion& region = opaqueFill()->getHighlightRegion();
    ASSERT_NE(region.pulseEnds[0], 0u);
    ASSERT_NE(region.pulseEnds[1], 0u);
    const std::array<std::vector<uint8_t>, 2> ends = {texturePicture(region.pulseEnds[0]),
                                                      texturePicture(region.pulseEnds[1])};
    const int walked = walks->runs;
    {
        // As drawn, the ends blend by the pulse's share.
        const std::vector<uint8_t> pulsed = pulseFrame(200);
        EXPECT_EQ(keeper()->getBlendedFrames(), ++blended) << "a blend";
        const float share = (mMaterials->getPulse() - 0.90f) / 0.10f;
        std::vector<uint8_t> mixed(pulsed.size());
        for (std::size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = uint8_t(std::lround(float(ends[0][i]) * (1.0f - share) + float(ends[1][i]) * share));
        EXPECT_LE(largestDifference(pulsed, mixed), 1);
    }
    // Painted black and white, the ends show the blend's share in every
    // pixel they may change; the others keep the kept picture.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glClearTexImage(region.pulseEnds[0], 0, GL_RGBA, GL_FLOAT, black);
    glClearTexImage(region.pulseEnds[1], 0, GL_RGBA, GL_FLOAT, white);
    ASSERT_FALSE(region.blended.empty());
    for (const int64_t step : {256, 300, 150}) {
        SCOPED_TRACE(testing::Message() << step << " ms");
        const std::vector<uint8_t> pulsed = pulseFrame(step);
        EXPECT_EQ(keeper()->getBlendedFrames(), ++blended) << "a blend";
        EXPECT_EQ(highlightOnlyFrames(), tiles + 2) << "no tile drawn again";
        const int share = int(std::lround(255.0f * (mMaterials->getPulse() - 0.90f) / 0.10f));
        int inside = 0;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool blendedHere = std::any_of(region.blended.begin(), region.blended.end(), [&](const auto& r) {
                    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
                });
                const std::size_t i = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                inside += blendedHere ? 1 : 0;
                for (std::size_t c = 0; c < 3; ++c)
                    wrong += std::abs(int(pulsed[i + c]) - (blendedHere ? share : int(shown[i + c]))) > 1 ? 1 : 0;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(wrong, 0) << "channels off the blend of " << share << " or the kept picture";
        // The view is asked to show the blended rectangles' bounds alone.
        int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
        for (const auto& r : region.blended) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
        const auto& changed = context().mChangedArea;
        EXPECT_EQ(changed.x, x0);
        EXPECT_EQ(changed.y, y0);
        EXPECT_EQ(changed.width, x1 - x0);
        EXPECT_EQ(changed.height, y1 - y0);
        EXPECT_LT(int64_t(changed.width) * changed.height, int64_t(kWidth) * kHeight) << "a part of the view";
    }
    EXPECT_EQ(walks->runs, walked) << "a blend walked the scene";
    // A whole frame starts the ends again.
    (void)wholeFrame();
    EXPECT_TRUE(context().mChangedArea.isEmpty()) << "a whole frame is shown whole";
    const uint64_t afterWhole = keeper()->getBlendedFrames();
    (void)pulseFrame(100);
    EXPECT_EQ(keeper()->getBlendedFrames(), afterWhole) << "an end drawn again after the whole frame";
    EXPECT_EQ(highlightOnlyFrames(), tiles + 3);
    EXPECT_GT(walks->runs, walked);
    // The high end is the whole frame with the highlight at that end; the
    // low end too, but for the selected items' own pixels, darkened.
    mMaterials->drawPulseEnd(1);
    EXPECT_EQ(differingPixels(ends[1], wholeFrame()), 0) << "high end";
    mMaterials->drawPulseEnd(0);
    const std::vector<uint8_t> lowWhole = wholeFrame();
    mMaterials->drawPulseEnd(-1);
    int darkened = 0;
    int wrong = 0;
    for (std::size_t i = 0; i + 3 < lowWhole.size(); i += 4) {
        // Darkened where some channel is off the whole frame's by more than
        // the rounding.
        bool dark = false;
        for (std::size_t c = 0; c < 3; ++c)
            dark = dark || std::abs(int(ends[0][i + c]) - int(lowWhole[i + c])) > 1;
        darkened += dark ? 1 : 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int expected = dark ? int(std::lround(float(lowWhole[i + c]) * kydKeptPicturePass::kLowEndShade))
                                      : int(lowWhole[i + c]);
            wrong += std::abs(int(ends[0][i + c]) - expected) > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(darkened, 100) << "the selected items' pixels";
    EXPECT_EQ(wrong, 0) << "channels off the low end's whole frame, or off its darkened highlight";
    // The pulse reads as one on a selected face, the apart cube's front.
    const std::array<int, 2> face = project(Vec3(3.2f, -1.0f, 0.8f));
    const std::size_t at = (std::size_t(face[1]) * kWidth + std::size_t(face[0])) * 4;
    EXPECT_GE(int(ends[1][at]) - int(ends[0][at]), 20) << "red levels between the ends";
    EXPECT_GT(ends[1][at], ends[1][at + 2] + 100) << "on the highlight";
}

TEST_F(GLHighlightFrames, AChangeTheEngineIsToldOfEndsTheBlendsWithAWholeFrame)
{
    opaqueFill()->setPulseSource(mMaterials.get());
    settle();
    for (const ViewChange& row : viewChanges()) {
        if (!row.told)
            continue;
        SCOPED_TRACE(row.name);
        // The two ends, then a blend.
        for (int i = 0; i < 3; ++i)
            (void)pulseFrame(40);
        uint64_t blended = keeper()->getBlendedFrames();
        ASSERT_GT(blended, 0u);
        row.change();
        const std::vector<uint8_t> after = pulseFrame(200);
        EXPECT_EQ(keeper()->getBlendedFrames(), blended) << "drawn whole";
        EXPECT_EQ(differingPixels(after, wholeFrame()), 0);
    }
}

TEST_F(GLHighlightFrames, AFrozenPulseIsDrawnAsAWholeFrameDrawsItNotBlended)
{
    opaqueFill()->setPulseSource(mMaterials.get());
    settle();
    // The two ends, then a blend.
    for (int i = 0; i < 3; ++i)
        (void)pulseFrame(40);
    const uint64_t blended = keeper()->getBlendedFrames();
    ASSERT_GT(blended, 0u);
    mMaterials->setPulseEnabled(false);
    const std::vector<uint8_t> frozen = pulseFrame(200);
    EXPECT_EQ(keeper()->getBlendedFrames(), blended);
    EXPECT_EQ(differingPixels(frozen, wholeFrame()), 0);
    mMaterials->setPulseEnabled(true);
}

} // namespace
} // namespace kyd::test
