#include "softrenderer/engine/oxSoftwareRendererResourceRequestClient.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Loads that the controller runs but that never make their resource
// resident, as when the data cannot be read: counted as they are built.
std::atomic<int> gDroppedLoads{0};

class DroppedLoadRequest : public ox::oxRequestInterfaceForDynamicResource {
public:
    DroppedLoadRequest(uint64_t id, ox::oxResourceRequestClientInterface* client)
        : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
    {
        setID(id);
        ++gDroppedLoads;
    }
    void execute(ox::oxRC_WorkingThreadContext*) override {}
    RequestCompareType compare(oxRequestInterface*) override { return RCT_UNRELATED; }
    void cancelRequest() override {}
    bool finalizeRequest(ox::oxEngineInterface*) override { return true; }
    bool finalizeDynamicResourceRequest(ox::oxDynamicLoadingResource*, bool, bool) override { return true; }
};

// The software client's policy, with loads that are dropped: nothing ever
// becomes resident.
struct DroppingCPUPolicy : ox::oxCPUMemoryPolicy {
    static bool IsResident(const ox::oxDynamicLoadingResource&) { return false; }
    static ox::oxRequestInterfaceForDynamicResource* Load(uint64_t id, ox::oxResourceRequestClientInterface* client,
                                                          const ox::oxDynamicLoadingResourceHandler&)
    {
        return new DroppedLoadRequest(id, client);
    }
};

class ResidencyProducerPass : public ox::oxGenericPass, public ox::oxVisibleSetProducer {
public:
    ResidencyProducerPass() : oxGenericPass("visible") {}
    void setCurrentContext(ox::oxGenericRenderingContext*) override {}
    void run() override {}
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0xFFFFFFFFu; }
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
    delete engine.setPipeline(pipeline);
    using Client = ox::oxResourceRequestClientTemplate<DroppingCPUPolicy>;
    auto* client = new Client(false);
    ox::oxResourceController controller(&engine, 2);
    controller.startProcessing({client});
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
    EXPECT_GE(first, 1);
    // Booked, not resident: the next walk takes the booking back and asks again.
    client->noteChangeFlags(0x4);
    settle();
    EXPECT_GT(gDroppedLoads.load(), first);
    pass->mSet.clear();
    controller.endProcessing();
}

TEST(SoftwareResourcePolicy, MainMemoryIsWhatCounts)
{
    EXPECT_EQ(ox::oxCPUMemoryPolicy::kResidentFlag,
              uint32_t(ox::oxCoreResourceRequestInterface::oxSharedInfos::CPU_RESIDENT));
    EXPECT_EQ(ox::oxCPUMemoryPolicy::kDefaultBudget, 2097152000);
    EXPECT_TRUE(ox::oxCPUMemoryPolicy::kRecheckBookedLoads);
}

} // namespace
