/*
 * Runs two resource controllers against real vertex buffers that were saved to a stream file and
 * loaded back without their bytes. In the threaded test the main thread queues ids under a mutex,
 * the scheduler thread turns them into load or delete requests, and finalised loads fill the live
 * buffers, which are compared with the originals and then freed. The client has to know its
 * buffers before processing starts, because its handler table is read without being filled again.
 * The other test puts a mesh in a pass's visible set and expects a single update of the basic
 * controller to load its buffer.
 */
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/requests/oxBasicResourceController.h"
#include "scenegraph/requests/oxCoreResourceRequestInterface.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/resources/oxDynamicLoadingResourceHandler.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestFullStart.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ox::oxPointer;

// A viewer's client in miniature: the main thread asks for loads and frees
// of resources by id; the scheduler thread turns them into the resources' own
// CPU requests, loads on the workers; finalised results reach the live
// buffers through the client's records.
class SceneRcClient : public ox::oxCoreResourceRequestInterface {
public:
    SceneRcClient() : oxCoreResourceRequestInterface(true) {}

    // Registers a geometry and its resource in the inherited records, and keeps a handler under
    // the resource id for building requests later. Call it before startProcessing: the handler map
    // is not guarded by mMutex. Watching a second geometry with the same resource adds a user and
    // replaces the handler.
    void watch(uint64_t key, ox::oxBaseGeometry* geometry, ox::oxDynamicLoadingResource* resource)
    {
        mGeometries[key].geometry = geometry;
        ResourceRecord& record = mResources[resource->getResourceID()];
        record.resource = resource;
        record.users.insert(key);
        mHandlers[resource->getResourceID()].reset(resource->createHandler());
    }
    void ask(uint64_t id, bool load)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAsked.emplace_back(id, load);
        // Two signals describe the same work: this flag tells the main thread once that something
        // new was asked, while a non-empty mAsked tells the scheduler thread until the requests
        // are built.
        mNewWork = true;
    }

    void schedulingthread_getClientStatus(bool& hasWork, bool& updateQueued) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        hasWork = !mAsked.empty();
        updateQueued = false;
    }
    void schedulingthread_buildRequests(RequestList& requests) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& [id, load] : mAsked) {
            // at() throws for an id that was not watched, so an id may be asked for only after
            // watch has stored its handler.
            const ox::oxDynamicLoadingResourceHandler& handler = *mHandlers.at(id);
            ox::oxRequestInterface* request =
                load ? ox::oxDynamicLoadingResource::CreateCPULoadRequest(id, this, handler)
                     : ox::oxDynamicLoadingResource::CreateCPUDeleteRequest(id, this, handler);
            // Only loads are forced onto a worker; a delete request keeps the threading policy it
            // was created with.
            if (load)
                request->editSchedulingPolicy().setThreadingPolicy(ox::oxRequestInterface::TP_WORKER_THREAD);
            requests.push_back(request);
        }
        // Cleared under the same lock that covered the loop, so an ask from the main thread lands
        // either in this batch or in the next, and is neither lost nor built twice.
        mAsked.clear();
    }
    bool mainthread_retrieveData(ox::oxEngineInterface*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Reads and resets the flag in one step, so a batch of asks is reported by one call and
        // later calls return false until the next ask.
        return std::exchange(mNewWork, false);
    }
    void schedulingthread_pickRequests(RequestList& ready, FinalizeQueue& finalizeQueue, FinalizeQueue&) override
    {
        for (auto it = finalizeQueue.requests().begin(); it != finalizeQueue.requests().end();) {
            // The successor is taken first because removeRequest takes the current element out of
            // the list being walked.
            auto next = std::next(it);
            // Requests were created with this client as their emitter; those of other emitters
            // stay in the queue.
            if ((*it)->getEmitter() == this) {
                ready.push_back(*it);
                finalizeQueue.removeRequest(it);
            }
            it = next;
        }
    }
    bool checkMemory() override { return true; }

private:
    std::mutex mMutex;
    std::vector<std::pair<uint64_t, bool>> mAsked;
    bool mNewWork = false;
    // Read by the scheduler thread; filled before processing starts.
    std::map<uint64_t, std::unique_ptr<ox::oxDynamicLoadingResourceHandler>> mHandlers;
};

