/*
 * Runs the request client's algorithm under the real resource controller, with a fake device in
 * place of GL. The test changes a pass's visible set and pumps the controller until it is quiet;
 * the client's requests meanwhile insert or erase resource ids in the device's set when they are
 * finalised. The policy struct links the two sides by supplying sizes, residency and request
 * objects to the client template. The id set is shared between threads and guarded by one mutex.
 */
#include "scenegraph/requests/oxResourceRequestClientTemplate.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/requests/oxResourceController.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/testsupport/oxTestFullStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using ox::oxPointer;

// A device whose memory is a set of resident resource ids: the client's
// algorithm runs with the real controller threads and no GL context.
struct FakeDevice {
    // A static inside the function is created on first use, and C++ makes that creation thread
    // safe, so it does not matter which thread comes first.
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    // Takes no lock itself: whoever calls it must hold mutex(). has() and set() lock on their own,
    // and as the mutex is not recursive, calling them with it held would deadlock.
    static std::set<uint64_t>& resident()
    {
        static std::set<uint64_t> ids;
        return ids;
    }
    static bool has(uint64_t id)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return resident().count(id) != 0;
    }
    static void set(uint64_t id, bool on)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (on)
            resident().insert(id);
        else
            resident().erase(id);
    }
};

// One template serves both directions: with Load true finalisation inserts the id, with false it
// erases it. The two instantiations are distinct types, which compare() uses to tell them apart.
template <bool Load>
class FakeDeviceRequest : public ox::oxRequestInterfaceForDynamicResource {
public:
    FakeDeviceRequest(uint64_t id, ox::oxResourceRequestClientInterface* client)
        : oxRequestInterfaceForDynamicResource(client, SchedulingPolicy(EP_FINALIZE_FIRST, TP_WORKER_THREAD))
    {
        setID(id);
        // Loads get level 0 and deletes level 10, so the level alone shows which kind a request
        // is.
        setRequestPriority(RequestPriority(0.0f, Load ? 0 : 10));
    }
    // Nothing to prepare on a worker: the whole effect on the device happens in finalisation.
    void execute(ox::oxRC_WorkingThreadContext*) override {}
    // A queued request of the same kind makes this one superfluous. One of the opposite kind
    // cancels out with it, since a load and a delete of the same resource leave the device as it
    // was.
    RequestCompareType compare(oxRequestInterface* queued) override
    {
        if (dynamic_cast<FakeDeviceRequest<Load>*>(queued))
            return RCT_ALREADY_QUEUED;
        return dynamic_cast<FakeDeviceRequest<!Load>*>(queued) ? RCT_CANCEL_BOTH : RCT_UNRELATED;
    }
    void cancelRequest() override {}
    bool finalizeRequest(ox::oxEngineInterface*) override
    {
        // The request stores only an id, so the resource is looked up through the client at the
        // last moment. A failed cast or lookup passes null on.
        auto* client = dynamic_cast<ox::oxCoreResourceRequestInterface*>(getEmitter());
        return finalizeDynamicResourceRequest(client ? client->getDynamicResourceFromID(getID(), true) : nullptr, false,
                                              false);
    }
    bool finalizeDynamicResourceRequest(ox::oxDynamicLoadingResource* resource, bool, bool) override
    {
        // With no resource left there is nothing to mark, yet the request still reports
        // completion, so it is not finalised over and over.
        if (resource)
            FakeDevice::set(resource->getResourceID(), Load);
        return true;
    }
};

struct FakeDevicePolicy {
    // 1 << 20 is 1,048,576 bytes. The test replaces it with a budget counted in geometries.
    static constexpr int64_t kDefaultBudget = 1 << 20;
    static int64_t Size(const ox::oxDynamicLoadingResource& resource) { return int64_t(resource.getCPUSize()); }
    // Both overloads measure the CPU size, so a resource weighs the same whether the client asks
    // through the handler or the resource itself. Otherwise additions and subtractions would not
    // cancel.
    static int64_t Size(const ox::oxDynamicLoadingResourceHandler& handler) { return int64_t(handler.getCPUSize()); }
    static bool IsResident(const ox::oxDynamicLoadingResource& resource)
    {
        return FakeDevice::has(resource.getResourceID());
    }
    static ox::oxRequestInterfaceForDynamicResource* Load(uint64_t id, ox::oxResourceRequestClientInterface* client,
                                                          const ox::oxDynamicLoadingResourceHandler&)
    {
        return new FakeDeviceRequest<true>(id, client);
    }
    static ox::oxRequestInterfaceForDynamicResource* Delete(uint64_t id, ox::oxResourceRequestClientInterface* client,
                                                            const ox::oxDynamicLoadingResourceHandler&)
    {
        return new FakeDeviceRequest<false>(id, client);
    }
    // Starts from the resource instead of an id and a handler, but builds the same kind of request
    // as Delete.
    static ox::oxRequestInterfaceForDynamicResource* DeleteNow(ox::oxDynamicLoadingResource* resource,
                                                               ox::oxResourceRequestClientInterface* client)
    {
        return new FakeDeviceRequest<false>(resource->getResourceID(), client);
    }
};

