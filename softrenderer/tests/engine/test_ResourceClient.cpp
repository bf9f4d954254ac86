/*
 * Checks how the software renderer's resource client asks for, counts and frees main memory while
 * a resource controller runs it. A stub pass supplies the visible set, noteChangeFlags prompts a
 * walk over it, and the test thread keeps calling updateController until the work has settled. One
 * test replaces the loads with requests that never deliver, another reads real buffers from a file
 * and then squeezes the budget. Since the controller works on other threads, results are awaited
 * with a time limit and not expected after a fixed number of calls.
 */
#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Loads that the controller runs but that never make their resource
// resident, as when the data cannot be read: counted as they are built.
std::atomic<int> gDroppedLoads{0};

class DroppedLoadRequest : public ox::oxRequestInterfaceForDynamicResource {
public:
    // Counting happens here and not in execute(), so the counter tells how often a load was asked
    // for, whatever becomes of the request. It is atomic because the test reads it while the
    // controller is running.
    DroppedLoadRequest(uint64_t id, ox::oxResourceRequestClientInterface* client)
        : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
    {
        setID(id);
        ++gDroppedLoads;
    }
    void execute(ox::oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface*) override { return RCT_UNRELATED; }
    void cancelRequest() override {}
    // Both finalize methods report success although nothing was loaded, so the request ends
    // normally and its resource stays non-resident.
    bool finalizeRequest(ox::oxEngineInterface*) override { return true; }
    bool finalizeDynamicResourceRequest(ox::oxDynamicLoadingResource*, bool, bool) override { return true; }
};

// The software client's policy, with loads that are dropped: nothing ever
// becomes resident.
struct DroppingCPUPolicy : ox::oxCPUMemoryPolicy {
    // These static functions hide the ones of the base policy; the client template picks them up
    // through its policy parameter. The other policy values are inherited.
    static bool IsResident(const ox::oxDynamicLoadingResource&) { return false; }
    static ox::oxRequestInterfaceForDynamicResource* Load(uint64_t id, ox::oxResourceRequestClientInterface* client,
                                                          const ox::oxDynamicLoadingResourceHandler&)
    {
        return new DroppedLoadRequest(id, client);
    }
};

// Plays the part of the pass that finds visible objects: run() computes nothing, and the test
// writes mSet directly to decide what counts as visible.
class ResidencyProducerPass : public ox::oxGenericPass, public ox::oxVisibleSetProducer {
public:
    ResidencyProducerPass() : oxGenericPass("visible") {}
    void setCurrentContext(ox::oxGenericRenderingContext*) override {}
    void run() override {}
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0xFFFFFFFFu; }
    // Raw pointers that own nothing, so the geometries must outlive their stay in the set.
    std::vector<ox::oxRenderableSpatial*> mSet;
};

class SoftwareResourceThreads : public ::testing::Test {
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

TEST_F(SoftwareResourceThreads, ADroppedLoadIsAskedForAgainAtTheNextWalk)
{
    ox::oxPointer<ox::oxGeometry> geometry(new ox::oxGeometry(
        ox::test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, ox::test::oxTestMeshLayout()).get(),
        ox::test::makeTestIndices({0, 1, 2}).get(), false, -2));

