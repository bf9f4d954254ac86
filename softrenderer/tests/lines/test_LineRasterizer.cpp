/*
 * Draws small line sets into a tiled colour buffer and compares pixels, tile bins and tile
 * rectangles with values worked out by hand, from geometry or by a second kernel path. resize()
 * sets up buffer, camera and rasteriser; set() makes a line set, draw() clears the colours and
 * renders, and pixel() or written() read the result. Depth keys placed with setDepth() stay until
 * the next resize(), because drawing clears colours only. A colour word of 0 counts as not written
 * throughout.
 */
#include "softrenderer/lines/srLineRasterizer.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;
using Lines = sr::srLineRasterizer;

// Alpha is the top byte. At 0xFF the dither drops no pixel, so coverage tests see the whole shape.
constexpr std::uint32_t kRed = 0xFFFF0000u;

// A parallel camera whose screen coordinates equal world x and y (no
// sub-pixel offset), looking down -z from z = 10: world depth z = 0 lies at
// clip depth near the middle of [1, 100].
class LineRasterizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        resize(64, 64, 16);
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // Replaces the buffer and returns the camera to the parallel view. The old buffer is freed
    // here, so the rasteriser must be handed the new one, and a test that wants a perspective
    // camera or its own depth keys must set them after this call.
    void resize(unsigned width, unsigned height, unsigned tile)
    {
        mBuffer = std::make_unique<sr::srDrawBuffer>();
        mBuffer->setTilePixelSize(tile);
        mBuffer->setScreenSize(width, height);
        mBuffer->editColorBuffer().clear();
        mCamera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
        mCamera.setPerspective(false);
        mCamera.SetFrustum(0.0f, float(width), 0.0f, float(height), 1.0f, 100.0f);
        mCamera.updateMatrices();
        mLines.setCamera(&mCamera);
        mLines.setDrawBuffer(mBuffer.get());
        // With no offset, pixel (x, y) is sampled at exactly world (x, y). The expected coverage
        // in the tests below is computed for these integer positions.
        mLines.setSubPixelOffset(Wm4::Vector2<float>(0.0f, 0.0f));
        mLines.setNoThreads(1);
    }

    // Returns a plain pointer. The reference pushed into mVertexBuffers keeps the buffer alive
    // until the fixture goes, so sets from earlier draws stay usable.
    ox::oxVertexBuffer* vertices(const std::vector<V3>& points)
    {
        mVertexBuffers.push_back(ox::test::makeTestVertices(points, ox::test::oxTestMeshLayout()));
        return mVertexBuffers.back().get();
    }
    ox::oxIndexBuffer* indices(const std::vector<int>& values)
    {
        mIndexBuffers.push_back(ox::test::makeTestIndices(values));
        return mIndexBuffers.back().get();
    }

    // An empty index list leaves the index buffer null, which makes the rasteriser draw one point
    // per vertex instead of segments.
    Lines::tGenericLineSet set(const std::vector<V3>& points, const std::vector<int>& index, float width,
                               int mode = Lines::eAlwaysVisible, float dash = 0.0f, std::uint32_t color = kRed)
    {
        Lines::tGenericLineSet s;
        s.vertexBuffer = vertices(points);
        s.indexBuffer = index.empty() ? nullptr : indices(index);
        s.width = width;
        s.depthMode = mode;
        s.dashLength = dash;
        s.color = color;
        return s;
    }

    std::uint32_t pixel(unsigned x, unsigned y) const
    {
        // Pixels are stored tile by tile, so pixelIndex() has to turn the screen position into the
        // word's place; y * width + x would read another pixel.
        return reinterpret_cast<const std::uint32_t*>(mBuffer->getColorBuffer().getData())[mBuffer->pixelIndex(x, y)];
    }
    // Takes a key, not a distance: larger is nearer, and 0 means that no surface is there.
    void setDepth(unsigned x, unsigned y, float value)
    {
        mBuffer->editScreenBuffer().editDepth()[mBuffer->pixelIndex(x, y)] = value;
    }
    std::set<std::pair<unsigned, unsigned>> written() const
    {
        std::set<std::pair<unsigned, unsigned>> out;
        for (unsigned y = 0; y < mBuffer->getScreenHeight(); ++y)
            for (unsigned x = 0; x < mBuffer->getScreenWidth(); ++x)
                if (pixel(x, y) != 0)
                    out.insert({x, y});
        return out;
    }
    // The frame index selects the dither pattern, so it matters only for translucent sets. Depth
    // keys are left as they are.
    void draw(const std::vector<Lines::tGenericLineSet>& sets, unsigned frame = 0)
    {
        mBuffer->editColorBuffer().clear();
        mLines.setCurrentLines(sets);
        mLines.setFrameIndex(frame);
        mLines.renderLines();
    }

    std::unique_ptr<sr::srDrawBuffer> mBuffer;
    ox::oxCamera mCamera;
    Lines mLines;
    std::vector<ox::oxPointer<ox::oxVertexBuffer>> mVertexBuffers;
    std::vector<ox::oxPointer<ox::oxIndexBuffer>> mIndexBuffers;
};