class SceneRcMesh : public ox::oxTriMesh {
public:
    SceneRcMesh(ox::oxVertexBuffer* vertices, ox::oxIndexBuffer* indices) : oxTriMesh(vertices, indices, false, -2) {}
};

// A pass whose visible set the test fills.
class SceneRcProducerPass : public ox::oxGenericPass, public ox::oxVisibleSetProducer {
public:
    SceneRcProducerPass() : oxGenericPass("visible") {}
    void setCurrentContext(ox::oxGenericRenderingContext*) override {}
    void run() override {}
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0; }
    // Raw pointers, not owned: the test must keep the spatials alive for as long as they are
    // listed.
    std::vector<ox::oxRenderableSpatial*> mSet;
};

// Brings the scene graph library up and down around a test. Scene objects, engines and controllers
// are locals of the test bodies, so they are gone before TearDown terminates the library.
class ResourceControllerSceneTest : public ox::test::oxTestFullStart {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    ox::test::oxTestTempDir dir;
};

// A scene whose buffers are read back from their file on demand, viewed with
// a CPU budget of two and a half buffers for eight: each buffer is loaded,
// checked against what was saved and freed again, and the memory in flight
// never passes the budget.
TEST_F(ResourceControllerSceneTest, LoadLaterBuffersComeBackByteIdenticalUnderASmallBudget)
{
    using V3 = Wm4::Vector3<float>;
    constexpr int kBuffers = 8;
    std::vector<oxPointer<ox::oxVertexBuffer>> originals;
    std::vector<ox::oxRttiInterface*> topLevel;
    for (int b = 0; b < kBuffers; ++b) {
        std::vector<V3> positions;
        // Values depend on both buffer and vertex, so bytes read into the wrong buffer would show:
        // vertex 10 of buffer 2 is (2010, 3, 9.5), and x never repeats across buffers because v
        // stays below 1000.
        for (int v = 0; v < 300; ++v)
            positions.emplace_back(float(b * 1000 + v), float(v) * 0.5f - float(b), float(b) * 3.25f + float(v % 7));
        originals.push_back(ox::test::makeTestVertices(positions, ox::test::oxTestMeshLayout{}));
        topLevel.push_back(originals.back().get());
    }
    const std::string path = dir.file("scene.veb");
    ASSERT_TRUE(ox::test::saveStreamFile(path, topLevel, ox::test::kV630));

    // Has to come before the load, which then leaves the vertex bytes in the file; the residency
    // check below relies on it.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), size_t(kBuffers));

    ox::test::oxTestEngine engine;
    auto* client = new SceneRcClient;
    std::vector<oxPointer<ox::oxVertexBuffer>> buffers;
    std::vector<oxPointer<SceneRcMesh>> meshes;
    uint64_t sceneBytes = 0;
    for (int b = 0; b < kBuffers; ++b) {
        buffers.emplace_back(dynamic_cast<ox::oxVertexBuffer*>(objects[b].get()));
        ASSERT_NE(buffers.back(), nullptr);
        ASSERT_FALSE(buffers.back()->isCPUResident());
        meshes.emplace_back(new SceneRcMesh(buffers.back(), ox::test::makeTestIndices({0, 1, 2})));
        client->watch(uint64_t(b), meshes.back(), buffers.back());
        // The size is already needed here, while the bytes are not resident, because the budget is
        // computed from it.
        sceneBytes += buffers.back()->getCPUSize();
    }
    // With eight buffers of S bytes this is 8S * 5 / 16 = 2.5S, so two loads fit together and a
    // third has to wait.
    const uint64_t budget = sceneBytes * 5 / (2 * kBuffers);

    ox::oxResourceController controller(&engine, 2);
    controller.setMaxThreadMemory(budget);
    // From here the controller owns the client, and the scheduler thread may call it.
    controller.startProcessing({client});
    // The original buffers and the loaded ones share nothing but their bytes.
    std::map<uint64_t, int> byId;
    for (int b = 0; b < kBuffers; ++b) {
        byId[buffers[b]->getResourceID()] = b;
        client->ask(buffers[b]->getResourceID(), true);
    }

    std::vector<int> state(kBuffers, 0); // 0 asked, 1 checked and freeing, 2 freed
    uint64_t peak = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allFreed = [&] { return std::all_of(state.begin(), state.end(), [](int s) { return s == 2; }); };
    // The time limit turns a stalled load or free into a failed check after the loop instead of a
    // hang.
    while (!allFreed() && std::chrono::steady_clock::now() < limit) {
        controller.updateController(nullptr);
        uint64_t current = 0, max = 0;
        controller.getThreadMemoryInfo(current, max);
        peak = std::max(peak, current);
        for (int b = 0; b < kBuffers; ++b) {
            ox::oxVertexBuffer& buffer = *buffers[b];
            if (state[b] == 0 && buffer.isCPUResident()) {
                // Sizes must agree before the memcmp, which would otherwise read past the end of
                // the shorter original.
                ASSERT_EQ(buffer.getCPUSize(), originals[b]->getCPUSize()) << "buffer " << b;
                EXPECT_EQ(std::memcmp(buffer.getDataByte(), originals[b]->getDataByte(), buffer.getCPUSize()), 0)
                    << "buffer " << b;
                // Leaving state 0 makes this the only free asked for this buffer; its release is
                // noticed in a later frame at the earliest.
                state[b] = 1;
                client->ask(buffer.getResourceID(), false);
            } else if (state[b] == 1 && !buffer.isCPUResident()) {
                state[b] = 2;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(allFreed());
    EXPECT_LE(peak, budget);
    uint64_t current = 0, max = 0;
    controller.getThreadMemoryInfo(current, max);
    EXPECT_EQ(current, 0u);
    // Deletes the client while the buffers and meshes in its records are still alive; the client
    // pointer must not be used afterwards.
    controller.endProcessing();
}

// Without threads, the basic controller loads what the visible geometries
// lack on the main thread, from the stream file, and marks the geometry.
TEST_F(ResourceControllerSceneTest, BasicControllerLoadsTheVisibleSetAtOnce)
{
    using V3 = Wm4::Vector3<float>;
    auto original = ox::test::makeTestVertices({V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9)}, ox::test::oxTestMeshLayout{});
    const std::string path = dir.file("basic.veb");
    ASSERT_TRUE(ox::test::saveStreamFile(path, {original.get()}, ox::test::kV630));
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    oxPointer<ox::oxVertexBuffer> buffer = dynamic_cast<ox::oxVertexBuffer*>(objects.at(0).get());
    ASSERT_NE(buffer, nullptr);
    ASSERT_FALSE(buffer->isCPUResident());
    oxPointer<SceneRcMesh> mesh = new SceneRcMesh(buffer, ox::test::makeTestIndices({0, 1, 2}));
    // Clears flags left from construction, so that the material flag checked at the end must come
    // from the controller.
    mesh->Clean_Flags();

    auto* pipeline = new ox::oxGenericPassPipeline;
    auto* pass = new SceneRcProducerPass;
    pass->mSet.push_back(mesh.get());
    ox::oxGenericPassPipeline::Configuration configuration("basic");
    configuration.pushPass(pass);
    // The controller is given only the engine, so it reaches the mesh through the engine's
    // pipeline, the active configuration and the pass's visible set. The configuration must be
    // added before it can be activated by name.
    ASSERT_TRUE(pipeline->addConfiguration(configuration, false));
    pipeline->activateConfiguration("basic", false);
    ox::test::oxTestEngine engine;
    // setPipeline hands back the pipeline it displaces, which is the caller's to delete; deleting
    // null would do nothing.
    delete engine.setPipeline(pipeline);

    ox::oxBasicResourceController controller(&engine);
    // One call has to be enough: there is no frame loop, and the buffer must be resident on
    // return.
    controller.updateController(nullptr);
    ASSERT_TRUE(buffer->isCPUResident());
    EXPECT_EQ(std::memcmp(buffer->getDataByte(), original->getDataByte(), original->getCPUSize()), 0);
    EXPECT_NE(mesh->getDirtinessFlags() & ox::SF_MATERIAL, 0u);
    // Drops the raw mesh pointer while the mesh is still alive, so the pass is not left pointing
    // at a destroyed object.
    pass->mSet.clear();
}

} // namespace