    auto* pipeline = new ox::oxGenericPassPipeline;
    auto* pass = new ResidencyProducerPass;
    ox::oxGenericPassPipeline::Configuration configuration("streaming");
    configuration.pushPass(pass);
    ASSERT_TRUE(pipeline->addConfiguration(configuration, false));
    pipeline->activateConfiguration("streaming", false);
    ox::test::oxTestEngine engine;
    // The engine returns its former pipeline, which would leak if it were not deleted here.
    delete engine.setPipeline(pipeline);
    using Client = ox::oxResourceRequestClientTemplate<DroppingCPUPolicy>;
    auto* client = new Client(false);
    ox::oxResourceController controller(&engine, 2);
    controller.startProcessing({client});
    // Work passes between threads, so one idle reading proves little. The loop wants 30 idle
    // rounds in a row, about 1 ms apart, and a single busy round sets the count back to 0. After
    // 20 seconds it gives up, so that a stuck controller cannot hang the test.
    auto settle = [&] {
        int idle = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (idle < 30 && std::chrono::steady_clock::now() < limit) {
            controller.updateController(nullptr);
            idle = controller.isWorking() || client->hasWaitingFrameData() ? 0 : idle + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    gDroppedLoads = 0;
    pass->mSet.push_back(geometry.get());
    client->noteChangeFlags(0x4);
    settle();
    const int first = gDroppedLoads;
    // Only a lower bound is checked, since the geometry has both a vertex and an index buffer and
    // the number of requests for them is not the point here.
    EXPECT_GE(first, 1);
    // Booked, not resident: the next walk takes the booking back and asks again.
    client->noteChangeFlags(0x4);
    settle();
    EXPECT_GT(gDroppedLoads.load(), first);
    // The set is emptied before the controller ends, so that it no longer points to the geometry.
    pass->mSet.clear();
    controller.endProcessing();
}

// Two meshes whose buffers were read from a scene file, so that their data
// can be freed and read back; the second one also carries a texture, whose
// image no CPU request of this client frees. Both are shown, then only the
// first one under a budget of that mesh alone.
TEST_F(SoftwareResourceThreads, WhatLeavesTheViewIsFreedAndWhatCannotBeStaysCounted)
{
    using V3 = Wm4::Vector3<float>;
    // Holds the references that keep the buffers alive while topLevel passes them on as plain
    // pointers.
    std::vector<ox::oxPointer<ox::oxObject>> saved;
    std::vector<ox::oxRttiInterface*> topLevel;
    for (int m = 0; m < 2; ++m) {
        std::vector<V3> positions;
        std::vector<int> indices;
        for (int v = 0; v < 90; ++v) {
            positions.emplace_back(float(m), float(v), float(v % 3));
            indices.push_back(v);
        }
        saved.emplace_back(ox::test::makeTestVertices(positions, ox::test::oxTestMeshLayout()).get());
        saved.emplace_back(ox::test::makeTestIndices(indices).get());
        // The vertices come before the indices for each mesh, which gives the order v0, i0, v1,
        // i1. After loading, mesh m is therefore found at objects[2 * m] and objects[2 * m + 1].
        topLevel.push_back(saved[saved.size() - 2].get());
        topLevel.push_back(saved.back().get());
    }
    ox::test::oxTestTempDir dir;
    const std::string path = dir.file("meshes.veb");
    ASSERT_TRUE(ox::test::saveStreamFile(path, topLevel, ox::test::kV630));
    // Set for both buffer types before the file is loaded, since the policy concerns how their
    // data is loaded.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, true);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, true);
    bool ok = false;
    const auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 4u);
    std::vector<ox::oxPointer<ox::oxGeometry>> meshes;
    for (int m = 0; m < 2; ++m) {
        auto* vertices = dynamic_cast<ox::oxVertexBuffer*>(objects[2 * m].get());
        auto* indices = dynamic_cast<ox::oxIndexBuffer*>(objects[2 * m + 1].get());
        ASSERT_TRUE(vertices && indices);
        ASSERT_TRUE(vertices->isCPUResident() && indices->isCPUResident());
        // Without a file path the data could not be fetched again, and the buffers would not be
        // candidates for freeing.
        ASSERT_FALSE(vertices->getResourceFilePath().empty()) << "the data can be read back";
        meshes.emplace_back(new ox::oxGeometry(vertices, indices, false, -2));
    }
    auto* pixels = new unsigned char[8 * 8 * 4 + 4]();
    ox::oxPointer<ox::oxTexture> texture = new ox::oxTexture(
        "wood", new ox::oxImage(ox::oxImage::IT_RGBA8888, 8, 8, pixels, "wood"), ox::oxTexture::CT_NONE, true);
    ASSERT_TRUE(texture->isCPUResident());
    auto* textures = new ox::oxTextureState;
    textures->addTexture(texture.get());
    meshes[1]->setTextureState(textures, true);

    const auto meshBytes = [](const ox::oxGeometry& mesh) {
        return int64_t(mesh.getVertexBuffer()->getCPUSize()) + mesh.getIndexBuffer()->getCPUSize();
    };
    // Adds up what is really resident at this moment, independently of the client's own
    // bookkeeping, so that the two can be compared. A freed buffer drops out of the sum at once.
    const auto residentBytes = [&] {
        int64_t sum = texture->isCPUResident() ? int64_t(texture->getCPUSize()) : 0;
        for (const auto& mesh : meshes) {
            if (mesh->getVertexBuffer()->isCPUResident())
                sum += mesh->getVertexBuffer()->getCPUSize();
            if (mesh->getIndexBuffer()->isCPUResident())
                sum += mesh->getIndexBuffer()->getCPUSize();
        }
        return sum;
    };

    auto* pipeline = new ox::oxGenericPassPipeline;
    auto* pass = new ResidencyProducerPass;
    ox::oxGenericPassPipeline::Configuration configuration("streaming");
    configuration.pushPass(pass);
    ASSERT_TRUE(pipeline->addConfiguration(configuration, false));
    pipeline->activateConfiguration("streaming", false);
    ox::test::oxTestEngine engine;
    delete engine.setPipeline(pipeline);
    auto* client = new ox::oxSoftwareRendererResourceRequestClient(false);
    ox::oxResourceController controller(&engine, 2);
    controller.startProcessing({client});
    // Calls the controller until the condition holds or 20 seconds are over. The condition is
    // evaluated once more at the end, so the result tells the state on return and a timeout shows
    // up as false.
    const auto framesUntil = [&](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            controller.updateController(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };

    pass->mSet = {meshes[0].get(), meshes[1].get()};
    client->noteChangeFlags(0x4);
    // Five resources are two vertex buffers, two index buffers and the one texture.
    ASSERT_TRUE(framesUntil([&] { return client->getResourceQuantity() == 5u; }));
    EXPECT_EQ(client->getCurrentMemory(), residentBytes());

    // Just enough for the first mesh. The second mesh and the texture both exceed it, so the
    // client has a reason to free everything it can.
    const int64_t budget = meshBytes(*meshes[0]);
    pass->mSet.resize(1);
    client->setMaxCPUMemory(budget);
    // Waiting for the controller to be idle as well keeps the later memory check from running in
    // the middle of the freeing.
    EXPECT_TRUE(framesUntil([&] {
        return !meshes[1]->getVertexBuffer()->isCPUResident() && !meshes[1]->getIndexBuffer()->isCPUResident() &&
               !controller.isWorking();
    })) << "the buffers out of view are freed";
    EXPECT_TRUE(meshes[0]->getVertexBuffer()->isCPUResident() && meshes[0]->getIndexBuffer()->isCPUResident())
        << "the mesh in view stays";
    // The texture is out of view and over the budget, yet it stays resident. The client's total
    // must then remain at the budget plus the texture's size instead of pretending the budget was
    // met.
    EXPECT_TRUE(texture->isCPUResident());
    EXPECT_EQ(client->getCurrentMemory(), residentBytes()) << "the client counts what is in memory";
    pass->mSet.clear();
    controller.endProcessing();
}

TEST(SoftwareResourcePolicy, MainMemoryIsWhatCounts)
{
    EXPECT_EQ(ox::oxCPUMemoryPolicy::kResidentFlag,
              uint32_t(ox::oxCoreResourceRequestInterface::oxSharedInfos::CPU_RESIDENT));
    // 2000 MiB: 2000 * 1048576 bytes.
    EXPECT_EQ(ox::oxCPUMemoryPolicy::kDefaultBudget, 2097152000);
    // The repeated request in the dropped-load test depends on this value, which its policy
    // inherits.
    EXPECT_TRUE(ox::oxCPUMemoryPolicy::kRecheckBookedLoads);
}

} // namespace