TEST_F(LineRasterizer, SegmentCountsOfStripsListsAndPoints)
{
    const std::vector<V3> five{{1, 1, 0}, {5, 1, 0}, {9, 1, 0}, {13, 1, 0}, {17, 1, 0}};
    auto strip = set(five, {0, 1, 2, 3, 4}, 1.0f);
    strip.isStrip = true;
    draw({strip, set(five, {0, 1, 2, 3, 4}, 1.0f), set(five, {}, 1.0f), set(five, {0}, 1.0f)});
    // Five indices as a strip join neighbours into 4 segments. As a list they make 2 pairs and the
    // fifth is dropped. Without indices each of the five vertices is a point, and a single index
    // makes no segment.
    EXPECT_EQ(mLines.getSegmentCount(0), 4u);
    EXPECT_EQ(mLines.getSegmentCount(1), 2u);
    EXPECT_EQ(mLines.getSegmentCount(2), 5u);
    EXPECT_EQ(mLines.getSegmentCount(3), 0u);
}

TEST_F(LineRasterizer, APointOfWidthFourCoversSixteenPixels)
{
    draw({set({{10.5f, 10.5f, 0}}, {}, 4.0f)});
    std::set<std::pair<unsigned, unsigned>> expected;
    // The square reaches from 10.5 - 2 = 8.5 to 12.5 in both directions, so the integer samples 9,
    // 10, 11 and 12 fall inside.
    for (unsigned y = 9; y <= 12; ++y)
        for (unsigned x = 9; x <= 12; ++x)
            expected.insert({x, y});
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(pixel(10, 10), kRed);
}

