/*
 * Runs the line pass over a tiny real scene graph and checks which lines it finds, which builder
 * claims them and what line sets come out. SetUp() wires scene, camera, context and pass together;
 * the tests then change the scene or the pass, call frame() and read the found nodes and the line
 * sets. A search result is kept between frames, so a test that changes what a search would find
 * marks the scene's world bound dirty before the next frame. The colour packing test stands apart
 * and needs no scene.
 */
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/lines/oxLineBatchBuilder.h"
#include "softrenderer/lines/oxSoftwareRendererPassLineRasterization.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

namespace {

using V3 = Wm4::Vector3<float>;

// Accepts lines and marks its sets with its own colour.
class MarkingLineBuilder : public ox::oxGenericLineBatchBuilderInterface {
public:
    bool checkSpatial(const ox::oxSpatial* node) override { return ox::oxStaticCast<ox::oxLine>(node) != nullptr; }
    sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(ox::oxSpatial*) override
    {
        sr::srLineRasterizer::tGenericLineSet set;
        set.color = 0x11223344u;
        return set;
    }
};

class LinePass : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        scene = new ox::oxScene;
        line = addLine(scene.get());
        camera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
        camera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        camera.updateMatrices();
        context = std::make_unique<ox::oxSoftwareRenderingContext>(nullptr);
        context->scene = scene.get();
        context->camera = &camera;
        context->drawBuffer->setScreenSize(32, 32);
        pass = std::make_unique<ox::oxSoftwareRendererPassLineRasterization>("standard");
        pass->setCurrentContext(context.get());
    }
    void TearDown() override
    {
        // The pass was given a plain pointer to the context, so it goes first. The scene pointers
        // are released before the scene graph and the system shut down.
        pass.reset();
        context.reset();
        line = nullptr;
        scene = nullptr;
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    ox::oxPointer<ox::oxLine> addLine(ox::oxNode* parent)
    {
        ox::oxPointer<ox::oxLine> made(new ox::oxLine(2, 2, false));
        made->setVertexPosition(0, V3(-1, 0, 0));
        made->setVertexPosition(1, V3(1, 0, 0));
        made->setIndex(0, 0);
        made->setIndex(1, 1);
        parent->attachChild(made.get());
        // The update starts at the scene, so the parent must already be attached to it for the new
        // line to be reached.
        scene->UpdateGS(true);
        return made;
    }

    // One frame, the scene's flags cleaned afterwards as the engine does.
    void frame()
    {
        pass->run();
        scene->Clean_Flags();
    }

    ox::oxPointer<ox::oxScene> scene;
    ox::oxPointer<ox::oxLine> line;
    ox::oxCamera camera;
    std::unique_ptr<ox::oxSoftwareRenderingContext> context;
    std::unique_ptr<ox::oxSoftwareRendererPassLineRasterization> pass;
};

TEST_F(LinePass, BuildersDefaultNullAndLaterOnesFirst)
{
    ASSERT_EQ(pass->editCurrentBatchBuilders().size(), 1u);
    EXPECT_NE(dynamic_cast<ox::oxLineBatchBuilder*>(pass->editCurrentBatchBuilders()[0]), nullptr);
    pass->addBatchBuilder(nullptr);
    EXPECT_EQ(pass->editCurrentBatchBuilders().size(), 1u);
    frame();
    ASSERT_EQ(pass->getFoundLineNodes().size(), 1u);
    // The second member is the position of the builder that accepted the line: 0 for the default
    // one here, 1 once the later builder takes precedence.
    EXPECT_EQ(pass->getFoundLineNodes()[0].second, 0u);

    pass->addBatchBuilder(new MarkingLineBuilder);
    // frame() has cleaned the flags, so the bound is marked dirty to make the next run search
    // again and ask the new builder.
    scene->setDirtyUp(ox::SF_WORLD_BOUND);
    frame();
    ASSERT_EQ(pass->getFoundLineNodes().size(), 1u);
    EXPECT_EQ(pass->getFoundLineNodes()[0].second, 1u);
    ASSERT_EQ(pass->getLineSets().size(), 1u);
    EXPECT_EQ(pass->getLineSets()[0].color, 0x11223344u);
}

TEST_F(LinePass, DrawMethodsAsDashAndDepthMode)
{
    struct Row {
        int method;
        float dash;
        int mode;
    };
    // Method -1 lies outside the 0 to 4 listed before it and must come out like method 4:
    // undashed, with depth mode 1.
    const Row rows[] = {{0, 0, 2}, {1, 6, 1}, {2, 6, 0}, {3, 0, 2}, {4, 0, 1}, {-1, 0, 1}};
    for (const Row& row : rows) {
        line->setDrawMethod(ox::oxLine::DrawMethod(row.method));
        frame();
        ASSERT_EQ(pass->getLineSets().size(), 1u);
        EXPECT_EQ(pass->getLineSets()[0].dashLength, row.dash) << row.method;
        EXPECT_EQ(pass->getLineSets()[0].depthMode, row.mode) << row.method;
    }
}

TEST_F(LinePass, HiddenLineDisappearsInTheSameFrameAndARootLimitsTheSearch)
{
    frame();
    ASSERT_EQ(pass->getLineSets().size(), 1u);
    line->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    frame();
    EXPECT_TRUE(pass->getLineSets().empty());
    // Visible again, so that only the root set below can keep this line out of the result.
    line->setCullingMode(ox::oxSpatial::CULLING_BY_BOUND);

    ox::oxPointer<ox::oxNode> group(new ox::oxNode);
    scene->attachChild(group.get());
    auto inner = addLine(group.get());
    pass->setRootLineNode(group.get());
    scene->setDirtyUp(ox::SF_WORLD_BOUND);
    frame();
    ASSERT_EQ(pass->getFoundLineNodes().size(), 1u);
    EXPECT_EQ(pass->getFoundLineNodes()[0].first.get(), inner.get());
}

TEST_F(LinePass, ARemovedLineIsHeldUntilTheNextSearchDropsIt)
{
    frame();
    ox::oxLine* removed = line.get();
    scene->removeChild(removed);
    line = nullptr;
    // The list still holds it: reading it is safe even before a new search.
    ASSERT_EQ(pass->getFoundLineNodes().size(), 1u);
    // One reference left means that the scene and the fixture have let go and the pass's list is
    // the sole owner.
    EXPECT_EQ(pass->getFoundLineNodes()[0].first->GetReferences(), 1);
    scene->setDirtyUp(ox::SF_WORLD_BOUND);
    frame();
    EXPECT_TRUE(pass->getFoundLineNodes().empty());
    EXPECT_TRUE(pass->getLineSets().empty());
}

TEST(LineBatchBuilder, ColourPacking)
{
    // Packed as alpha, red, green, blue from the high byte down: 0.5 becomes 0x80 and 1.0 becomes
    // 0xFF.
    EXPECT_EQ(ox::oxLineBatchBuilder::PackColor(Wm4::ColorRGBA(0.5f, 1.0f, 0.0f, 1.0f)), 0xFF80FF00u);
    // Components outside 0 to 1 are clamped: 2.0 gives 0xFF and -1.0 gives 0x00, while 0.25 gives
    // 0x40.
    EXPECT_EQ(ox::oxLineBatchBuilder::PackColor(Wm4::ColorRGBA(2.0f, -1.0f, 0.25f, 0.5f)), 0x80FF0040u);
}

} // namespace
