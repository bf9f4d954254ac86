/*
 * Drives the software engine through whole frames and checks sub-frame averaging, redraw requests,
 * the highlight pulse, picking, image export and threading. Most tests share the scene fixture,
 * whose update() runs the engine while frames and offsets record the index and jitter of each
 * sub-frame drawn. An average has 25 sub-frames; after that the engine draws nothing until some
 * change starts it again at index 0. Tests therefore finish or restart the average on purpose
 * before they compare pictures, and clear frames to see only what the next step draws.
 */
#include "softrenderer/tests/engine/srEngineTestScene.h"

#include "softrenderer/engine/srStandardSceneHierarchyUpdater.h"
#include "softrenderer/oxSoftwareRendererVersion.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/engine/oxHighlightPulse.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

using sr::test::EngineTest;
using sr::test::V3;

namespace {

using SoftwareEngine = EngineTest;
using SoftwareEngineThreads = EngineTest;

TEST(SoftwareSubFrames, JitterOfEachSubFrame)
{
    struct Row {
        unsigned n, count;
        float x, y;
    };
    // Sub-frame 0 samples the pixel centre. Sub-frames 1 and 2 of 25 mirror each other about it:
    // 0.80984 + 0.19016 = 1 and 0.65492 + 0.34508 = 1. Index 21 repeats index 1, while 25 and 40
    // return to the centre. With a count of 16 the same index gives another offset.
    const Row rows[] = {{0, 25, 0.5f, 0.5f},      {1, 25, 0.80984f, 0.65492f}, {2, 25, 0.19016f, 0.34508f},
                        {21, 25, 0.80984f, 0.65492f}, {25, 25, 0.5f, 0.5f},    {40, 25, 0.5f, 0.5f},
                        {1, 16, 0.625f, 0.625f},  {2, 16, 0.125f, 0.125f}};
    for (const Row& row : rows) {
        const Wm4::Vector2<float> jitter = ox::oxSoftwareRendererPassInitDrawBuffers::GetJitter(row.n, row.count);
        EXPECT_NEAR(jitter[0], row.x, 1e-5f) << row.n << " of " << row.count;
        EXPECT_NEAR(jitter[1], row.y, 1e-5f) << row.n << " of " << row.count;
    }
    // Runs beyond the count of 25 to show that larger indices also stay inside the pixel; 1.0
    // would already belong to the next one.
    for (unsigned n = 0; n < 30; ++n) {
        const Wm4::Vector2<float> jitter = ox::oxSoftwareRendererPassInitDrawBuffers::GetJitter(n, 25);
        EXPECT_TRUE(jitter[0] >= 0.0f && jitter[0] < 1.0f && jitter[1] >= 0.0f && jitter[1] < 1.0f) << n;
    }
}

TEST(SoftwareRendererLibrary, VersionRecord)
{
    EXPECT_EQ(ox::oxSoftwareRenderer::Version::GetRevision(), 9799u);
    EXPECT_EQ(std::string(ox::oxSoftwareRenderer::Version::GetDescStringMajorMinorReleaseRevisionDate()),
              "3.0.0.9799 2020-3");
}

TEST_F(SoftwareEngine, TwentyFiveSubFramesThenNothingUntilAChangeRestartsAtZero)
{
    // One update more than the average needs: the 26th must not add a frame.
    update(26);
    ASSERT_EQ(frames.size(), 25u);
    for (unsigned k = 0; k < 25; ++k) {
        EXPECT_EQ(frames[k], k);
        const Wm4::Vector2<float> jitter = ox::oxSoftwareRendererPassInitDrawBuffers::GetJitter(k, 25);
        EXPECT_EQ(offsets[k][0], jitter[0]);
        EXPECT_EQ(offsets[k][1], jitter[1]);
    }

    const std::vector<std::pair<const char*, std::function<void()>>> restarts = {
        {"forceRefresh", [&] { engine->forceRefresh(); }},
        {"setScene", [&] { engine->setScene(scene.get()); }},
        {"culling hidden flag", [&] { scene->setDirtyUp(ox::SF_CULLING_HIDDEN); }},
        {"culling by bound flag", [&] { scene->setDirtyUp(ox::SF_CULLING_BY_BOUND); }},
        {"culling shown flag", [&] { scene->setDirtyUp(ox::SF_CULLING_SHOWN); }},
        {"world bound flag", [&] { scene->setDirtyUp(ox::SF_WORLD_BOUND); }},
        {"geometry flag", [&] { scene->setDirtyUp(ox::SF_GEOMETRY); }},
        {"resize", [&] { engine->resizeContext(Wm4::Vector2<int>(kWidth, kHeight + 2)); }},
        {"forceUpdateCutPlanes", [&] { engine->forceUpdateCutPlanes(); }},
    };
    for (const auto& [name, change] : restarts) {
        // 30 updates complete any average still under way, so that a sub-frame 0 afterwards can
        // only come from the change being tested.
        update(30);
        frames.clear();
        change();
        update(1);
        ASSERT_EQ(frames.size(), 1u) << name;
        EXPECT_EQ(frames[0], 0u) << name;
        // frames was cleared but offsets was not, so the newest entry is the one to read.
        EXPECT_EQ(offsets.back()[0], 0.5f) << name;
    }
}

// Driven as the viewer drives it: a tick updates the engine, and the view
// paints (taking the frame) only when a tick asked it to. A still view must
// cost nothing once its average is whole, and wake at the first change.
TEST_F(SoftwareEngine, AStillViewRestsOnceItsAverageIsWholeAndWakesAtAChange)
{
    ox::test::oxTestView view;
    engine->setView(&view);
    // From here on the engine waits until a frame has been taken before it computes the next. If
    // tick() did not call restorePreviousFrame, the average would stop after its first sub-frame.
    engine->setComputeFrameOnlyIfPreviousWasConsumed(true);
    int repaints = 0;
    // The view only counts redraw requests. Comparing the count before and after update() tells
    // whether this tick asked for a paint, and only then is the frame taken.
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const int asked = view.mRedraws;
            update();
            if (view.mRedraws > asked) {
                ++repaints;
                engine->restorePreviousFrame();
            }
        }
    };
    const auto expectWholeAverageThenRest = [&](const char* name) {
        // 40 ticks are 15 more than the average needs, so a sub-frame drawn too many would show in
        // the count.
        tick(40);
        ASSERT_EQ(frames.size(), 25u) << name << ": the average was cut short or drawn again";
        for (unsigned k = 0; k < 25; ++k)
            EXPECT_EQ(frames[k], k) << name;
        EXPECT_EQ(repaints, 25) << name << ": one repaint for each sub-frame";
        frames.clear();
        repaints = 0;
        tick(30);
        EXPECT_TRUE(frames.empty()) << name << ": a still view drew";
        EXPECT_EQ(repaints, 0) << name << ": a still view repainted the same picture";
    };
    expectWholeAverageThenRest("first frames");

    // These must break the rest at the very next tick. The last three only set marks on scene
    // objects, which the engine has to notice during its update.
    const std::vector<std::pair<const char*, std::function<void()>>> wakes = {
        {"camera move", [&] { engine->setCameraLocation(V3(0.3f, 0.0f, 8.0f), false, true); }},
        {"setting asking for a frame", [&] { engine->requestRedraw(); }},
        {"resize", [&] { engine->resizeContext(Wm4::Vector2<int>(kWidth + 4, kHeight)); }},
        {"material edit", [&] { box->setDirtyUp(ox::SF_MATERIAL); }},
        {"selection mark", [&] { scene->setDirty(0x200, false, false); }},
        {"light change", [&] { scene->setDirtyUp(ox::SF_LIGHT); }},
    };
    for (const auto& [name, change] : wakes) {
        frames.clear();
        repaints = 0;
        change();
        tick(1);
        ASSERT_EQ(frames.size(), 1u) << name << ": no frame at the first tick";
        EXPECT_EQ(frames[0], 0u) << name << ": the average did not start again";
        EXPECT_EQ(repaints, 1) << name;
        frames.clear();
        repaints = 0;
        // The rest of the new average, then rest again.
        tick(40);
        // The first sub-frame was cleared from the list above: 1 + 24 = 25.
        EXPECT_EQ(frames.size(), 24u) << name;
        frames.clear();
        repaints = 0;
        tick(20);
        EXPECT_TRUE(frames.empty()) << name << ": drew after the average";
        EXPECT_EQ(repaints, 0) << name << ": repainted after the average";
    }

    // The view keeps its picture through the rest: a paint of its own (an
    // expose) shows the whole average without a frame.
    const std::vector<std::uint32_t> shown = displayed();
    // Taking a frame that was already taken must neither start a new sub-frame nor alter the
    // picture.
    engine->restorePreviousFrame();
    tick(5);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(displayed(), shown);
    // The view is a local variable, so the engine must let go of it before the test body ends.
    engine->setView(nullptr);
}

