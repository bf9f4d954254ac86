/*
 * Tests the pair of calls that makes a geometry's vertex and index data readable on the CPU for a
 * while and then undoes it. The fixture saves a cube's buffers to a file, so a test can drop their
 * data and have it read back from there. The load call fills a record of what it fetched and which
 * states it found; the unload call needs that same record to free the fetched data and restore the
 * states. The tests follow both buffers through this cycle, with and without a running resource
 * controller.
 */
#include "kernel/clip/clipGeometry.h"
#include "kernel/clip/oxSyncFetch.h"
#include "kernel/testsupport/kydClipTestMeshes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ox::test {
namespace {

using Vec = Wm4::Vector3<float>;
using State = oxDynamicLoadingResource::DynamicResourceState;

// A cube whose buffers were saved to a file, so that their data can be
// dropped and read back.
class SyncFetchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene graph is started before any of its objects is created, and TearDown mirrors
        // this by releasing the geometry before ending it.
        initializeOxSceneGraph();
        geometry = kyd::test::makeBox(Vec(0, 0, 0), Vec(1, 1, 1)).geometry();
        path = dir.file("cube.oxs");
        ASSERT_TRUE(saveStreamFile(path, {geometry->getVertexBuffer(), geometry->getIndexBuffer()}, kV630));
    }
    void TearDown() override
    {
        geometry = nullptr;
        terminateOxSceneGraph();
    }
    // Drops the resource's data (it can be read back) and leaves it in state.
    static void dropData(oxDynamicLoadingResource* resource, State state)
    {
        resource->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
        oxRendererInterface::DeleteCPUData(resource, false);
        // A fatal failure here returns from this helper only; the calling test goes on.
        ASSERT_FALSE(resource->isCPUResident());
        resource->setResourceState(state);
    }

    // Declared first and so destroyed last: the directory outlasts the geometry whose buffers are
    // read from it.
    oxTestTempDir dir{"syncfetch"};
    std::string path;
    oxPointer<oxGeometry> geometry;
};

using SyncFetch = SyncFetchFixture;

