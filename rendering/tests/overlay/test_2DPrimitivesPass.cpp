/*
 * Draws overlay lines, points, cubes and rings into a small frame and compares pixels with
 * expected colours. The fixture first keeps a frame drawn without the overlay, then each test
 * attaches nodes, draws, reads the frame back and samples it where world points project. Another
 * test watches the gathering counter and the process-wide analyse callbacks, which report through
 * a global record. The projection test needs no scene. Nodes must have their world data updated
 * before a frame is drawn, which attach does for the node it is given.
 */
#include "rendering/overlay/ox2DPrimitivesPass.h"
#include "rendering/testsupport/oxTestEffectScene.h"

#include "scenegraph/geometry/oxDynamic2DGrid.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/nodes/oxNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vec3 = Wm4::Vector3<float>;

// Largest difference allowed per colour channel, in steps of 0 to 255; it absorbs rounding in the
// 8-bit image.
constexpr int kTolerance = 3;

class NearProjectionPass : public ox::ox2DPrimitivesPass {
public:
    NearProjectionPass() : ox::ox2DPrimitivesPass("Overlay") {}
    using ox::ox2DPrimitivesPass::computeNearProjMatrix;
};

// A frame of 64 x 24 pixels whose right half is a red wall at depth 6, with
// the overlay drawing into the 8-bit image last.
class GL2DPrimitivesPass : public ox::test::oxTestEffectScene {
protected:
    void SetUp() override
    {
        oxTestEffectScene::SetUp();
        setSize(64, 24);
        // The wall covers x from 0 to 20 at z = -6, so points with negative x have the background
        // behind them. Overlay items at z = -5 are in front of it and those at z = -7 behind.
        addWall(0.0f, 20.0f, -10.0f, 10.0f, -6.0f, Wm4::ColorRGB(0.8f, 0.2f, 0.2f));
        mOverlay = new ox::ox2DPrimitivesPass("Overlay");
        buildPipeline({}, {mOverlay});
        // The reference frame must be drawn while the pass is off. This also means that no
        // gathering has happened when a test starts.
        mOverlay->setEnabled(false);
        drawFrame();
        mPlain = readFrame();
        // A fatal failure in SetUp makes the test framework skip the test body, so tests can rely
        // on mPlain having pixels.
        ASSERT_FALSE(mPlain.empty());
        mOverlay->setEnabled(true);
    }

    // The pixel a world point falls in.
    std::pair<int, int> project(const Vec3& p) const
    {
        // Points are row vectors multiplied from the left, so the translation sits in row 3. After
        // the divide by w, clip x of 0 maps to 0.5 * 64 = column 32. The point must not lie in the
        // eye's plane, where w is 0.
        const Wm4::Matrix4<float>& vp = mCamera->getViewProjection();
        float clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = p.X() * vp(0, c) + p.Y() * vp(1, c) + p.Z() * vp(2, c) + vp(3, c);
        // Rounding down rather than towards zero keeps a point just left of the frame at -1
        // instead of moving it into column 0.
        return {int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(mWidth))),
                int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(mHeight)))};
    }

    // Adds the node to the scene and refreshes world transforms and bounds. Changes made to the
    // node or its children afterwards need another update, as in the ring test.
    template <typename T>
    T* attach(T* node)
    {
        mScene->attachChild(node);
        mScene->UpdateGS(true);
        return node;
    }
    // Builds a single segment. The draw method is a plain number here so that tests can pass the
    // mode under test directly.
    ox::oxLine* addLine(const Vec3& from, const Vec3& to, int method, const Wm4::ColorRGB& colour)
    {
        auto* line = new ox::oxLine(2, 2, false);
        line->setVertexPosition(0, from);
        line->setVertexPosition(1, to);
        line->setIndex(0, 0);
        line->setIndex(1, 1);
        line->setDrawMethod(ox::oxLine::DrawMethod(method));
        line->setColor(colour);
        return attach(line);
    }
    // Visible is yellow and hidden is blue, so the sampled colour tells which depth result the
    // pass used. The width of 3 keeps the sampled pixel covered if rounding shifts the point
    // slightly.
    ox::oxPoint* addPoint(const Vec3& at, int cullingMode)
    {
        auto* point = new ox::oxPoint(1);
        point->addPoint(0, at);
        point->setWidth(3.0f);
        point->setVisibleColor(Wm4::ColorRGB(1.0f, 1.0f, 0.0f));
        point->setHiddenColor(Wm4::ColorRGB(0.0f, 0.0f, 1.0f));
        point->setCullingMode(cullingMode);
        return attach(point);
    }

    std::array<int, 4> at(const std::vector<uint8_t>& frame, const Vec3& p) const
    {
        const auto [x, y] = project(p);
        return pixel(frame, x, y);
    }
    // Compares red, green and blue one by one and ignores alpha.
    static bool near(const std::array<int, 4>& got, std::array<int, 3> want)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[std::size_t(c)] - want[std::size_t(c)]) > kTolerance)
                return false;
        return true;
    }
    static std::string text(const std::array<int, 4>& p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }

    ox::ox2DPrimitivesPass* mOverlay = nullptr;
    // The frame without the overlay: the expected image where nothing is drawn, and the backdrop
    // for computing blended colours.
    std::vector<uint8_t> mPlain;
};