TEST_F(LineRasterizer, WidthsThatAreNotPositiveAndFiniteDrawNothing)
{
    // Infinity passes a plain test for width > 0 and NaN fails every ordered comparison, so both
    // need to be covered beside zero and negative widths.
    for (float width : {0.0f, -2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        draw({set({{10.5f, 10.5f, 0}, {40.5f, 30.5f, 0}}, {0, 1}, width)});
        EXPECT_TRUE(written().empty()) << width;
    }
}

TEST_F(LineRasterizer, BinsKeepSetAndSegmentOrder)
{
    // Tiles of 16: the first segment crosses tiles 0 and 1, the second lies in tile 1.
    auto a = set({{2.5f, 2.5f, 0}, {28.5f, 2.5f, 0}, {20.5f, 5.5f, 0}, {24.5f, 5.5f, 0}}, {0, 1, 2, 3}, 1.0f);
    // Shares tile 1 with both segments of the first set, so that bin shows the order across sets
    // as well as within one.
    auto b = set({{18.5f, 8.5f, 0}, {22.5f, 8.5f, 0}}, {0, 1}, 1.0f);
    draw({a, b});
    using Bin = std::vector<std::pair<unsigned, unsigned>>;
    // A bin entry is a pair of set number and segment number. Entries must stay in submission
    // order, since it decides which colour ends up on top where lines overlap.
    EXPECT_EQ(mLines.getTileBin(0), (Bin{{0, 0}}));
    EXPECT_EQ(mLines.getTileBin(1), (Bin{{0, 0}, {0, 1}, {1, 0}}));
    EXPECT_TRUE(mLines.getTileBin(2).empty());
}

TEST_F(LineRasterizer, MoreThan256TileColumnsBinEverySegmentToItsOwnTiles)
{
    // Tiles of 4 over 1100 pixels: 275 columns, more than eight bits hold.
    resize(1100, 8, 4);
    draw({set({{1030.5f, 2.5f, 0}, {1090.5f, 2.5f, 0}}, {0, 1}, 1.0f)});
    const auto rect = mLines.getSegmentTileRect(0, 0);
    // 1030.5 / 4 lies in column 257 and 1090.5 / 4 in column 272. Cut to eight bits these would
    // become 1 and 16.
    EXPECT_EQ(rect.firstColumn, 257);
    EXPECT_EQ(rect.lastColumn, 272);
    // Columns 1 to 16 are where wrapped numbers would put the segment. They span pixels 4 to 67,
    // which is why bin 1 and pixel 60 have to stay empty.
    EXPECT_TRUE(mLines.getTileBin(1).empty());
    EXPECT_EQ(mLines.getTileBin(260).size(), 1u);
    EXPECT_EQ(pixel(1060, 2), kRed);
    EXPECT_EQ(pixel(60, 2), 0u);
}

TEST_F(LineRasterizer, SixteenBitIndicesAreWidened)
{
    ox::oxPointer<ox::oxIndexBuffer> shorts(new ox::oxIndexBuffer(2, ox::oxIndexBuffer::IBT_16));
    shorts->GetShortData()[0] = 0;
    shorts->GetShortData()[1] = 1;
    auto s = set({{4.5f, 20.5f, 0}, {40.5f, 20.5f, 0}}, {}, 1.0f);
    // Takes the place of the null index buffer, turning the two points into one segment. The local
    // pointer keeps the index buffer alive over the draw.
    s.indexBuffer = shorts.get();
    draw({s});
    EXPECT_EQ(mLines.getSegmentCount(0), 1u);
    // Row 20 lies exactly half the width from the axis at 20.5, so this also relies on that border
    // being counted as covered.
    EXPECT_EQ(pixel(20, 20), kRed);
}

TEST_F(LineRasterizer, IndicesPastTheVerticesDrawNothing)
{
    draw({set({{4.5f, 20.5f, 0}, {40.5f, 20.5f, 0}}, {0, 7, 1, 0}, 1.0f)});
    // Index 7 has no vertex, yet its segment is still counted. Its rectangle is empty, so it
    // reaches no tile, and the second segment keeps its number 1.
    EXPECT_EQ(mLines.getSegmentCount(0), 2u);
    EXPECT_TRUE(mLines.getSegmentTileRect(0, 0).empty());
    EXPECT_EQ(pixel(20, 20), kRed) << "the valid segment";
}

TEST_F(LineRasterizer, EqualDepthIsHiddenAndEmptyDepthIsBehind)
{
    // The key of a segment at world z = 0, as the rasteriser projects it.
    const float key = 1.0f / (mCamera.getViewProjection()[3][2] + 1.0f);
    // Three surfaces under the line: one at its own depth, one farther with half the key and one
    // nearer with one and a half times the key. Pixel 8 gets none.
    setDepth(10, 20, key);
    setDepth(12, 20, key * 0.5f);
    setDepth(14, 20, key * 1.5f);
    mLines.setCurrentLines({set({{4.5f, 20.5f, 0}, {40.5f, 20.5f, 0}}, {0, 1}, 1.0f, Lines::eDepthTested)});
    mBuffer->editColorBuffer().clear();
    mLines.renderLines();
    EXPECT_EQ(pixel(8, 20), kRed) << "empty depth";
    EXPECT_EQ(pixel(10, 20), 0u) << "equal depth";
    EXPECT_EQ(pixel(12, 20), kRed) << "farther surface";
    EXPECT_EQ(pixel(14, 20), 0u) << "nearer surface";
}

TEST_F(LineRasterizer, DashesOfSixPixelsPhasedByTheScreenCentre)
{
    // Two collinear segments of one direction show the same dashes where they overlap.
    draw({set({{0.5f, 30.5f, 0}, {63.5f, 30.5f, 0}}, {0, 1}, 1.0f, Lines::eAlwaysVisible, 6.0f)});
    std::vector<bool> first;
    for (unsigned x = 1; x < 63; ++x)
        first.push_back(pixel(x, 30) != 0);
    // Starts 20 pixels further right. Were the dashes counted from the segment's first end, the
    // pattern would shift by 20, which is 8 within the period of 12, and the comparison would
    // fail.
    draw({set({{20.5f, 30.5f, 0}, {63.5f, 30.5f, 0}}, {0, 1}, 1.0f, Lines::eAlwaysVisible, 6.0f)});
    // The list begins at pixel 1, so entry x - 1 belongs to pixel x.
    for (unsigned x = 21; x < 63; ++x)
        EXPECT_EQ(pixel(x, 30) != 0, first[x - 1]) << x;
    // Runs of six between the changes.
    std::vector<unsigned> changes;
    // Records each x whose state differs from that of pixel x - 1.
    for (unsigned x = 2; x < 63; ++x)
        if (first[x - 1] != first[x - 2])
            changes.push_back(x);
    // A solid or an empty line has no changes and would pass the loop below without a single
    // check. Dashes of six give at least ten changes over these 61 positions.
    ASSERT_GE(changes.size(), 4u);
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 6u);
}

