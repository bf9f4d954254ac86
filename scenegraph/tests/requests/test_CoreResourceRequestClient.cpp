/*
 * Drives the client side of resource requests by hand, without a scheduler or worker threads: the
 * requests are created, executed and finalised one after another on the test's own thread.
 * RecordingRequestClient fills the inherited tables directly, so a test decides which mesh counts
 * as a user of which buffer. The fixture starts the scene graph before each test and shuts it down
 * afterwards, when the objects local to the test body are already gone.
 */
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using ox::oxPointer;

// The overrides are bare stubs, because the behaviour under test sits in the base class. The add
// and remove helpers give the tests access to its tables.
class RecordingRequestClient : public ox::oxCoreResourceRequestInterface {
public:
    RecordingRequestClient() : oxCoreResourceRequestInterface(true) {}

    void schedulingthread_buildRequests(RequestList&) override {}
    bool mainthread_retrieveData(ox::oxEngineInterface*) override { return false; }
    void schedulingthread_pickRequests(RequestList&, FinalizeQueue&, FinalizeQueue&) override {}
    bool checkMemory() override { return true; }

    void addGeometry(uint64_t key, ox::oxBaseGeometry* geometry) { mGeometries[key].geometry = geometry; }
    // Removes the geometry but leaves its key among the users of the resource, so a lookup then
    // meets a key without a mesh.
    void removeGeometry(uint64_t key) { mGeometries.erase(key); }
    void addUse(ox::oxDynamicLoadingResource* resource, uint64_t geometryKey)
    {
        // Creates the record on first use; later calls for the same id add further users to it.
        ResourceRecord& record = mResources[resource->getResourceID()];
        record.resource = resource;
        record.users.insert(geometryKey);
    }
};

class FinalMesh : public ox::oxTriMesh {
public:
    FinalMesh(ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices) : oxTriMesh(vertices, indices, false, -2) {}
};

class CoreRequestClientTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    // As members of the fixture these exist before SetUp and last until after TearDown, so they
    // span the start and the shutdown of the scene graph.
    ox::test::oxTestLogCapture log;
    ox::test::oxTestTempDir dir;
};

TEST_F(CoreRequestClientTest, StatusReportsWorkOnceAndKeepsTheOption)
{
    RecordingRequestClient client;
    EXPECT_EQ(client.getClientFlags(), uint32_t(ox::oxCoreResourceRequestInterface::CF_OPTION));
    // Both start as true, so reading false afterwards proves that the call writes its outputs.
    bool hasWork = true, updateQueued = true;
    client.schedulingthread_getClientStatus(hasWork, updateQueued);
    EXPECT_FALSE(hasWork);
    EXPECT_FALSE(updateQueued);
    client.setHasWork();
    // Reading the status also resets it: one setHasWork gives true once, and the next call gives
    // false.
    client.schedulingthread_getClientStatus(hasWork, updateQueued);
    EXPECT_TRUE(hasWork);
    client.schedulingthread_getClientStatus(hasWork, updateQueued);
    EXPECT_FALSE(hasWork);
    // An id the client has never seen counts as removed.
    EXPECT_TRUE(client.removeDynamicResourceFromID(12345, 1));
}

// A load finalised on the main thread hands its bytes to the live buffer of
// its id and marks the mesh that uses it; once no listed mesh uses the
// buffer, a result has nowhere to go and is dropped.
TEST_F(CoreRequestClientTest, FinalisedRequestsReachTheLiveResource)
{
    using V3 = Wm4::Vector3<float>;
    auto original = ox::test::makeTestVertices({V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9)}, ox::test::oxTestMeshLayout{});
    const std::string path = dir.file("client.veb");
    ASSERT_TRUE(ox::test::saveStreamFile(path, {original.get()}, ox::test::kV630));
    // Must be set before the file is read: the buffer then arrives without its bytes, which leaves
    // something for the load request to deliver.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    oxPointer<ox::oxVertexBuffer> buffer = dynamic_cast<ox::oxVertexBuffer*>(objects[0].get());
    ASSERT_NE(buffer, nullptr);
    ASSERT_FALSE(buffer->isCPUResident());

    oxPointer<FinalMesh> mesh = new FinalMesh(buffer, ox::test::makeTestIndices({0, 1, 2}));
    // Clears the marks of the new mesh, so the material flag checked later stems from the load.
    mesh->Clean_Flags();
    RecordingRequestClient client;
    client.addGeometry(7, mesh);
    // Ties the buffer to the mesh through key 7; both entries are needed for the client to find
    // the live buffer.
    client.addUse(buffer.get(), 7);

    // One handler serves all requests below and is passed by reference, so it has to outlive them.
    std::unique_ptr<ox::oxDynamicLoadingResourceHandler> handler(buffer->createHandler());
    // Builds a fresh request each time, and execute has to come before finalizeRequest, which
    // hands over the result. Finalising reports true even in the last call, where the bytes are
    // dropped.
    auto load = [&]() {
        std::unique_ptr<ox::oxRequestInterfaceForDynamicResource> request(
            ox::oxDynamicLoadingResource::CreateCPULoadRequest(buffer->getResourceID(), &client, *handler));
        request->execute(nullptr);
        EXPECT_TRUE(request->finalizeRequest(nullptr));
    };
    load();
    ASSERT_TRUE(buffer->isCPUResident());
    EXPECT_EQ(std::memcmp(buffer->getDataByte(), original->getDataByte(), size_t(original->GetChannelQuantityByte())),
              0);
    EXPECT_NE(mesh->getDirtinessFlags() & ox::SF_MATERIAL, 0u);

    // The delete request is finalised without being executed; finalising alone takes the bytes
    // away.
    std::unique_ptr<ox::oxRequestInterfaceForDynamicResource> remove(
        ox::oxDynamicLoadingResource::CreateCPUDeleteRequest(buffer->getResourceID(), &client, *handler));
    EXPECT_TRUE(remove->finalizeRequest(nullptr));
    EXPECT_FALSE(buffer->isCPUResident());

    client.removeGeometry(7);
    // The buffer itself is still alive through the test's pointer. The lookup gives null because
    // no listed mesh uses it any more.
    EXPECT_EQ(client.getDynamicResourceFromID(buffer->getResourceID(), true), nullptr);
    load();
    EXPECT_FALSE(buffer->isCPUResident());
}

} // namespace