// What the callback saw last and how often it ran. The callback is a free function with no state
// of its own, so the record has to be global and is reset by the test that uses it.
struct AnalyseCalls {
    int calls = 0;
    ox::ox2DPrimitivesPass* pass = nullptr;
    ox::oxSpatial* root = nullptr;
};
AnalyseCalls gAnalyse;
void recordAnalyse(ox::ox2DPrimitivesPass* pass, ox::oxSpatial* root)
{
    ++gAnalyse.calls;
    gAnalyse.pass = pass;
    gAnalyse.root = root;
}
// A second, distinct function: registering it must succeed while a repeat of the first is refused.
void otherAnalyse(ox::ox2DPrimitivesPass*, ox::oxSpatial*)
{}

// The registry is process-wide: whatever a test registered goes again.
struct RegistryScope {
    // Runs even when a fatal assertion leaves the test early. Removing a function that is already
    // gone only returns false, so the test may also unregister by itself.
    ~RegistryScope()
    {
        ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(recordAnalyse);
        ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(otherAnalyse);
    }
};

} // namespace

TEST_F(GL2DPrimitivesPass, LinesAreDashedOrCulledWhereTheWallHidesThem)
{
    const Wm4::ColorRGB green(0.0f, 1.0f, 0.0f);
    // Each line runs from x = -4 to 4 and so crosses the wall's border at x = 0: its left part is
    // the control over the background, its right part meets the wall.
    addLine(Vec3(-4.0f, 1.0f, -7.0f), Vec3(4.0f, 1.0f, -7.0f), 2, green);   // dashed depth, behind
    addLine(Vec3(-4.0f, -1.0f, -5.0f), Vec3(4.0f, -1.0f, -5.0f), 2, green); // dashed depth, in front
    addLine(Vec3(-4.0f, 2.2f, -7.0f), Vec3(4.0f, 2.2f, -7.0f), 4, green);   // depth culled, behind
    drawFrame();
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());

    struct RowCount {
        int leftOn = 0, leftAll = 0, rightOn = 0, rightAll = 0;
    };
    // Along each line, its ends and the wall's border left out.
    auto count = [&](float y, float z) {
        RowCount row;
        // y and z are constant along a line, so the pixel row of its midpoint serves for the whole
        // line.
        const int py = project(Vec3(0.0f, y, z)).second;
        const int first = project(Vec3(-4.0f, y, z)).first + 2;
        const int last = project(Vec3(4.0f, y, z)).first - 2;
        for (int x = first; x <= last; ++x) {
            // With a width of 64 this skips columns 30 to 33, where a pixel could belong to either
            // side of the border.
            if (x >= mWidth / 2 - 2 && x <= mWidth / 2 + 1)
                continue;
            const bool on = near(pixel(frame, x, py), {0, 255, 0});
            (x < mWidth / 2 ? row.leftAll : row.rightAll)++;
            (x < mWidth / 2 ? row.leftOn : row.rightOn) += on;
        }
        return row;
    };
    const RowCount behind = count(1.0f, -7.0f);
    EXPECT_EQ(behind.leftOn, behind.leftAll) << "solid over the background";
    EXPECT_GT(behind.rightOn, 0) << "dashed behind the wall";
    // At least five pixels must be missing, so a solid line with a few stray misses does not pass
    // as dashed.
    EXPECT_LT(behind.rightOn, behind.rightAll - 4) << "dashed behind the wall";
    const RowCount front = count(-1.0f, -5.0f);
    EXPECT_EQ(front.leftOn, front.leftAll);
    EXPECT_EQ(front.rightOn, front.rightAll) << "solid in front of the wall";
    const RowCount culled = count(2.2f, -7.0f);
    EXPECT_EQ(culled.leftOn, culled.leftAll) << "drawn over the background";
    EXPECT_EQ(culled.rightOn, 0) << "removed behind the wall";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GL2DPrimitivesPass, PointsTakeTheHiddenColourBehindTheWallAndAreNeverClipped)
{
    struct PointRow {
        const char* name;
        Vec3 at;
        int cullingMode;
        std::array<int, 3> colour; // {-1}: not drawn
    };
    const PointRow rows[] = {
        {"behind the wall", Vec3(2.0f, -1.5f, -7.0f), 0, {0, 0, 255}},
        {"in front of the wall", Vec3(2.0f, 1.0f, -5.0f), 0, {255, 255, 0}},
        // Deeper than anything drawn: hidden, yet drawn.
        {"past the far plane", Vec3(-12.0f, -6.0f, -150.0f), 0, {0, 0, 255}},
        {"before the near plane", Vec3(-0.2f, 0.06f, -0.5f), 0, {255, 255, 0}},
        {"always drawn (mode 2)", Vec3(-3.0f, 1.0f, -5.0f), 2, {255, 255, 0}},
        {"never drawn (mode 1)", Vec3(-2.0f, -1.5f, -5.0f), 1, {-1, 0, 0}},
    };
    for (const PointRow& row : rows)
        addPoint(row.at, row.cullingMode);
    drawFrame();
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());
    // Six points were added and only the one with mode 1 is left out. The points beyond the far
    // plane and before the near plane are still gathered, so the view volume does not remove them.
    EXPECT_EQ(mOverlay->getPoints().size(), 5u);
    for (const PointRow& row : rows) {
        const std::array<int, 4> got = at(frame, row.at);
        // The marker needs its own branch: near would accept -1 as equal to a channel of 0, since
        // they differ by less than the tolerance. A point that is not drawn must leave the plain
        // pixel exactly unchanged.
        if (row.colour[0] < 0)
            EXPECT_EQ(got, at(mPlain, row.at)) << row.name;
        else
            EXPECT_TRUE(near(got, row.colour)) << row.name << ": " << text(got);
    }
}