// Each case runs SetUp and TearDown itself to get a fresh cube and file, on top of the pair that
// the test framework runs around the whole test. The calls therefore nest and must stay balanced.
TEST_F(SyncFetch, LoadsWhatIsMissingAndGivesBackTheFormerState)
{
    struct Case {
        const char* name;
        bool dropVertices, dropIndices, removeFile;
        bool readable;
    };
    const Case cases[] = {
        {"both resident", false, false, false, true},
        {"only the index data resident", true, false, false, true},
        {"neither resident", true, true, false, true},
        {"the vertex data cannot be read back", true, false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        oxVertexBuffer* vertices = geometry->getVertexBuffer();
        oxIndexBuffer* indices = geometry->getIndexBuffer();
        if (c.dropVertices)
            dropData(vertices, oxDynamicLoadingResource::DRS_CONTROLLED);
        if (c.dropIndices)
            dropData(indices, oxDynamicLoadingResource::DRS_CONTROLLED);
        // Two different states, so a restore that mixed up the buffers would show. This also
        // replaces the state that dropData left on the index buffer.
        vertices->setResourceState(oxDynamicLoadingResource::DRS_CONTROLLED);
        indices->setResourceState(oxDynamicLoadingResource::DRS_INITIAL);
        if (c.removeFile)
            std::remove(path.c_str());

        // Starts after the preparation, so the count below covers the fetch and not the setup.
        oxTestLogCapture log;
        oxSyncFetch::ResourceData data;
        oxSyncFetch::CheckAndLoadGeometry(geometry.get(), data);
        // Both buffers are taken out of the controller's hands during the fetch, including one
        // that was already resident or failed to load.
        EXPECT_EQ(vertices->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED) << "case " << c.name;
        EXPECT_EQ(indices->getResourceState(), oxDynamicLoadingResource::DRS_UNCONTROLLED) << "case " << c.name;
        // Records that a fetch was needed, not that it worked: in the last case the flag is true
        // although the data is not readable.
        EXPECT_EQ(data.vertexBufferFetched, c.dropVertices) << "case " << c.name;
        EXPECT_EQ(data.indexBufferFetched, c.dropIndices) << "case " << c.name;
        EXPECT_EQ(data.readable(), c.readable) << "case " << c.name;
        EXPECT_EQ(log.count("Could not load the triangles"), c.readable ? 0 : 1) << "case " << c.name;
        // What the load promised is there: the triangles can be read.
        clip::ClipDataPtr none(clip::CloneClipData(clip::EditableClipDataPtr(clip::MakeClipData(0, 0)).get()));
        // An empty set removes nothing, so the answer depends only on whether the triangles can be
        // read.
        EXPECT_EQ(clip::CheckTriangles(geometry.get(), *none, nullptr, nullptr), c.readable) << "case " << c.name;

        oxSyncFetch::CheckAndUnloadGeometry(geometry.get(), data);
        EXPECT_EQ(vertices->getResourceState(), oxDynamicLoadingResource::DRS_CONTROLLED) << "case " << c.name;
        EXPECT_EQ(indices->getResourceState(), oxDynamicLoadingResource::DRS_INITIAL) << "case " << c.name;
        // Only what the fetch brought in is freed; data that was resident before must survive the
        // unload.
        EXPECT_EQ(vertices->isCPUResident(), !c.dropVertices) << "case " << c.name;
        EXPECT_EQ(indices->isCPUResident(), !c.dropIndices) << "case " << c.name;
        TearDown();
    }
}

TEST_F(SyncFetch, NullGeometryOnlyClearsTheLoadFlags)
{
    oxSyncFetch::ResourceData data;
    // Values that a fresh record need not have: the flags must change to false, and the 7 must
    // survive to show that the states are left alone.
    data.vertexBufferLoadOk = data.indexBufferLoadOk = true;
    data.vertexBufferState = 7;
    oxSyncFetch::CheckAndLoadGeometry(nullptr, data);
    EXPECT_FALSE(data.vertexBufferLoadOk);
    EXPECT_FALSE(data.indexBufferLoadOk);
    EXPECT_EQ(data.vertexBufferState, 7);
    // Unloading with no geometry has nothing to restore and must simply return.
    oxSyncFetch::CheckAndUnloadGeometry(nullptr, data);
}

// The fetch holds the resource controller still while it switches states,
// loads and frees, with the controller's threads running.
TEST_F(SyncFetch, WorkersOfTheResourceControllerWaitMeanwhile)
{
    // Declared before the controller, so it is still alive when the controller is destroyed.
    oxTestLogCapture system(InitType::SystemFull); // the controller's threads and locks
    oxResourceController controller(nullptr, 2);
    controller.startProcessing({});
    oxVertexBuffer* vertices = geometry->getVertexBuffer();
    dropData(vertices, oxDynamicLoadingResource::DRS_INITIAL);
    // Each round starts with the vertex data absent, because the round before freed it. Repeating
    // the cycle gives the controller's threads more chances to get in between.
    for (int round = 0; round < 20; ++round) {
        oxSyncFetch::ResourceData data;
        // Both calls get the controller, so that loading as well as freeing can hold it still.
        oxSyncFetch::CheckAndLoadGeometry(geometry.get(), data, &controller);
        ASSERT_TRUE(data.readable()) << "round " << round;
        EXPECT_TRUE(vertices->isCPUResident());
        oxSyncFetch::CheckAndUnloadGeometry(geometry.get(), data, &controller);
        EXPECT_FALSE(vertices->isCPUResident());
        EXPECT_EQ(vertices->getResourceState(), oxDynamicLoadingResource::DRS_INITIAL);
    }
    // Ends the processing while the controller and the geometry's buffers still exist.
    controller.endProcessing();
}

} // namespace
} // namespace ox::test
