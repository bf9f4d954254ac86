/*
 * Checks how vertex and index buffer data is loaded and released through requests: which builder
 * makes a request, which policy lets a load skip the data, and when a finished request may change
 * its buffer. Most cases start from outOfCore, which yields a buffer that knows its file but holds
 * no data. A request is then either driven by hand, execute first and
 * finalizeDynamicResourceRequest after, or run in one go through oxRendererInterface. Builders and
 * policies are static, so tests that change them must put them back. The last test covers the
 * per-thread data store by itself.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxIndexBufferCPULoadRequest.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/buffers/oxVertexBufferCPUDeleteRequest.h"
#include "scenegraph/buffers/oxVertexBufferCPULoadRequest.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/requests/oxRC_WorkingThreadContext.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV630;
// A handler id no resource class takes.
constexpr uint32_t kSpareHandler = 977;

// Serves only as a non-null address to register; no test here asks the spare handler for a
// request, so the null result is never used.
oxRequestInterfaceForDynamicResource* buildMarker(uint64_t, oxResourceRequestClientInterface*,
                                                  const oxDynamicLoadingResourceHandler*)
{
    return nullptr;
}

// Three floats make 12 bytes a vertex, and the byte counts expected below rest on that.
oxAttributes positions()
{
    oxAttributes a;
    a.SetPositionChannels(3);
    return a;
}

// A buffer saved to a file and loaded back with its data left there.
oxPointer<oxVertexBuffer> outOfCore(const oxTestTempDir& dir, const std::string& name, int vertices)
{
    oxPointer<oxVertexBuffer> original = new oxVertexBuffer(positions(), vertices);
    // Vertex i gets x = i, so a test can tell from one position whether the right data came back.
    for (int i = 0; i < vertices; ++i)
        original->Position3(i) = Wm4::Vector3<float>(float(i), 1, 2);
    const std::string path = dir.file(name);
    if (!saveStreamFile(path, {original.get()}, kV630))
        return nullptr;
    // The policy has to be set before the load to keep the data on disk. Clearing it afterwards
    // removes every policy, including one the caller had set before calling this helper.
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path);
    oxDynamicLoadingResource::ClearLoadingPolicies();
    // The returned pointer takes its reference before the vector lets go of the object. Null
    // stands for a failed save or an unexpected object count, so callers assert on it first.
    return objects.size() == 1 ? oxStaticCast<oxVertexBuffer>(objects[0].get()) : nullptr;
}

} // namespace

class DynamicLoadingResourceTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // For a handler with nothing registered this just answers false, so it can run after every
        // test.
        oxDynamicLoadingResource::UnregisterRequestBuilder(kSpareHandler);
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(DynamicLoadingResourceTest, BuildersOfEachKindRegisterOncePerHandler)
{
    using R = oxDynamicLoadingResource;
    EXPECT_FALSE(R::UnregisterRequestBuilder(kSpareHandler));
    EXPECT_TRUE(R::RegisterCPURequestBuilder(kSpareHandler, &buildMarker, &buildMarker, nullptr, nullptr));
    EXPECT_FALSE(R::RegisterCPURequestBuilder(kSpareHandler, &buildMarker, &buildMarker, nullptr, nullptr));
    // CPU and GPU builders fill separate slots: the handler already has CPU builders, yet the
    // first GPU registration succeeds and only the second is refused.
    EXPECT_TRUE(R::RegisterGPURequestBuilder(kSpareHandler, &buildMarker, &buildMarker, nullptr, nullptr));
    EXPECT_FALSE(R::RegisterGPURequestBuilder(kSpareHandler, &buildMarker, &buildMarker, nullptr, nullptr));
    EXPECT_TRUE(R::UnregisterRequestBuilder(kSpareHandler));

    // The buffers' own builders are in place after start-up and cannot be replaced.
    EXPECT_FALSE(oxVertexBuffer::RegisterRequests());
    oxVertexBuffer buffer(positions(), 1);
    // The caller owns a created request, hence the unique_ptr.
    std::unique_ptr<oxRequestInterfaceForDynamicResource> load(R::CreateCPULoadRequest(&buffer, nullptr));
    EXPECT_NE(dynamic_cast<oxVertexBufferCPULoadRequest*>(load.get()), nullptr);
    // No GPU builder: the renderer registers those.
    EXPECT_EQ(R::CreateGPULoadRequest(&buffer, nullptr), nullptr);
}

TEST_F(DynamicLoadingResourceTest, RequestsForUnknownHandlersAreNull)
{
    oxVertexBuffer buffer(positions(), 1);
    // This empties the static registration that start-up made, so the test has to register again
    // at its end. That call answers true only because the slot is empty by then.
    ASSERT_TRUE(oxVertexBuffer::UnregisterRequests());
    EXPECT_EQ(oxDynamicLoadingResource::CreateCPULoadRequest(&buffer, nullptr), nullptr);
    std::unique_ptr<oxDynamicLoadingResourceHandler> handler(buffer.createHandler());
    EXPECT_EQ(oxDynamicLoadingResource::CreateCPUDeleteRequest(buffer.GetID(), nullptr, *handler), nullptr);
    // The immediate entry points then do nothing.
    oxRendererInterface::DeleteCPUData(&buffer, true);
    // The forced delete would have released the data had a request been built, so a resident
    // buffer shows that none was.
    EXPECT_TRUE(buffer.isCPUResident());
    EXPECT_TRUE(oxVertexBuffer::RegisterRequests());
}

TEST_F(DynamicLoadingResourceTest, LoadPolicyAppliesOnlyToResourcesThatCanBeReadBack)
{
    oxVertexBuffer fresh(positions(), 1);
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    // The answer is not the stored flag: vertex buffers, set to false, give true, and index
    // buffers, given no policy here, give false.
    EXPECT_TRUE(oxDynamicLoadingResource::GetLoadPolicy(oxVertexBuffer::TYPE, true));
    EXPECT_FALSE(oxDynamicLoadingResource::GetLoadPolicy(oxIndexBuffer::TYPE, true));
    EXPECT_TRUE(fresh.hasToLoad()) << "no path: nothing to read back from";

    // The helper clears all policies on its way out, so the one set above is gone and has to be
    // set again below.
    oxPointer<oxVertexBuffer> stored = outOfCore(dir, "policy.veb", 2);
    ASSERT_NE(stored.get(), nullptr);
    EXPECT_TRUE(stored->hasToLoad()) << "no policy: load";
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    EXPECT_FALSE(stored->hasToLoad());

    oxVertexBuffer other(positions(), 1);
    // The copy runs from stored into the argument, not the other way round.
    stored->copyStreamInfo(other);
    EXPECT_EQ(other.getResourceFilePath(), stored->getResourceFilePath());
    EXPECT_EQ(other.getStreamOffset(), stored->getStreamOffset());
    oxVertexBuffer third(positions(), 1);
    // A swap, not a copy: third had no path, so other ends up with the empty one.
    third.swapFileInfos(other);
    EXPECT_EQ(other.getResourceFilePath(), "");
    EXPECT_EQ(third.getStreamOffset(), stored->getStreamOffset());
}

TEST_F(DynamicLoadingResourceTest, LoadRequestsStartNeutralAndDeletesSortFirst)
{
    oxVertexBuffer buffer(positions(), 2);
    oxVertexBufferCPULoadRequest load(&buffer, nullptr);
    oxVertexBufferCPUDeleteRequest remove(&buffer, nullptr);
    EXPECT_EQ(load.getID(), buffer.GetID());
    EXPECT_EQ(load.getRequestPriority(), oxRequestInterface::RequestPriority(0.0f, 0));
    // The first part of both priorities is 0.0, so the second decides, and 10 puts the delete
    // ahead of the load.
    EXPECT_EQ(remove.getRequestPriority(), oxRequestInterface::RequestPriority(0.0f, 10));
    EXPECT_TRUE(remove.isHigherPriorityThan(load));
    EXPECT_EQ(load.getSchedulingPolicy().getExecutionPolicy(), oxRequestInterface::EP_FINALIZE_ON_PICK);
    EXPECT_EQ(load.getSchedulingPolicy().getThreadingPolicy(), oxRequestInterface::TP_MAIN_THREAD);
    // The value before execute has run; the tests below see 0 after a load that went well and 64
    // or 512 after a failed one.
    EXPECT_EQ(load.getStatus(), 2);
    EXPECT_EQ(remove.getThreadCPUMemoryAllocation(), 0u);
    // Two vertices of 12 bytes each; a delete needs no memory.
    EXPECT_EQ(load.getThreadCPUMemoryAllocation(), 24u);

    // Built from the id alone, without the buffer object, yet they must still match the requests
    // made from the buffer itself.
    oxVertexBufferCPULoadRequest load2(buffer.GetID(), nullptr, nullptr);
    oxVertexBufferCPUDeleteRequest remove2(buffer.GetID(), nullptr);
    oxIndexBuffer indices(1, oxIndexBuffer::IBT_32);
    oxIndexBufferCPULoadRequest other(&indices, nullptr);
    EXPECT_EQ(load.compare(&load2), oxRequestInterface::RCT_ALREADY_QUEUED);
    // A load and a delete of the same buffer undo each other, whichever of the two is asked.
    EXPECT_EQ(load.compare(&remove2), oxRequestInterface::RCT_CANCEL_BOTH);
    EXPECT_EQ(remove.compare(&load2), oxRequestInterface::RCT_CANCEL_BOTH);
    EXPECT_EQ(remove.compare(&remove2), oxRequestInterface::RCT_ALREADY_QUEUED);
    EXPECT_EQ(load.compare(&other), oxRequestInterface::RCT_UNRELATED);
}

TEST_F(DynamicLoadingResourceTest, ALoadOfAResidentBufferReadsNothingAndKeepsItsArray)
{
    oxVertexBuffer buffer(positions(), 2);
    char* array = buffer.getDataByte();
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateCPULoadRequest(&buffer, nullptr));
    ASSERT_NE(request, nullptr);
    request->execute(nullptr);
    EXPECT_EQ(static_cast<oxVertexBufferCPULoadRequest*>(request.get())->getStatus(), 0);
    request->finalizeDynamicResourceRequest(&buffer, true, false);
    // Destroyed before the check, so that the request's destructor has also had its chance to
    // touch the buffer.
    request.reset();
    EXPECT_EQ(buffer.getDataByte(), array);
}

TEST_F(DynamicLoadingResourceTest, FailedReadsLeaveTheRequestWithoutData)
{
    oxPointer<oxVertexBuffer> stored = outOfCore(dir, "cut.veb", 4);
    ASSERT_NE(stored.get(), nullptr);
    std::unique_ptr<oxVertexBufferHandler> handler(static_cast<oxVertexBufferHandler*>(stored->createHandler()));

    // Cut the file inside the data block: the read comes up short.
    const std::string path = stored->getResourceFilePath();
    // The whole file is read first, because opening it below with trunc empties it.
    const std::string content = oxTestTempDir::read(path);
    {
        // The inner scope closes the stream, so the short file is on disk before the request reads
        // it. Of the 48 data bytes (4 vertices of 12) only 10 are left.
        std::ofstream cut(path, std::ios::binary | std::ios::trunc);
        cut.write(content.data(), std::streamsize(stored->getStreamOffset() + 10));
    }
    oxVertexBufferCPULoadRequest truncated(stored->GetID(), nullptr, handler.get());
    truncated.execute(nullptr);
    EXPECT_EQ(truncated.getStatus(), 64);
    EXPECT_EQ(truncated.getData(), nullptr);
    // The same failure through the immediate entry point: the buffer must stay without data rather
    // than receive a partial array.
    oxRendererInterface::LoadCPUData(stored.get());
    EXPECT_FALSE(stored->isCPUResident());

    // Without a handler the request has no file to read from, which gives a status of its own. A
    // missing file, below, reports the same 64 as a short one.
    oxVertexBufferCPULoadRequest noSource(stored->GetID(), nullptr, nullptr);
    noSource.execute(nullptr);
    EXPECT_EQ(noSource.getStatus(), 512);

    std::remove(path.c_str());
    oxVertexBufferCPULoadRequest missing(stored->GetID(), nullptr, handler.get());
    missing.execute(nullptr);
    EXPECT_EQ(missing.getStatus(), 64);
}

// A load finished after the buffer changed size must not install an array
// of the old size behind the new one.
TEST_F(DynamicLoadingResourceTest, DataOfAnotherSizeThanTheBufferIsDropped)
{
    oxPointer<oxVertexBuffer> stored = outOfCore(dir, "resized.veb", 4);
    ASSERT_NE(stored.get(), nullptr);
    std::unique_ptr<oxDynamicLoadingResourceHandler> handler(stored->createHandler());
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateCPULoadRequest(stored->GetID(), nullptr, *handler));
    // The order is the point of the test: the request reads 48 bytes for 4 vertices, then the
    // buffer grows to 6 vertices, or 72 bytes, before the request is finalized. With the old array
    // installed, vertices 4 and 5 would lie past its end.
    request->execute(nullptr);
    ASSERT_TRUE(stored->resizeVertexBuffer(6));
    // Taken after the resize, so it is the new array that has to survive.
    char* array = stored->getDataByte();
    request->finalizeDynamicResourceRequest(stored.get(), true, false);
    EXPECT_EQ(stored->getDataByte(), array);
}

TEST_F(DynamicLoadingResourceTest, DeletesFreeOnlyWhatCanComeBackUnlessForced)
{
    oxVertexBuffer buffer(positions(), 2);
    // This buffer was never saved, so its data could not be read back and an unforced delete
    // leaves it alone.
    oxRendererInterface::DeleteCPUData(&buffer, false);
    EXPECT_TRUE(buffer.isCPUResident());
    oxRendererInterface::DeleteCPUData(&buffer, true);
    EXPECT_FALSE(buffer.isCPUResident());

    // The controller's resources are left alone by the immediate entry points.
    oxPointer<oxVertexBuffer> stored = outOfCore(dir, "controlled.veb", 2);
    ASSERT_NE(stored.get(), nullptr);
    stored->setResourceState(oxDynamicLoadingResource::DRS_CONTROLLED);
    oxRendererInterface::LoadCPUData(stored.get());
    EXPECT_FALSE(stored->isCPUResident());
    stored->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
    oxRendererInterface::LoadCPUData(stored.get());
    ASSERT_TRUE(stored->isCPUResident());
    // Vertex 1 as outOfCore wrote it, so the data really came from the file.
    EXPECT_EQ(stored->Position3(1), Wm4::Vector3<float>(1, 1, 2));
    stored->setResourceState(oxDynamicLoadingResource::DRS_CONTROLLED);
    // Even the force flag does not reach past the controlled state.
    oxRendererInterface::DeleteCPUData(stored.get(), true);
    EXPECT_TRUE(stored->isCPUResident());
}

TEST(WorkingThreadContext, KeepsOneEntryPerNameAndOwnsIt)
{
    // Counts destructor runs, so the test can tell who deleted an entry and when.
    struct Data : oxRC_WorkingThreadContext::ThreadData {
        explicit Data(int* deleted) : mDeleted(deleted) {}
        ~Data() override { ++*mDeleted; }
        int* mDeleted;
    };
    // Declared before the context and taken, so it is still alive when their destructors write to
    // it.
    int deleted = 0;
    oxRC_WorkingThreadContext context;
    EXPECT_TRUE(context.setThreadData("a", new Data(&deleted)));
    auto* second = new Data(&deleted);
    EXPECT_FALSE(context.setThreadData("a", second));
    delete second; // refused: still the caller's
    EXPECT_EQ(deleted, 1);
    EXPECT_NE(context.getThreadData("a"), nullptr);
    EXPECT_EQ(context.getThreadData("b"), nullptr);
    // Removing hands the entry to the caller without deleting it.
    std::unique_ptr<oxRC_WorkingThreadContext::ThreadData> taken(context.removeThreadData("a"));
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(context.removeThreadData("a"), nullptr);
    EXPECT_TRUE(context.setThreadData("c", new Data(&deleted)));
    context.clear();
    // One for the refused entry and one for "c", deleted by clear. The entry held by taken is
    // still alive and does not count.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(context.getThreadData("c"), nullptr);
}