TEST_F(GL2DPrimitivesPass, CubeFacesUseTheBackTransparencyOnlyOverGeometry)
{
    auto* cube = new ox::oxSelectionCube();
    for (uint32_t face = 0; face < 6; ++face)
        cube->setFaceColor(face, Wm4::ColorRGB(0.0f, 1.0f, 0.0f));
    cube->setEdgeColor(Wm4::ColorRGB(0.0f, 1.0f, 0.0f));
    // Both transparency values act as opacity: 1 covers the background completely, 0.25 lets three
    // quarters of the wall through.
    cube->setFrontDepthFaceTransparency(1.0f);
    cube->setBackDepthFaceTransparency(0.25f);
    // The transform is set before attach so that the update there already includes it.
    cube->editLocalTransform(true).SetScale(Vec3(3.0f, 1.0f, 0.5f));
    cube->editLocalTransform(true).SetTranslate(Vec3(0.0f, 0.0f, -9.0f));
    attach(cube);
    drawFrame();
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_EQ(mOverlay->getSelectionCubes().size(), 1u);
    // Inside the box's outline, away from its edges.
    const Vec3 overBackground(-1.5f, 0.0f, -8.5f);
    // Both samples lie at z = -8.5, deeper than the wall at -6, so only the one with positive x
    // has geometry in front of it.
    const Vec3 overWall(1.5f, 0.0f, -8.5f);
    EXPECT_TRUE(near(at(frame, overBackground), {0, 255, 0})) << text(at(frame, overBackground));
    const std::array<int, 4> wall = at(mPlain, overWall);
    // One layer of green over the plain wall pixel: a green channel of 100 becomes 0.25 * 255 +
    // 0.75 * 100, rounded to 139. Blending two faces there would leave only 0.5625 of the wall and
    // fail.
    const std::array<int, 3> blended = {int(std::lround(0.75 * wall[0])), int(std::lround(0.25 * 255 + 0.75 * wall[1])),
                                        int(std::lround(0.75 * wall[2]))};
    EXPECT_TRUE(near(at(frame, overWall), blended)) << text(at(frame, overWall)) << " over " << text(wall);
}