TEST_F(LineRasterizer, ModeZeroWithoutDashesIsDepthTested)
{
    // At world z = 0 the clip depth of this parallel camera is the matrix's translation term
    // alone, and the key is 1 / (depth + 1).
    const float key = 1.0f / (mCamera.getViewProjection()[3][2] + 1.0f);
    // The left half gets a surface nearer than the line, which hides it; the right half is empty,
    // so the line shows there.
    for (unsigned x = 0; x < 64; ++x)
        setDepth(x, 20, x < 32 ? key * 2.0f : 0.0f);
    mLines.setCurrentLines({set({{4.5f, 20.5f, 0}, {60.5f, 20.5f, 0}}, {0, 1}, 1.0f, Lines::eDashWhenHidden)});
    mBuffer->editColorBuffer().clear();
    mLines.renderLines();
    for (unsigned x = 6; x < 60; ++x)
        EXPECT_EQ(pixel(x, 20) != 0, x >= 32) << x;
    // With dashes the hidden part is dashed, the visible part solid.
    mLines.setCurrentLines({set({{4.5f, 20.5f, 0}, {60.5f, 20.5f, 0}}, {0, 1}, 1.0f, Lines::eDashWhenHidden, 6.0f)});
    mBuffer->editColorBuffer().clear();
    mLines.renderLines();
    int hidden = 0;
    for (unsigned x = 6; x < 60; ++x) {
        if (x >= 32)
            EXPECT_NE(pixel(x, 20), 0u) << x;
        else
            hidden += pixel(x, 20) != 0;
    }
    // Pixels 6 to 31 are 26 hidden ones. Six on and six off draws 12 to 14 of them, so these
    // bounds rule out both a hidden part left out and one drawn solid.
    EXPECT_GT(hidden, 6);
    EXPECT_LT(hidden, 20);
}

TEST_F(LineRasterizer, HalfAlphaWritesHalfOfEveryBlockAndEachPixelHalfTheFrames)
{
    // A 16-pixel-wide segment over a whole tile row band: every aligned 4 x 4
    // block inside gets 8 pixels per frame; over 16 frames each pixel 8 times.
    const auto band = set({{0.0f, 8.0f, 0}, {64.0f, 8.0f, 0}}, {0, 1}, 16.0f, Lines::eAlwaysVisible, 0.0f, 0x80FF0000u);
    std::vector<int> counts(64 * 16, 0);
    for (unsigned frame = 0; frame < 16; ++frame) {
        draw({band}, frame);
        // The band's ends lie at x = 0 and x = 64. Leaving out the first and last four columns
        // keeps the counts free of what happens at the end borders.
        for (unsigned by = 0; by < 16; by += 4)
            for (unsigned bx = 4; bx < 60; bx += 4) {
                int inBlock = 0;
                for (unsigned y = by; y < by + 4; ++y)
                    for (unsigned x = bx; x < bx + 4; ++x)
                        inBlock += pixel(x, y) != 0;
                ASSERT_EQ(inBlock, 8) << "frame " << frame << " block " << bx << ", " << by;
            }
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 64; ++x)
                counts[y * 64 + x] += pixel(x, y) != 0;
    }
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 4; x < 60; ++x)
            EXPECT_EQ(counts[y * 64 + x], 8) << x << ", " << y;
}

TEST(LineDither, EachPixelMeetsEveryThresholdOnceInSixteenFrames)
{
    // A pixel that meets all sixteen thresholds once is drawn equally often as its neighbours over
    // a full cycle, so a translucent line averages to its alpha with no fixed pattern left.
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned lane = 0; lane < 4; ++lane) {
            std::set<float> seen;
            for (unsigned frame = 0; frame < 16; ++frame)
                seen.insert(sr::srLineRasterizer::DitherThreshold(frame, row, lane));
            EXPECT_EQ(seen.size(), 16u) << row << ", " << lane;
        }
}

