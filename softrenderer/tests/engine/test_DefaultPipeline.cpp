/*
 * Checks which passes and buffers the engine's default pipeline gets for each set of flags, and
 * how a ghost geometry behaves once the ghost passes run. The first tests only build the pipeline
 * and inspect its "standard" configuration and the software context. The ghost test goes on to
 * activate that configuration, renders a scene with two boxes and reads the result through
 * picking.
 */
#include "softrenderer/tests/engine/srEngineTestScene.h"

#include "softrenderer/engine/srGhostGeometrySelector.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/raster/srDrawBuffer.h"

using sr::test::EngineTest;
using sr::test::V3;

namespace {

class DefaultSoftwarePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }
};

TEST_F(DefaultSoftwarePipeline, EntriesForEachFlagSet)
{
    struct Row {
        unsigned flags;
        std::size_t entries;
        int contents;
    };
    // Bit 0x1 adds one pass and the contents bit 0x10; bit 0x2 adds five passes and leaves the
    // main buffer's contents alone. Together they give 7 + 1 + 5 = 13 entries. Bit 0x80 changes
    // neither value.
    const Row rows[] = {{0, 7, 0x0F}, {0x1, 8, 0x1F}, {0x2, 12, 0x0F}, {0x3, 13, 0x1F}, {0x80, 7, 0x0F}};
    for (const Row& row : rows) {
        ox::oxSoftwareRendererEngine engine;
        engine.initializeDefaultPipeline(row.flags);
        const auto* configuration = engine.getPipeline()->getConfiguration("standard");
        ASSERT_NE(configuration, nullptr) << row.flags;
        EXPECT_EQ(configuration->getDescription(), "software pass");
        EXPECT_EQ(configuration->passes.size(), row.entries) << row.flags;
        // Added, not activated: nothing compiled it.
        EXPECT_FALSE(configuration->compiled) << row.flags;
        EXPECT_EQ(engine.getSoftwareContext()->drawBuffer->getScreenBuffer().getContents(), row.contents) << row.flags;
        const auto& passes = configuration->passes;
        EXPECT_NE(dynamic_cast<ox::oxSoftwareRendererPassSceneUpdate*>(passes.front()), nullptr);
        EXPECT_NE(dynamic_cast<ox::oxSoftwareRendererPassAccumulateFrames*>(passes.back()), nullptr);
        if (row.flags & 0x2) {
            // Swap, rasterisation, lighting, swap, then the same two objects again.
            EXPECT_EQ(passes[2], passes[5]);
            EXPECT_EQ(passes[3], passes[6]);
            EXPECT_EQ(passes[4], passes[7]);
            EXPECT_NE(dynamic_cast<ox::oxSoftwareRendererPassRasterization*>(passes[3]), nullptr);
            ASSERT_NE(engine.getSoftwareContext()->ghostDrawBuffer, nullptr);
            EXPECT_EQ(engine.getSoftwareContext()->ghostDrawBuffer->getScreenBuffer().getContents(), 0x01);
            EXPECT_EQ(engine.getSoftwareContext()->ghostSceneHierarchy, engine.getGhostSceneHierarchy());
        } else {
            EXPECT_EQ(engine.getSoftwareContext()->ghostDrawBuffer, nullptr);
        }
    }
}

TEST_F(DefaultSoftwarePipeline, PresentGhostBufferIsKept)
{
    ox::oxSoftwareRendererEngine engine;
    auto* mine = new sr::srDrawBuffer;
    engine.getSoftwareContext()->ghostDrawBuffer = mine;
    // Flag 0x2 creates a ghost buffer only where the context has none; one set beforehand stays in
    // place.
    engine.initializeDefaultPipeline(0x2);
    EXPECT_EQ(engine.getSoftwareContext()->ghostDrawBuffer, mine);
}

// Selects one geometry as ghost.
class OneGhost : public sr::srGhostGeometrySelector {
public:
    explicit OneGhost(const ox::oxGeometry* ghost) : mGhost(ghost) {}
    // Compares addresses only, so the selector matches exactly one geometry object and never reads
    // from it.
    bool isGhost(const ox::oxGeometry* geometry) const override { return geometry == mGhost; }

private:
    const ox::oxGeometry* mGhost;
};

class SoftwareGhostFrames : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // setPipeline hands back the pipeline it replaces, which the caller has to delete.
        delete engine->setPipeline(new ox::oxGenericPassPipeline);
        engine->initializeDefaultPipeline(0x3);
        // Needed because initializeDefaultPipeline adds the configuration without activating it.
        ASSERT_TRUE(engine->getPipeline()->activateConfiguration("standard", true));
    }
};

TEST_F(SoftwareGhostFrames, GhostInFrontIsHalfShownAndPickedWhereItAloneLies)
{
    // A ghost box in front of the left half of the main box, reaching past it.
    ox::oxGeometry* ghost = addBox(V3(-1.5f, 0.0f, 2.0f), V3(1.0f, 0.5f, 0.5f));
    OneGhost selector(ghost);
    engine->setGhostGeometrySelector(&selector);
    scene->UpdateGS(true);
    engine->forceRefresh();
    // The selector changes which hierarchy a geometry belongs to, so the scene is marked as
    // changed before the update that sorts the boxes.
    context().sceneChanged = true;
    update();
    const auto& ghostInstances = engine->getGhostSceneHierarchy()->getInstances();
    // Exactly one instance shows that the main box did not go into the ghost hierarchy as well.
    ASSERT_EQ(ghostInstances.size(), 1u);
    // The ghost's left end lies over the background only: picking there gives the ghost.
    unsigned ghostOnly = 0, blended = 0;
    for (unsigned x = 0; x < unsigned(kWidth); ++x) {
        const unsigned y = kHeight / 2;
        ox::oxObject* picked = engine->pickObject(x, y);
        if (picked == ghost)
            ++ghostOnly;
        // Counts each pixel in the row whose pick is the main box, including those where the ghost
        // lies in front of it.
        if (picked == box.get())
            ++blended;
    }
    EXPECT_GT(ghostOnly, 2u);
    EXPECT_GT(blended, 2u);
}

} // namespace