TEST_F(GL2DPrimitivesPass, ARingFadesOnItsFarHalf)
{
    // A ring of radius 1 in a horizontal plane around its parent's origin,
    // below the eye: its near half is the lower part of the ellipse seen.
    auto* centre = attach(new ox::oxNode());
    centre->editLocalTransform(true).SetTranslate(Vec3(-2.5f, -1.2f, -5.0f));
    const int segments = 64;
    // 64 vertices but 65 indices, because the last index returns to vertex 0 and closes the ring.
    auto* ring = new ox::oxLine(segments, segments + 1, true);
    for (int i = 0; i < segments; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / float(segments);
        // Step 16 is a quarter turn and gives (0, 0, 1), which the parent moves to z = -4, the
        // near sample; step 48 gives z = -6, the far one.
        ring->setVertexPosition(uint32_t(i), Vec3(std::cos(angle), 0.0f, std::sin(angle)));
        ring->setIndex(uint32_t(i), uint32_t(i));
    }
    ring->setIndex(uint32_t(segments), 0);
    ring->setDrawMethod(ox::oxLine::DrawMethod(3));
    ring->setWidth(3.0f);
    ring->setColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    centre->attachChild(ring);
    // The parent was moved and the ring added after attach had updated the scene, so the update
    // has to be repeated before drawing.
    mScene->UpdateGS(true);
    drawFrame();
    const std::vector<uint8_t> frame = readFrame();
    ASSERT_FALSE(frame.empty());
    const Vec3 nearPoint(-2.5f, -1.2f, -4.0f);
    // The ring spans x from -3.5 to -1.5, clear of the wall, so the fading comes from the ring's
    // own far half and not from being hidden.
    const Vec3 farPoint(-2.5f, -1.2f, -6.0f);
    EXPECT_TRUE(near(at(frame, nearPoint), {255, 0, 0})) << text(at(frame, nearPoint));
    // Desaturated red (0.8125, 0.5625, 0.5625) at opacity 0.2.
    const std::array<int, 4> under = at(mPlain, farPoint);
    // For a backdrop of 100 in red this is 0.2 * 0.8125 * 255 + 0.8 * 100, rounded to 121.
    const std::array<int, 3> faded = {int(std::lround(0.2 * 0.8125 * 255 + 0.8 * under[0])),
                                      int(std::lround(0.2 * 0.5625 * 255 + 0.8 * under[1])),
                                      int(std::lround(0.2 * 0.5625 * 255 + 0.8 * under[2]))};
    EXPECT_TRUE(near(at(frame, farPoint), faded)) << text(at(frame, farPoint)) << " over " << text(under);
}