TEST_F(LineRasterizer, SegmentsBehindTheEye)
{
    // A perspective camera at the origin looking down -z.
    mCamera.SetFrame(V3(0, 0, 0), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
    mCamera.setPerspective(true);
    mCamera.SetFrustum(60.0f, 1.0f, 0.5f, 100.0f);
    mCamera.updateMatrices();
    mLines.setSubPixelOffset(Wm4::Vector2<float>(0.5f, 0.5f));
    // Both z values are positive while the camera looks down -z, so nothing can be projected and
    // the segment must get an empty rectangle.
    draw({set({{-1, 0.2f, 5}, {1, 0.2f, 6}}, {0, 1}, 2.0f)});
    EXPECT_TRUE(written().empty()) << "both ends behind";
    EXPECT_TRUE(mLines.getSegmentTileRect(0, 0).empty());

    // One end in front (projected right of the centre, x 46.4), one behind
    // (projected further right): the visible part runs from the front end to
    // the left border, away from the other end's projection.
    draw({set({{1, 0, -4}, {-3, 0, 4}}, {0, 1}, 2.0f)});
    const auto rect = mLines.getSegmentTileRect(0, 0);
    EXPECT_EQ(rect.firstColumn, 0);
    EXPECT_EQ(rect.lastColumn, 2);
    EXPECT_NE(pixel(10, 32), 0u);
    EXPECT_NE(pixel(40, 32), 0u);
    EXPECT_EQ(pixel(56, 32), 0u);
}

} // namespace

TEST_F(LineRasterizer, EverySegmentCoversExactlyItsRectangle)
{
    // Segments at every angle and width across tile borders: the pixels
    // written are those whose centre lies between the perpendiculars through
    // the ends and within half the width of the axis (pixels within 1e-3 of
    // a border may go either way).
    resize(64, 64, 8);
    // A fixed seed repeats the same segments on every run, so the segment number in a failure
    // message can be used to find the case again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> where(2.0f, 62.0f), thickness(0.5f, 5.0f);
    for (int i = 0; i < 60; ++i) {
        const V3 a(where(random), where(random), 0), b(where(random), where(random), 0);
        const float width = thickness(random);
        draw({set({a, b}, {0, 1}, width)});
        const double dx = double(b.X()) - a.X(), dy = double(b.Y()) - a.Y(), length = std::hypot(dx, dy);
        unsigned missing = 0, extra = 0;
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 64; ++x) {
                const double rx = double(x) - a.X(), ry = double(y) - a.Y();
                // Position along the axis, 0 at a and 1 at b.
                const double along = (rx * dx + ry * dy) / (length * length);
                // Signed distance from the axis in units of the width, so the sides lie at -0.5
                // and 0.5.
                const double across = (rx * dy - ry * dx) / (length * width);
                // Scaling by the smaller of length and width never overstates the distance to a
                // border, so only clear cases are judged. For (10, 10) to (30, 10) with width 4,
                // pixel (20, 11) has along 0.5 and across -0.25, giving 0.25 * 4 = 1 pixel inside.
                const double margin =
                    std::min({along, 1.0 - along, 0.5 - std::fabs(across)}) * std::min(length, double(width));
                const bool written = pixel(x, y) != 0;
                if (margin > 1e-3 && !written)
                    ++missing;
                if (margin < -1e-3 && written)
                    ++extra;
            }
        EXPECT_EQ(missing, 0u) << "segment " << i;
        EXPECT_EQ(extra, 0u) << "segment " << i;
    }
}

