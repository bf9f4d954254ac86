/*
 * Checks the state of a newly made software rendering context, the kind of context a software pass
 * accepts, and what the context leaves alone when it is destroyed.
 */
#include "softrenderer/engine/oxSoftwareRendererPass.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/raster/srDrawBuffer.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

using namespace ox;

namespace {

class RenderingContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeOxSystem(InitType::SystemFull);
        initializeOxSceneGraph();
    }
    void TearDown() override
    {
        terminateOxSceneGraph();
        terminateOxSystem();
    }
};

// The smallest concrete pass: run() does nothing, so that the context handling of the base class
// can be tested alone.
class IdlePass : public oxSoftwareRendererPass {
public:
    IdlePass()
        : oxSoftwareRendererPass("standard")
    {}
    void run() override {}
};

} // namespace

TEST_F(RenderingContext, NewContextHoldsEmptyBuffers)
{
    oxSoftwareRenderingContext context(nullptr);
    ASSERT_NE(context.drawBuffer, nullptr);
    EXPECT_EQ(context.drawBuffer->getScreenBuffer().getContents(), 0x0F);
    EXPECT_EQ(context.drawBuffer->getTilePixelSize(), 128u);
    // The buffer objects exist from the start but hold no pixel memory: plane and data are null
    // and the width is 0 as long as no size is given.
    EXPECT_EQ(context.drawBuffer->getScreenBuffer().getPlane(0), nullptr);
    EXPECT_EQ(context.ghostDrawBuffer, nullptr);
    ASSERT_NE(context.frameBuffer, nullptr);
    EXPECT_EQ(context.frameBuffer->getData(), nullptr);
    EXPECT_EQ(context.accumulationBuffer->getBufferWidth(), 0u);
    EXPECT_EQ(context.frameCount, 25u);
    EXPECT_EQ(context.coreNumber, 8u);
    EXPECT_TRUE(context.accumulate);
    EXPECT_FALSE(context.sceneChanged);
}

TEST_F(RenderingContext, PassesKeepOnlyASoftwareContext)
{
    oxPointer<IdlePass> pass = new IdlePass();
    oxSoftwareRenderingContext software(nullptr);
    pass->setCurrentContext(&software);
    EXPECT_EQ(pass->getCurrentContext(), &software);
    // A generic context is not a software one. Setting it must also drop the software context held
    // before, leaving null rather than the old pointer.
    oxGenericRenderingContext other;
    pass->setCurrentContext(&other);
    EXPECT_EQ(pass->getCurrentContext(), nullptr);
}

TEST_F(RenderingContext, DestroyingTheContextLeavesTheHierarchiesAlive)
{
    // Lives on the stack outside the inner scope, so a context that deleted its hierarchy would
    // break here. The ghost buffer below comes from new and is left to the context.
    sr::srSceneHierarchy hierarchy;
    {
        oxSoftwareRenderingContext context(nullptr);
        context.sceneHierarchy = &hierarchy;
        context.ghostDrawBuffer = new sr::srDrawBuffer();
    }
    EXPECT_EQ(hierarchy.getNoInstances(), 0u);
}