using FakeDeviceClient = ox::oxResourceRequestClientTemplate<FakeDevicePolicy>;

// Is a pass and a producer at once: no producer is handed to the client in this test, so the
// engine's pipeline is the way to the visible set. run() does nothing because the test fills the
// set itself.
class FakeDeviceProducerPass : public ox::oxGenericPass, public ox::oxVisibleSetProducer {
public:
    FakeDeviceProducerPass() : oxGenericPass("visible") {}
    void setCurrentContext(ox::oxGenericRenderingContext*) override {}
    void run() override {}
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0xFFFFFFFFu; }
    std::vector<ox::oxRenderableSpatial*> mSet;
};

class RequestClientController : public ox::test::oxTestFullStart {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }
};

} // namespace

TEST_F(RequestClientController, ResidencyFollowsARandomVisibilityScriptUnderTheBudget)
{
    std::vector<oxPointer<ox::oxGeometry>> geometries;
    for (int i = 0; i < 16; ++i)
        geometries.emplace_back(new ox::oxGeometry(
            ox::test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, float(i), 0}}, ox::test::oxTestMeshLayout()).get(),
            ox::test::makeTestIndices({0, 1, 2}).get(), false, -2));
    // Only a coordinate differs between the geometries, so all sixteen weigh the same and the
    // first stands for the rest. CPU sizes are used because the policy counts in them.
    const int64_t each = int64_t(geometries[0]->getVertexBuffer()->getCPUSize()) +
                         int64_t(geometries[0]->getIndexBuffer()->getCPUSize());

    auto* pipeline = new ox::oxGenericPassPipeline;
    auto* pass = new FakeDeviceProducerPass;
    ox::oxGenericPassPipeline::Configuration configuration("streaming");
    configuration.pushPass(pass);
    ASSERT_TRUE(pipeline->addConfiguration(configuration, false));
    pipeline->activateConfiguration("streaming", false);
    ox::test::oxTestEngine engine;
    // setPipeline hands back the pipeline that was there before, and the caller has to delete it.
    // Deleting a null pointer would do nothing.
    delete engine.setPipeline(pipeline);

    auto* client = new FakeDeviceClient(false);
    client->setMaxMemory(6 * each);
    ox::oxResourceController controller(&engine, 2);
    controller.startProcessing({client});

    // Frames until neither the client nor the controller has had anything to
    // do for a while: the client holds gathered keys until the scheduler has
    // turned them into requests, which the controller then counts.
    auto settle = [&] {
        // Quiet means 30 idle rounds in a row; any work sets the count back to 0. With a pause of
        // 1 ms each, that is at least 30 ms for the other threads to show new work. The 20 second
        // limit ends the loop if the client never settles.
        int idle = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (idle < 30 && std::chrono::steady_clock::now() < limit) {
            controller.updateController(nullptr);
            idle = controller.isWorking() || client->hasWaitingFrameData() ? 0 : idle + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::mt19937 random(7);
    for (int step = 0; step < 12; ++step) {
        pass->mSet.clear();
        for (const oxPointer<ox::oxGeometry>& geometry : geometries)
            if (random() % 4 == 0)
                pass->mSet.push_back(geometry.get());
        // The visible set is a plain vector, so changing it tells the client nothing. The flag is
        // what makes it gather again.
        client->noteChangeFlags(0x4);
        settle();
        EXPECT_TRUE(client->checkMemory()) << "step " << step;
        EXPECT_LE(client->getCurrentMemory(), client->getMaxMemory()) << "step " << step;
        for (ox::oxRenderableSpatial* visible : pass->mSet) {
            auto* geometry = static_cast<ox::oxGeometry*>(visible);
            // Up to six visible geometries fit the budget of 6 * each exactly, so all must be
            // resident. From seven on some have to be skipped, and which ones is left open.
            if (pass->mSet.size() <= 6) {
                EXPECT_TRUE(FakeDevice::has(geometry->getVertexBuffer()->getResourceID())) << "step " << step;
            }
        }
    }
    pass->mSet.clear();
    // Ends before the lock is taken: a request finalised during shutdown would need the same
    // mutex.
    controller.endProcessing();
    std::lock_guard<std::mutex> lock(FakeDevice::mutex());
    // The set is static and outlives the test, so its ids would otherwise still count as resident
    // in a later one.
    FakeDevice::resident().clear();
}