TEST_F(LineRasterizer, SseAndScalarKernelsWriteTheSameBytes)
{
    // Every kernel, both projections and three tile sizes, over a depth plane
    // of random keys (some empty): the SSE2 descent and its scalar reference
    // must write the same colour words. Segments come at every angle and
    // width, exact horizontals, verticals, diagonals and points among them,
    // some with an end off the screen or behind the eye.
    std::mt19937 random(11);
    // The range for positions goes beyond the 100 x 80 screen on all sides, so many segments cross
    // its border or miss it.
    std::uniform_real_distribution<float> where(-40.0f, 140.0f), depthOf(-3.0f, 3.0f), unit(0.0f, 1.0f);
    const float widths[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 7.25f};
    std::vector<std::uint32_t> reference;
    for (bool perspective : {false, true})
        for (unsigned tile : {4u, 16u, 128u}) {
            resize(100, 80, tile);
            // resize() has just set the parallel view, so the perspective camera has to be set
            // after it. The eye stands 60 in front of z = 0.
            if (perspective) {
                mCamera.SetFrame(V3(50, 40, 60), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
                mCamera.setPerspective(true);
                mCamera.SetFrustum(80.0f, 1.25f, 1.0f, 200.0f);
                mCamera.updateMatrices();
            }
            const float key = perspective ? 1.0f / 60.0f : 1.0f / (mCamera.getViewProjection()[3][2] + 1.0f);
            // One key in ten is empty and the rest lie within a tenth of the key at z = 0. The
            // lines' own depths scatter around the same value, so the depth test goes both ways
            // along them.
            for (unsigned y = 0; y < 80; ++y)
                for (unsigned x = 0; x < 100; ++x)
                    setDepth(x, y, unit(random) < 0.1f ? 0.0f : key * (0.9f + 0.2f * unit(random)));
            for (int round = 0; round < 6; ++round) {
                std::vector<Lines::tGenericLineSet> sets;
                for (int mode = 0; mode < 3; ++mode)
                    for (int kind = 0; kind < 4; ++kind) {
                        std::vector<V3> points;
                        std::vector<int> index;
                        for (int i = 0; i < 12; ++i) {
                            V3 a(where(random), where(random), depthOf(random));
                            V3 b(where(random), where(random), depthOf(random));
                            // Each shape occurs twice among the 12 segments. In case 3, i = 3
                            // gives the rising diagonal and i = 9, which has bit 8 set, the
                            // falling one; case 4 gives a segment of zero length.
                            switch (i % 6) {
                            case 1: b.Y() = a.Y(); break;
                            case 2: b.X() = a.X(); break;
                            case 3: b = a + V3(17.0f, (i & 8) ? -17.0f : 17.0f, 0.0f); break;
                            case 4: b = a; break;
                            case 5:
                                if (perspective)
                                    b.Z() = 70.0f; // behind the eye
                                break;
                            default: break;
                            }
                            index.push_back(int(points.size()));
                            points.push_back(a);
                            index.push_back(int(points.size()));
                            points.push_back(b);
                        }
                        // Bit 0 of kind selects translucency and bit 1 dashes, so the four kinds
                        // cover every combination in each depth mode.
                        const bool translucent = kind & 1, dashed = kind & 2;
                        // Opaque sets get differing red bytes, so drawing two of them in the wrong
                        // order changes the result. Dash lengths grow from 3 to 8 over the rounds.
                        auto s =
                            set(points, index, widths[(round + kind + mode) % 7], mode, dashed ? 3.0f + round : 0.0f,
                                translucent ? 0x9000FF00u : 0xFF0000FFu + 0x10000u * unsigned(mode + 4 * kind));
                        if (translucent && round % 2) {
                            // Alphas per vertex, interpolated along the segments.
                            ox::test::oxTestMeshLayout layout;
                            layout.colorSets = 1;
                            mVertexBuffers.push_back(ox::test::makeTestVertices(points, layout));
                            for (int i = 0; i < int(points.size()); ++i)
                                mVertexBuffers.back()->Color4(0, i)[3] = unit(random);
                            s.vertexBuffer = mVertexBuffers.back().get();
                        }
                        sets.push_back(s);
                    }
                for (unsigned frame : {0u, 5u}) {
                    // The scalar result is drawn first and copied, because the second draw clears
                    // and reuses the same colour buffer.
                    mLines.setKernelPath(Lines::eScalarKernels);
                    draw(sets, frame);
                    const auto* words = reinterpret_cast<const std::uint32_t*>(mBuffer->getColorBuffer().getData());
                    // Covers whole tiles, including the parts beyond the screen. With tiles of 128
                    // that is 16384 words for 8000 pixels, so a stray write past the border is
                    // compared too.
                    reference.assign(words, words + mBuffer->getNoTiles() * tile * tile);
                    // Two blank images would be equal as well, so a fair number of written words
                    // is demanded first.
                    ASSERT_GT(std::count_if(reference.begin(), reference.end(), [](std::uint32_t w) { return w != 0; }),
                              200);
                    mLines.setKernelPath(Lines::eSSE2Kernels);
                    draw(sets, frame);
                    words = reinterpret_cast<const std::uint32_t*>(mBuffer->getColorBuffer().getData());
                    for (std::size_t i = 0; i < reference.size(); ++i)
                        ASSERT_EQ(words[i], reference[i]) << "word " << i << ", tile size " << tile << ", round "
                                                          << round << (perspective ? ", perspective" : "");
                }
            }
        }
}