// A held selection pulses: each step of the pulse shades the highlighted
// item's own pixels of the kept average, drawing no sub-frame, and the two
// ends stand at least 20 levels apart on its face; a change still starts
// the average again.
TEST_F(SoftwareEngine, AHeldSelectionPulsesOverTheKeptAverageWithoutDrawing)
{
    // Bright as the highlight material: the shading must show where the
    // tone curve is flattest.
    auto* bright = new ox::oxMaterialState;
    bright->setDiffuse(Wm4::ColorRGB(1.0f, 0.7f, 0.0f));
    box->setMaterialState(bright, true);
    scene->UpdateGS(true);
    ox::test::oxTestView view;
    engine->setView(&view);
    engine->setComputeFrameOnlyIfPreviousWasConsumed(true);
    // The source below reads this variable by reference, so assigning to it sets the shade for the
    // next pulse step.
    float share = 1.0f;
    engine->setHighlightShadeSource([&] { return share; });
    int repaints = 0;
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const int asked = view.mRedraws;
            update();
            if (view.mRedraws > asked) {
                ++repaints;
                engine->restorePreviousFrame();
            }
        }
    };
    // Picking reads what was drawn, so one frame is needed before the box's id can be asked for.
    tick(1);
    const unsigned cx = kWidth / 2, cy = kHeight / 2;
    const unsigned id = engine->pickObjectId(cx, cy, nullptr, nullptr);
    ASSERT_NE(id, 0u);
    // 0xFFFFFFFF is the answer for a pixel outside the view. It must be excluded here too, because
    // id + 1 below would wrap to 0 and leave an empty vector to write into.
    ASSERT_NE(id, 0xFFFFFFFFu);
    // Indexed by object id: an entry of 1 marks that object as highlighted, and the vector ends
    // right after the picked id.
    std::vector<uint8_t> highlighted(id + 1, 0);
    highlighted[id] = 1;
    // Selected as the viewer selects: the ids, then the scene's change mark.
    engine->editHierarchyUpdater().setHighlightedIds(highlighted);
    scene->setDirty(0x200, false, false);
    frames.clear();
    tick(40);
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(frames[0], 0u) << "the selection did not start the average again";

    // Row 0 of a screenshot is the bottom one; the box's face fills the centre.
    const auto shot = [&] {
        // A null pointer makes screenShot create a new image. Nobody else holds it, so once the
        // bytes are copied a reference is taken and dropped to release it.
        ox::oxImage* image = nullptr;
        EXPECT_TRUE(engine->screenShot(image));
        std::vector<uint8_t> bytes;
        if (image) {
            bytes.assign(image->GetData(), image->GetData() + std::size_t(kWidth) * kHeight * 4);
            image->IncrementReferences();
            image->DecrementReferences();
        }
        return bytes;
    };
    // Four bytes for each pixel, with channel c counted from red, and rows counted from the
    // bottom.
    const auto at = [](const std::vector<uint8_t>& bytes, unsigned x, unsigned y, unsigned c) {
        return int(bytes[(std::size_t(y) * kWidth + x) * 4 + c]);
    };
    // Taken at share 1, this is the unshaded reference that every step below is measured against.
    const std::vector<uint8_t> high = shot();
    const std::vector<std::uint32_t> average = displayed();
    const uint64_t before = engine->getHighlightOnlyFrames();
    struct Step {
        const char* name;
        float share;
    };
    const Step steps[] = {{"low end", ox::kHighlightLowEndShade},
                          {"half way", ox::HighlightPulseShade(0.5f)},
                          {"high end", 1.0f},
                          {"low end again", ox::HighlightPulseShade(0.0f)}};
    std::vector<uint8_t> low;
    for (const Step& step : steps) {
        frames.clear();
        repaints = 0;
        share = step.share;
        engine->requestHighlightRedraw();
        // Three ticks for one request: the first repaints, the other two must stay quiet.
        tick(3);
        EXPECT_TRUE(frames.empty()) << "case " << step.name << ": a pulse step drew a sub-frame";
        EXPECT_EQ(repaints, 1) << "case " << step.name;
        // The shade goes into the shown picture only. If it were written into the average, each
        // step would darken the result of the previous one.
        EXPECT_EQ(displayed(), average) << "case " << step.name << ": the kept average changed";
        const std::vector<uint8_t> picture = shot();
        ASSERT_EQ(picture.size(), high.size());
        // The face shades by the step's share; the background keeps its bytes.
        for (unsigned c = 0; c < 3; ++c) {
            // The tolerance leaves room for one level of rounding. At half the brightness, for
            // example, 201 may become 100 or 101.
            EXPECT_NEAR(at(picture, cx, cy, c), at(high, cx, cy, c) * step.share, 1.01) << "case " << step.name;
            EXPECT_EQ(at(picture, 1, 1, c), at(high, 1, 1, c)) << "case " << step.name;
        }
        // Exact comparison works because the first step stores this very constant.
        if (step.share == ox::kHighlightLowEndShade)
            low = picture;
    }
    // One shaded frame for each of the four steps, although each step ran three ticks.
    EXPECT_EQ(engine->getHighlightOnlyFrames() - before, 4u);
    ASSERT_FALSE(low.empty());
    // The largest difference over the three colour channels; a single channel that moves far
    // enough makes the pulse visible.
    int swing = 0;
    for (unsigned c = 0; c < 3; ++c)
        swing = std::max(swing, at(high, cx, cy, c) - at(low, cx, cy, c));
    EXPECT_GE(swing, 20) << "the pulse's ends are too close on the selected face";

    // A change in the held pulse still starts the average again.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"camera move", [&] { engine->setCameraLocation(V3(0.2f, 0.0f, 8.0f), false, true); }},
        {"selection cleared", [&] {
             engine->editHierarchyUpdater().setHighlightedIds({});
             scene->setDirty(0x200, false, false);
         }},
    };
    for (const auto& [name, change] : changes) {
        frames.clear();
        change();
        // A pulse step and a real change are now pending together. The change has to win, which
        // shows as a drawn sub-frame 0 instead of a shaded copy.
        engine->requestHighlightRedraw();
        tick(1);
        ASSERT_EQ(frames.size(), 1u) << name;
        EXPECT_EQ(frames[0], 0u) << name;
        // Completes the average, so that the next case again starts from a resting view.
        tick(40);
    }
    // Nothing highlighted: the shown frame is the average itself.
    share = ox::kHighlightLowEndShade;
    // The share is at its low end, so any shading still applied would make the screenshot darker
    // than the stored average.
    engine->requestHighlightRedraw();
    tick(1);
    const std::vector<uint8_t> cleared = shot();
    const std::vector<std::uint32_t> plain = displayed();
    // The screenshot counts rows from the bottom and the displayed buffer from the top, hence the
    // flipped row. Red sits in bits 16 to 23 there, but in byte 0 of the screenshot.
    const std::uint32_t centre = plain[std::size_t(kHeight - 1 - cy) * kWidth + cx];
    EXPECT_EQ(at(cleared, cx, cy, 0), int((centre >> 16) & 0xFF));
    engine->setView(nullptr);
}