TEST_F(GL2DPrimitivesPass, ListsAreGatheredOnlyOnTheirBitsAndAfterARemoval)
{
    // Declared before registering, so the cleanup covers every way out of the test.
    RegistryScope scope;
    gAnalyse = {};
    EXPECT_TRUE(ox::ox2DPrimitivesPass::RegisterAnalyseFunction(recordAnalyse));
    EXPECT_FALSE(ox::ox2DPrimitivesPass::RegisterAnalyseFunction(recordAnalyse));
    EXPECT_TRUE(ox::ox2DPrimitivesPass::RegisterAnalyseFunction(otherAnalyse));

    ox::oxLine* line = addLine(Vec3(-4.0f, 1.0f, -5.0f), Vec3(4.0f, 1.0f, -5.0f), 0, Wm4::ColorRGB(0, 1, 0));
    auto* hiddenGroup = attach(new ox::oxNode());
    hiddenGroup->attachChild(new ox::oxLine(2, 2, false));
    hiddenGroup->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    // Off its own plane (x = 0) the camera sees the grid's lines.
    auto* grid = new ox::oxDynamic2DGrid();
    grid->editLocalTransform(true).SetTranslate(Vec3(-3.0f, 0.0f, 0.0f));
    attach(grid);
    drawFrame();
    const int gatherings = mOverlay->getGatherings();
    EXPECT_EQ(mOverlay->getLines().size(), 1u) << "the hidden group's line stays out";
    ASSERT_EQ(mOverlay->getGrids().size(), 1u);
    // The callback runs once per gathering. The totals can only match because the fixture's own
    // frame was drawn with the pass disabled, before the callback was registered.
    EXPECT_EQ(gAnalyse.calls, gatherings);
    EXPECT_EQ(gAnalyse.pass, mOverlay);
    EXPECT_EQ(gAnalyse.root, mScene.get());
    EXPECT_FALSE(grid->getSegments().empty()) << "refreshed for the camera";

    // A change made just before one frame, and whether that frame must gather the lists again.
    struct BitsRow {
        const char* name;
        std::function<void()> change;
        bool gathers;
    };
    // The rows share one scene and run in order, so their effects add up: the line's culling mode
    // is changed and put back, and the group stays shown at the end.
    const BitsRow rows[] = {
        {"nothing", [] {}, false},
        {"world data only", [&] { mScene->setDirty(ox::SF_WORLD_DATA, false, false); }, false},
        {"a camera", [&] { mScene->setDirty(ox::SF_CAMERA, false, false); }, false},
        {"a bound", [&] { line->setDirty(ox::SF_WORLD_BOUND, false, false); }, true},
        {"culling mode 2", [&] { line->setCullingMode(ox::oxSpatial::CULLING_SHOWN); }, true},
        {"culling mode 0", [&] { line->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND); }, true},
        {"a hidden group shown", [&] { hiddenGroup->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND); }, true},
    };
    int expected = gatherings;
    for (const BitsRow& row : rows) {
        row.change();
        drawFrame();
        // The flag adds 0 or 1, so the seven rows raise the count by four in total.
        expected += row.gathers;
        EXPECT_EQ(mOverlay->getGatherings(), expected) << "case " << row.name;
    }
    // The first line plus the one in the group, which is now shown.
    EXPECT_EQ(mOverlay->getLines().size(), 2u);

    // A removal raises none of the bits (they are cleared here) yet the
    // removed line leaves the lists instead of being drawn from a dangling
    // pointer.
    ASSERT_TRUE(mScene->removeChild(line));
    mScene->Clean_Flags();
    drawFrame();
    EXPECT_EQ(mOverlay->getGatherings(), expected + 1);
    EXPECT_EQ(mOverlay->getLines().size(), 1u);

    // Only the grid's refresh happened: nothing of it is drawn.
    ASSERT_TRUE(mScene->removeChild(hiddenGroup));
    drawFrame();
    // An exact comparison without tolerance, possible because no overlay pixel should have been
    // written. The grid is still in the scene.
    EXPECT_EQ(readFrame(), mPlain);

    EXPECT_TRUE(ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(recordAnalyse));
    EXPECT_FALSE(ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(recordAnalyse));
    const int calls = gAnalyse.calls;
    // Marks a bound as changed, a kind of change that led to a new gathering above, so an
    // unchanged call count means the callback is really gone.
    mScene->setDirty(ox::SF_WORLD_BOUND, false, false);
    drawFrame();
    EXPECT_EQ(gAnalyse.calls, calls) << "no longer called";
    EXPECT_TRUE(ox::ox2DPrimitivesPass::UnregisterAnalyseFunction(otherAnalyse));
}

TEST(OverlayProjection, TheOverlayKeepsTheFieldOfViewWithItsOwnNearPlane)
{
    NearProjectionPass pass;
    ox::oxCamera camera;
    // Right bound 0.05 at near distance 0.1 is a slope of 0.5, so the same view with a near plane
    // at 1 has bounds of 0.5.
    camera.SetFrustum(-0.05f, 0.05f, -0.05f, 0.05f, 0.1f, 100.0f);
    camera.updateMatrices();
    Wm4::Matrix4<float> overlay;
    pass.computeNearProjMatrix(&camera, overlay);
    // 2 n / (r1 - r0) with n = 1: right bounds of +-0.5.
    EXPECT_FLOAT_EQ(1.0f / overlay(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(1.0f / overlay(1, 1), 0.5f);
    // Both give 2: 2 * 0.1 / 0.1 for the camera and 2 * 1 / 1 for the overlay.
    EXPECT_FLOAT_EQ(overlay(0, 0), camera.getProjection()(0, 0));
    // (f + n) / (f - n) tends to 1 as f grows; a far plane of 100 with near 1 would give about
    // 1.02 and fail.
    EXPECT_FLOAT_EQ(overlay(2, 2), 1.0f) << "the far plane is pushed out";
    // The matching limit of -2 f n / (f - n) is -2 n, which is -2 for a near plane at 1.
    EXPECT_FLOAT_EQ(overlay(3, 2), -2.0f);
}
