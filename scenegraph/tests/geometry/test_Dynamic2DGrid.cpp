/*
 * Tests a line grid that lies in the plane X = 0 and follows the camera, whose X coordinate is the
 * height above the plane. A refresh turns the camera position into levels of decreasing spacing,
 * the levels into line segments and the segments into a vertex and an index buffer, which are
 * rewritten only if the segments changed. The tests observe this through a renderer that counts
 * dropped GPU copies, through the grid's own lists and buffers, and through a probe that calls
 * single steps.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxDynamic2DGrid.h"

#include "scenegraph/testsupport/oxTestHardwareRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace ox;
using Wm4::Vector3;

namespace {

// Exposes the steps so that a shortened level list can be driven directly.
class GridProbe : public oxDynamic2DGrid {
public:
    using oxDynamic2DGrid::buildLines;
    using oxDynamic2DGrid::computeLevelOffsets;
    using oxDynamic2DGrid::oxDynamic2DGrid;
};

oxCamera gridCameraAt(const Vector3<float>& location)
{
    oxCamera camera;
    camera.SetLocation(location);
    return camera;
}

// Counts the GPU copies dropped: one per rewritten buffer.
struct GridCountingRenderer : ox::test::oxTestHardwareRenderer {
    bool deleteGPUData(oxDynamicLoadingResource*) override
    {
        ++dropped;
        return true;
    }
    bool loadGPUData(oxDynamicLoadingResource*, bool) override { return true; }
    int dropped = 0;
};

// Installs the renderer for one scope so that no other test sees it.
struct GridRendererScope {
    explicit GridRendererScope(oxHardwareRendererInterface* renderer)
        : mPrevious(oxRendererInterface::GetHardwareRenderer())
    {
        oxRendererInterface::SetHardwareRenderer(renderer);
    }
    ~GridRendererScope() { oxRendererInterface::SetHardwareRenderer(mPrevious); }
    GridRendererScope(const GridRendererScope&) = delete;
    GridRendererScope& operator=(const GridRendererScope&) = delete;
    oxHardwareRendererInterface* mPrevious;
};

} // namespace

TEST(Dynamic2DGrid, TheSameCameraTwiceRewritesTheBuffersOnce)
{
    oxPointer<oxDynamic2DGrid> grid = new oxDynamic2DGrid;
    GridCountingRenderer renderer;
    // Locals are destroyed in reverse order, so the scope puts the previous renderer back before
    // the counting one goes away and before the grid is released; the grid's release cannot reach
    // a renderer that is gone.
    GridRendererScope scope(&renderer);
    const oxCamera camera = gridCameraAt(Vector3<float>(10.0f, 1.0f, 2.0f));
    grid->refreshGeometry(&camera);
    EXPECT_EQ(renderer.dropped, 2) << "vertex and index buffer";
    const oxVertexBuffer* vertices = grid->getVertexBuffer();
    grid->refreshGeometry(&camera);
    EXPECT_EQ(renderer.dropped, 2);
    EXPECT_EQ(grid->getVertexBuffer(), vertices);
}

TEST(Dynamic2DGrid, ConstructionClampsAndFillsTheStartBuffers)
{
    oxPointer<oxDynamic2DGrid> grid = new oxDynamic2DGrid;
    EXPECT_EQ(grid->getLevels().size(), 8u);
    EXPECT_EQ(grid->getSubdivisions(), 2u);
    EXPECT_FALSE(grid->isStrip());
    ASSERT_EQ(grid->getIndexBuffer()->GetIndexQuantity(), 10);
    EXPECT_EQ((*grid->getIndexBuffer())[9], 9);
    // One level is accepted as it is, while 0 subdivisions are raised to 2.
    oxPointer<oxDynamic2DGrid> clamped = new oxDynamic2DGrid(1, 0);
    EXPECT_EQ(clamped->getLevels().size(), 1u);
    EXPECT_EQ(clamped->getSubdivisions(), 2u);
    EXPECT_TRUE(clamped->IsDerived(oxLine::TYPE));
}

TEST(Dynamic2DGrid, SpacingsFollowTheHeight)
{
    struct Case {
        const char* name;
        float height;
        float coarsest;
        float finest;
    };
    // The finest of the 8 levels has the coarsest spacing halved seven times: 256 / 128 = 2 and 16
    // / 128 = 0.125. These are powers of two, which a float holds exactly, so they are compared
    // without a tolerance.
    const Case cases[] = {{"height 10", 10.0f, 256.0f, 2.0f},
                          {"height 1", 1.0f, 16.0f, 0.125f},
                          {"height 100", 100.0f, 2048.0f, 16.0f},
                          {"below the plane", -10.0f, 256.0f, 2.0f}};
    for (const Case& row : cases) {
        oxPointer<oxDynamic2DGrid> grid = new oxDynamic2DGrid;
        const oxCamera camera = gridCameraAt(Vector3<float>(row.height, 0.0f, 0.0f));
        grid->refreshGeometry(&camera);
        EXPECT_EQ(grid->getLevels().front().spacing, row.coarsest) << "case " << row.name;
        EXPECT_EQ(grid->getLevels().back().spacing, row.finest) << "case " << row.name;
    }
}

TEST(Dynamic2DGrid, CoarsestLevelExtentAndLines)
{
    oxPointer<oxDynamic2DGrid> grid = new oxDynamic2DGrid;
    const oxCamera camera = gridCameraAt(Vector3<float>(10.0f, 0.0f, 0.0f));
    grid->refreshGeometry(&camera);
    const oxDynamic2DGrid::Level& level = grid->getLevels()[0];
    EXPECT_NEAR(level.halfExtent, 422.124f, 1e-3f);
    std::set<float> first;
    std::set<float> second;
    for (const oxDynamic2DGrid::Segment& s : grid->getSegments()) {
        // Picks the lines of one direction that start at the extent of the coarsest level, which
        // tells them apart from lines of other extents in the same list.
        if (s.start0 == s.end0 && std::fabs(s.start1) == level.halfExtent)
            first.insert(s.start0);
        if (s.start1 == s.end1 && std::fabs(s.start0) == level.halfExtent)
            second.insert(s.start1);
        EXPECT_EQ(s.startAlpha, 0.0f);
    }
    // With a spacing of 256 and 2 subdivisions the lines lie 128 apart; 3 * 128 = 384 is still
    // within 422.124 and 512 is not, which leaves seven per direction.
    const std::set<float> expected{-384.0f, -256.0f, -128.0f, 0.0f, 128.0f, 256.0f, 384.0f};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // The buffers hold every segment with the line colour and a quarter of headroom.
    const size_t n = grid->getSegments().size();
    const oxVertexBuffer* vertices = grid->getVertexBuffer();
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->GetVertexSizeByte(), 28);
    // Two vertices per segment plus a quarter in integer division: 10 segments would give 20 + 5 =
    // 25.
    EXPECT_EQ(vertices->GetVertexQuantity(), int(2 * n + (2 * n) / 4));
    EXPECT_EQ(vertices->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED);
    float v[7];
    // Skips the 28 bytes of vertex 0, so v holds vertex 1, the end point of the first segment:
    // position in v[0] to v[2], alpha in v[6].
    std::memcpy(v, vertices->getDataByte() + 28, sizeof(v));
    const oxDynamic2DGrid::Segment& s0 = grid->getSegments()[0];
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], s0.end0);
    EXPECT_EQ(v[2], s0.end1);
    EXPECT_EQ(v[6], s0.endAlpha);
    const oxIndexBuffer* indices = grid->getIndexBuffer();
    EXPECT_EQ((*indices)[int(2 * n - 1)], int(2 * n - 1));
    // The index after the last used one is 0; a pair of such entries joins vertex 0 to itself and
    // draws no visible line.
    EXPECT_EQ((*indices)[int(2 * n)], 0);
}

TEST(Dynamic2DGrid, OnlyAChangeRewritesAndAShorterListIsAChange)
{
    oxPointer<GridProbe> grid = new GridProbe;
    oxCamera camera = gridCameraAt(Vector3<float>(10.0f, 3.0f, -7.0f));
    grid->refreshGeometry(&camera);
    const size_t before = grid->getSegments().size();
    ASSERT_GT(before, 0u);
    EXPECT_FALSE(grid->buildLines()) << "same camera, same lines";

    // Null camera and a camera in the plane leave everything as it is.
    grid->refreshGeometry(nullptr);
    camera.SetLocation(Vector3<float>(0.0f, 50.0f, 50.0f));
    grid->refreshGeometry(&camera);
    EXPECT_EQ(grid->getSegments().size(), before);

    // A list that only shrinks (every remaining record unchanged) must be
    // reported, or the buffers keep drawing the dropped lines.
    grid->computeLevelOffsets(Vector3<float>(3.0f, -7.0f, 10.0f));
    ASSERT_FALSE(grid->buildLines());
    const std::vector<oxDynamic2DGrid::Segment> full = grid->getSegments();
    auto& levels = const_cast<std::vector<oxDynamic2DGrid::Level>&>(grid->getLevels());
    // The finest level comes last, so taking away its extent removes segments from the end of the
    // list and leaves the rest as a prefix of the old one. Only the length then tells the two
    // lists apart.
    levels.back().halfExtent = 0.0f;
    EXPECT_TRUE(grid->buildLines());
    ASSERT_LT(grid->getSegments().size(), full.size());
    EXPECT_TRUE(std::equal(grid->getSegments().begin(), grid->getSegments().end(), full.begin()));
}
