/*
 * Exercises a hardware renderer through a test subclass that records its calls: dropping textures
 * nobody else holds, the static initialize and finalize entry points, and drawing a batch. The
 * installed renderer is static state shared between tests, so a test that sets one relies on the
 * fixture to clear it.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/testsupport/oxTestHardwareRenderer.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"

#include <gtest/gtest.h>

namespace {

using ox::test::oxTestHardwareRenderer;

ox::oxPointer<ox::oxGeometry> hwrTriangle()
{
    auto vertices = ox::test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    auto indices = ox::test::makeTestIndices({0, 1, 2});
    return new ox::oxGeometry(vertices.get(), indices.get(), false, -2);
}

unsigned int hwrBeforeSeen = 0;
void hwrBefore(ox::oxOpenGLPassRenderingContext*, ox::oxRenderableSpatial*, unsigned int& counter, ox::oxBatchData*)
{
    // Adds the counter before raising it: two geometries with their own counters add 0 + 0, while
    // one shared counter would add 0 + 1.
    hwrBeforeSeen += counter;
    ++counter;
}

} // namespace

class HardwareRendererTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override
    {
        // A renderer installed by a test is a local of its body and already destroyed here, so the
        // static pointer must not keep its address.
        ox::oxRendererInterface::SetHardwareRenderer(nullptr);
        ox::terminateOxSceneGraph();
    }
};

TEST_F(HardwareRendererTest, OrphanTexturesAreDroppedOthersKept)
{
    oxTestHardwareRenderer renderer;
    ox::oxPointer<ox::oxPhysicalTextureId> held = new ox::oxPhysicalTextureId();
    renderer.editTextureMap()[1] = held;
    // The map is the only holder of entries 2 and 3, so one call has to drop two neighbouring
    // entries and still keep 1.
    renderer.editTextureMap()[2] = new ox::oxPhysicalTextureId();
    renderer.editTextureMap()[3] = new ox::oxPhysicalTextureId();
    renderer.clearOrphanTextures();
    ASSERT_EQ(renderer.getTextureMap().size(), 1u);
    EXPECT_EQ(renderer.getTextureMap().begin()->first, 1u);
    held = nullptr;
    renderer.clearOrphanTextures();
    EXPECT_TRUE(renderer.getTextureMap().empty());
}

TEST_F(HardwareRendererTest, InitializeAndFinalizeReachOnlyAnInstalledRenderer)
{
    // No renderer is installed yet, so this pair must simply return; the counts of 1 below come
    // from the second pair.
    ox::oxRendererInterface::InitializeRenderer();
    ox::oxRendererInterface::FinalizeRenderer();
    oxTestHardwareRenderer renderer;
    ox::oxRendererInterface::SetHardwareRenderer(&renderer);
    ox::oxRendererInterface::InitializeRenderer();
    ox::oxRendererInterface::FinalizeRenderer();
    EXPECT_EQ(renderer.initialized, 1);
    EXPECT_EQ(renderer.finalized, 1);
}

TEST_F(HardwareRendererTest, BatchDrawsOnlyGeometriesEachWithItsOwnCounter)
{
    oxTestHardwareRenderer renderer;
    ox::oxPointer<ox::oxGeometry> a = hwrTriangle();
    ox::oxPointer<ox::oxGeometry> b = hwrTriangle();
    // The null slot must be skipped: the expected log is two runs of seven calls, 14 in all, with
    // nothing between them.
    std::vector<ox::oxRenderableSpatial*> list{a.get(), nullptr, b.get()};
    hwrBeforeSeen = 0;
    renderer.drawBasicBatch(list, nullptr, &hwrBefore, nullptr, nullptr);
    EXPECT_EQ(hwrBeforeSeen, 0u); // each geometry's counter starts at 0
    const std::vector<std::string> one{"load", "enableV", "load", "enableI", "draw1", "disableV", "disableI"};
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(renderer.calls, expected);
}
