/*
 * Checks that the engine frees the CPU copies of vertex and index buffers only where a geometry is
 * ignored and its data can be read back from a stream file. The tests build a small graph, set
 * ignore flags, save chosen buffers into the fixture's temporary directory and then ask the engine
 * to release a subtree. Saving has to come before the release, because a buffer with no file
 * behind it is kept.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool resourcesResident(const ox::oxGeometry& geometry)
{
    return geometry.getVertexBuffer()->isCPUResident() && geometry.getIndexBuffer()->isCPUResident();
}

bool resourcesReleased(const ox::oxGeometry& geometry)
{
    // Not the negation of resourcesResident: with just one of the two buffers freed, both helpers
    // return false, so a half-done release fails either expectation.
    return !geometry.getVertexBuffer()->isCPUResident() && !geometry.getIndexBuffer()->isCPUResident();
}

} // namespace

class EngineReleaseResources : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    // Runs after the test body has ended, so the body's smart pointers and engine are gone before
    // the scene graph is terminated.
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::oxPointer<ox::oxGeometry> triangle()
    {
        return ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    }

    ox::test::oxTestTempDir mDir;
};

TEST_F(EngineReleaseResources, OnlyIgnoredGeometryWithASourceIsFreed)
{
    using ox::test::kV630;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    ox::oxPointer<ox::oxNode> ignoredGroup = new ox::oxNode;
    ox::oxPointer<ox::oxGeometry> shown = triangle();
    ox::oxPointer<ox::oxGeometry> ignored = triangle();
    ox::oxPointer<ox::oxGeometry> underIgnored = triangle();
    ox::oxPointer<ox::oxGeometry> memoryOnly = triangle(); // ignored, but never saved
    root->attachChild(shown.get());
    root->attachChild(ignored.get());
    root->attachChild(ignoredGroup.get());
    root->attachChild(memoryOnly.get());
    ignoredGroup->attachChild(underIgnored.get());
    ignored->forceIgnore(true, false, false);
    ignoredGroup->forceIgnore(true, false, false);
    memoryOnly->forceIgnore(true, false, false);

    std::vector<ox::oxRttiInterface*> saved;
    // shown is saved as well, so its buffers stay resident because it is not ignored and not for
    // want of a file. memoryOnly is left out to be the one without a source.
    for (ox::oxGeometry* g : {shown.get(), ignored.get(), underIgnored.get()}) {
        saved.push_back(g->getVertexBuffer());
        saved.push_back(g->getIndexBuffer());
    }
    ASSERT_TRUE(ox::test::saveStreamFile(mDir.file("buffers.veb"), saved, kV630));

    ox::test::oxTestEngine engine;
    // ignored already qualifies at this point and is kept only because it hangs beside
    // ignoredGroup, not below it.
    engine.releaseUselessResources(ignoredGroup.get());
    EXPECT_TRUE(resourcesReleased(*underIgnored)) << "subtree of the given node";
    EXPECT_TRUE(resourcesResident(*ignored)) << "outside the given subtree";

    engine.releaseUselessResources(root.get());
    EXPECT_TRUE(resourcesReleased(*ignored));
    EXPECT_TRUE(resourcesResident(*shown));
    EXPECT_TRUE(resourcesResident(*memoryOnly)) << "data that cannot be read back is kept";
    // A null root must be accepted; the call just has to return.
    engine.releaseUselessResources(nullptr);
}

TEST_F(EngineReleaseResources, AncestorAboveTheGivenNodeCountsAsIgnored)
{
    using ox::test::kV630;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    ox::oxPointer<ox::oxNode> group = new ox::oxNode;
    ox::oxPointer<ox::oxGeometry> leaf = triangle();
    root->attachChild(group.get());
    group->attachChild(leaf.get());
    // The flag sits on root alone while the release starts at group, so the engine has to look
    // upwards from the given node to find that leaf is ignored.
    root->forceIgnore(true, false, false);
    ASSERT_TRUE(
        ox::test::saveStreamFile(mDir.file("leaf.veb"), {leaf->getVertexBuffer(), leaf->getIndexBuffer()}, kV630));
    ox::test::oxTestEngine engine;
    engine.releaseUselessResources(group.get());
    EXPECT_TRUE(resourcesReleased(*leaf));
}