TEST_F(SoftwareEngine, PicksGiveObjectDepthAndWorldNormal)
{
    update();
    // The box's front face (z = 1) fills the centre, 7 units from the eye.
    const unsigned cx = kWidth / 2, cy = kHeight / 2;
    float depth = 0.0f;
    Wm4::Vector3<float> normal;
    const unsigned id = engine->pickObjectId(cx, cy, &depth, &normal);
    ASSERT_NE(id, 0u);
    ASSERT_NE(id, 0xFFFFFFFFu);
    EXPECT_EQ(engine->pickObject(cx, cy), box.get());
    EXPECT_NEAR(depth, 7.0f, 1e-2f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-2f);
    EXPECT_NEAR(normal[1], 0.0f, 1e-2f);
    EXPECT_NEAR(normal[2], 1.0f, 1e-2f);

    // Valid columns end at kWidth - 1 and rows at kHeight - 1, so these are the first positions
    // outside. They give 0xFFFFFFFF, while a background pixel inside the view gives 0.
    EXPECT_EQ(engine->pickObjectId(kWidth, cy, nullptr, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(engine->pickObjectId(cx, kHeight, nullptr, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(engine->pickObjectId(0, 0, &depth, nullptr), 0u);
    // Where nothing was hit the depth is still written, as infinity, so the value from the earlier
    // pick does not linger.
    EXPECT_TRUE(std::isinf(depth));
    EXPECT_EQ(engine->pickObject(0, 0), nullptr);

    // A parallel camera: the depth counts from the near plane.
    engine->setCameraPerspective(false, true);
    engine->setCameraFrustum(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 50.0f, true);
    scene->UpdateGS(true);
    engine->forceRefresh();
    update();
    ASSERT_FALSE(context().camera->isPerspective());
    EXPECT_EQ(engine->pickObject(cx, cy), box.get());
    engine->pickObjectId(cx, cy, &depth, &normal);
    // The same face is 7 units from the eye and the near plane is at 1, so 7 - 1 = 6.
    EXPECT_NEAR(depth, 6.0f, 1e-2f);
    EXPECT_NEAR(normal[2], 1.0f, 1e-2f);
}

TEST_F(SoftwareEngine, PickedNormalsAreTheFacetsInWorldSpace)
{
    // Turned 30 degrees about y: the front face's normal is (sin 30, 0, cos 30).
    const float angle = 30.0f * 3.14159265f / 180.0f;
    Wm4::Matrix3<float> rotation;
    rotation.FromAxisAngle(V3(0, 1, 0), angle);
    box->editLocalTransform(true).SetRotate(rotation);
    scene->UpdateGS(true);
    update();
    Wm4::Vector3<float> normal;
    const unsigned id = engine->pickObjectId(kWidth / 2 - 3, kHeight / 2, nullptr, &normal);
    ASSERT_NE(id, 0u);
    // About (0.5, 0, 0.866). A normal left in the box's own space would still read (0, 0, 1) and
    // fail.
    const V3 expected = rotation * V3(0, 0, 1);
    EXPECT_NEAR(normal[0], expected[0], 1e-2f);
    EXPECT_NEAR(normal[1], expected[1], 1e-2f);
    EXPECT_NEAR(normal[2], expected[2], 1e-2f);
}

TEST_F(SoftwareEngine, ScreenShotUnpremultipliesAndFlipsRows)
{
    update();
    struct Row {
        const char* name;
        std::uint32_t argb;
        std::uint32_t rgba;
    };
    // Worked through for the half case: alpha is 128 and 0xff0000 / 128 = 130560. Red 64 * 130560
    // >> 16 = 127 (0x7F), green 32 gives 63 (0x3F) and blue 16 gives 31 (0x1F), all rounded down.
    // Alpha 1 brings a channel of 1 up to 255, and alpha 0 must give 0 without a division by zero.
    const Row rows[] = {
        {"opaque", 0xFF0A141Eu, 0xFF1E140Au},
        {"half: 64 * (0xff0000 / 128) >> 16", 0x80402010u, 0x801F3F7Fu},
        {"transparent", 0x00FFFFFFu, 0u},
        {"alpha 1", 0x01010101u, 0x01FFFFFFu},
    };
    // The pixels are written straight into the accumulated frame after the update, so that
    // screenShot converts known values and not rendered ones.
    sr::srColorBuffer& frame = *context().accumulationBuffer;
    auto* pixels = reinterpret_cast<std::uint32_t*>(frame.editData());
    // Row 0 of the colour buffer is the last row of the image.
    for (int i = 0; i < 4; ++i)
        pixels[i] = rows[i].argb;
    ox::oxImage* image = nullptr;
    ASSERT_TRUE(engine->screenShot(image));
    std::unique_ptr<ox::oxImage> owned(image);
    ASSERT_EQ(image->GetFormat(), ox::oxImage::IT_RGBA8888);
    ASSERT_EQ(image->GetBound(0), kWidth);
    ASSERT_EQ(image->GetBound(1), kHeight);
    const auto* shot = reinterpret_cast<const std::uint32_t*>(image->GetData());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shot[std::size_t(kHeight - 1) * kWidth + i], rows[i].rgba) << rows[i].name;

    // The right size is reused.
    ox::oxImage* again = image;
    // The image passed in already has the right size and format, so its memory is filled again and
    // the pointer stays the same.
    ASSERT_TRUE(engine->screenShot(again));
    EXPECT_EQ(again, image);
}

TEST_F(SoftwareEngine, AWrongImageHeldElsewhereIsReplacedNotDeleted)
{
    update();
    // The pointer holds the only reference. Its size of 3 by 3 does not fit the view, which forces
    // screenShot to supply another image.
    ox::oxPointer<ox::oxImage> held(new ox::oxImage(ox::oxImage::IT_RGBA8888, 3, 3, new unsigned char[36], "held"));
    ox::oxImage* image = held.get();
    ASSERT_TRUE(engine->screenShot(image));
    std::unique_ptr<ox::oxImage> owned(image);
    EXPECT_NE(image, held.get());
    // Still exactly one reference: the old image was neither released nor kept by the engine.
    EXPECT_EQ(held->GetReferences(), 1);
    EXPECT_EQ(held->GetBound(0), 3);
    EXPECT_EQ(image->GetBound(0), kWidth);

    // One nobody holds is freed (the sanitizers see a leak otherwise).
    ox::oxImage* unheld = new ox::oxImage(ox::oxImage::IT_RGBA8888, 2, 2, new unsigned char[16], "unheld");
    ASSERT_TRUE(engine->screenShot(unheld));
    std::unique_ptr<ox::oxImage> replaced(unheld);
    EXPECT_EQ(unheld->GetBound(0), kWidth);
}

TEST_F(SoftwareEngine, RawPixelsArePremultipliedAndZeroOverTransparentBackground)
{
    unsigned char* pixels = nullptr;
    // Given a null pointer, the call allocates the buffer with new[] and leaves it to the caller,
    // hence the array form of unique_ptr.
    ASSERT_TRUE(engine->renderToImageARGB32(pixels));
    std::unique_ptr<unsigned char[]> owned(pixels);
    // The call draws a sub-frame by itself; no update() came before it.
    EXPECT_EQ(frames.size(), 1u);
    const std::vector<std::uint32_t> shown = displayed();
    EXPECT_EQ(std::memcmp(pixels, shown.data(), shown.size() * 4), 0);

    scene->removeChild(box.get());
    // The colour is not black but its alpha is 0, so premultiplying must turn every channel into
    // 0. An unmultiplied background would leave 0.7, 0.5 and 0.2 in the bytes.
    engine->setBackgroundColor(Wm4::ColorRGBA(0.7f, 0.5f, 0.2f, 0.0f));
    engine->forceRefresh();
    scene->UpdateGS(true);
    // Repeated so that the averaging of later sub-frames is covered as well as the first one.
    for (int i = 0; i < 3; ++i) {
        unsigned char* empty = nullptr;
        ASSERT_TRUE(engine->renderToImageARGB32(empty));
        std::unique_ptr<unsigned char[]> freed(empty);
        for (int b = 0; b < kWidth * kHeight * 4; ++b)
            ASSERT_EQ(empty[b], 0) << "byte " << b;
    }
}

TEST_F(SoftwareEngine, CoreNumberIsHeldToARunnableRange)
{
    // hardware_concurrency() may return 0 when the number is unknown; the maximum with 64 covers
    // that case too.
    const unsigned limit = std::max(64u, std::thread::hardware_concurrency());
    const unsigned asked[] = {0, 1, 8, 64, 100000, 0xFFFFFFFFu};
    // 0 is raised to 1, values up to the limit pass unchanged, and larger ones are cut to the
    // limit.
    const unsigned expected[] = {1, 1, 8, 64, limit, limit};
    for (int i = 0; i < 6; ++i) {
        engine->setCoreNumber(asked[i]);
        EXPECT_EQ(context().coreNumber, expected[i]) << asked[i];
    }
}

TEST_F(SoftwareEngine, FrameBufferLargerThanTheViewportShowsNoStalePixels)
{
    update(3);
    // A smaller viewport inside a larger context: the border is never drawn
    // and must stay zero, whatever memory the new size received.
    engine->resizeContext(Wm4::Vector2<int>(kWidth + 8, kHeight + 8));
    engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kWidth, kHeight));
    // Freed just before, so the new buffers likely receive these bytes.
    for (int i = 0; i < 4; ++i) {
        auto* junk = static_cast<std::uint32_t*>(std::aligned_alloc(16, (kWidth + 8) * (kHeight + 8) * 4));
        std::fill_n(junk, (kWidth + 8) * (kHeight + 8), 0xDEADBEEFu);
        std::free(junk);
    }
    update(25);
    const sr::srColorBuffer& frame = *context().accumulationBuffer;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(frame.getData());
    const unsigned width = frame.getBufferWidth();
    ASSERT_EQ(width, unsigned(kWidth + 8));
    for (unsigned y = 0; y < frame.getBufferHeight(); ++y)
        for (unsigned x = 0; x < width; ++x) {
            // The viewport starts at the lower left corner while buffer rows run from the top. The
            // 8 spare rows are therefore the first ones in memory, and the 8 spare columns lie at
            // the right.
            const bool border = x >= unsigned(kWidth) || y < 8;
            if (border) {
                ASSERT_EQ(pixels[y * width + x], 0u) << "(" << x << ", " << y << ")";
            }
        }
}

TEST_F(SoftwareEngine, MaterialEditShowsAtTheNextUpdate)
{
    auto* red = new ox::oxMaterialState;
    red->setDiffuse(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    box->setMaterialState(red, true);
    scene->UpdateGS(true);
    update();
    const unsigned centre = unsigned(kHeight / 2) * kWidth + kWidth / 2;
    std::uint32_t pixel = displayed()[centre];
    // Lighting and tone curve decide how bright the red gets, so only a lower bound is checked.
    // Blue, which the material lacks, must be exactly 0.
    EXPECT_GT((pixel >> 16) & 0xFF, 40u);
    EXPECT_EQ(pixel & 0xFF, 0u);

    // Edited in place, as the material editor does, then marked.
    red->setDiffuse(Wm4::ColorRGB(0.0f, 0.0f, 1.0f));
    // The material object is still the same one, so this mark is what tells the engine that its
    // colour changed.
    box->setDirtyUp(ox::SF_MATERIAL);
    update();
    pixel = displayed()[centre];
    EXPECT_EQ((pixel >> 16) & 0xFF, 0u);
    EXPECT_GT(pixel & 0xFF, 40u);
}

TEST_F(SoftwareEngineThreads, TwentyFiveSubFramesGiveTheSameBytesOnOneAndEightCores)
{
    addBox(V3(2.0f, 1.0f, -1.0f), V3(0.7f, 0.6f, 0.5f));
    scene->UpdateGS(true);
    engine->setCoreNumber(1);
    update(25);
    const std::vector<std::uint32_t> single = displayed();
    engine->setCoreNumber(8);
    // Without the restart the finished average would simply stay on display, and the comparison
    // would pass without eight cores having drawn anything.
    engine->forceRefresh();
    update(25);
    // Compared exactly: the order in which threads finish must not influence even the last bit of
    // a pixel.
    EXPECT_EQ(displayed(), single);
}

} // namespace
