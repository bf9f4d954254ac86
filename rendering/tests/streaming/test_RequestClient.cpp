/*
 * Drives the GPU resource request client through complete frames on a single thread against a real
 * GL renderer. A test fills the producer's visible set and calls frame(), which lets the client
 * gather, build its load and delete requests, and runs each of them to its end. Residency, the
 * client's memory count and the identifiers of the requests are then compared with what the set
 * and the budget imply. A frame that made requests raises a change flag as it ends, so the next
 * frame gathers again; a frame without requests leaves the client at rest.
 */
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/streaming/oxCoreResourceRequestClient.h"
#include "rendering/streaming/oxGPURequestBuilders.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxSystem.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ox::oxPointer;

// A visible-set producer whose set the test fills.
class ClientTestProducer : public ox::oxVisibleSetProducer {
public:
    const std::vector<ox::oxRenderableSpatial*>& getVisibleSet() const override { return mSet; }
    std::vector<ox::oxRenderableSpatial*>& editVisibleSet() override { return mSet; }
    uint32_t getResourceValidationMask() const override { return 0xFFFFFFFFu; }
    // The pointers own nothing. A geometry has to leave this set before the last reference to it
    // is dropped.
    std::vector<ox::oxRenderableSpatial*> mSet;
};

// Opens the inherited producer list, so a test can attach a visible set without an engine or a
// pass pipeline. The client keeps the bare address, so the producer must live as long as the
// client gathers.
class ClientUnderTest : public ox::oxCoreResourceRequestClient {
public:
    using oxCoreResourceRequestClient::oxCoreResourceRequestClient;
    void addProducer(ox::oxVisibleSetProducer* producer) { mProducers.push_back(producer); }
};

// Resource identifiers of one frame's requests, kept in the order in which the client listed them.
// The eviction test relies on that order when it checks that the deletes are sorted.
struct FrameRequests {
    std::vector<uint64_t> loads;
    std::vector<uint64_t> deletes;
};

class GLRequestClient : public ox::test::oxTestGLRendererFixture {
protected:
    // The libraries and the request builders are set up before the renderer fixture, and the
    // client is made last, when all of them exist.
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
        ox::registerGPURequestBuilders();
        oxTestGLRendererFixture::SetUp();
        mClient = std::make_unique<ClientUnderTest>(false);
        mClient->addProducer(&mProducer);
    }
    // Mirrors SetUp: the client and the geometries are released first, while the renderer and the
    // libraries that their resources depend on are still there.
    void TearDown() override
    {
        mClient.reset();
        mGeometries.clear();
        oxTestGLRendererFixture::TearDown();
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }

    // A triangle with its own buffers (or the given vertex buffer).
    ox::oxGeometry* addGeometry(ox::oxVertexBuffer* shared = nullptr)
    {
        // The local smart pointer keeps a new vertex buffer alive until the geometry has been
        // built with it. Passing another geometry's buffer makes both use the same object, which
        // the client has to treat as one resource.
        oxPointer<ox::oxVertexBuffer> vertices =
            shared ? oxPointer<ox::oxVertexBuffer>(shared)
                   : ox::test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, ox::test::oxTestMeshLayout());
        mGeometries.push_back(
            new ox::oxGeometry(vertices.get(), ox::test::makeTestIndices({0, 1, 2}).get(), false, -2));
        return mGeometries.back().get();
    }

    // One frame: the main thread's gathering, the scheduler's pass, then
    // every request run and finalised here.
    FrameRequests frame()
    {
        FrameRequests made;
        // The return value says whether gathered data waits for the scheduler. The status query
        // below must give the same answer, which ties the main thread's half of the client to the
        // scheduler's half.
        const bool waiting = mClient->mainthread_retrieveData(nullptr);
        bool hasWork = false, queued = false;
        mClient->schedulingthread_getClientStatus(hasWork, queued);
        EXPECT_EQ(waiting, hasWork);
        if (!hasWork)
            return made;
        ox::oxResourceRequestClientInterface::RequestList requests;
        mClient->schedulingthread_buildRequests(requests);
        for (ox::oxRequestInterface* request : requests) {
            // The list holds bare pointers and the caller owns them, so each request is deleted at
            // the end of its turn in the loop.
            std::unique_ptr<ox::oxRequestInterface> owned(request);
            // The priority level is what tells the two kinds apart here: 0 counts as a load,
            // anything above it as a delete.
            const bool isDelete = request->getRequestPriority().level > 0;
            (isDelete ? made.deletes : made.loads).push_back(request->getID());
            request->execute(nullptr);
            // Finalisation may take several calls and is repeated until it reports completion.
            // Nothing else runs in parallel, so a request that never returned true would hang the
            // test. Only then is the client told through onFinished.
            while (!request->finalizeRequest(nullptr)) {}
            request->onFinished(false);
        }
        // What finalisation marked dirty asks for the next gathering.
        if (!requests.empty())
            mClient->noteChangeFlags(0x1000);
        return made;
    }

    // GPU bytes of both buffers of one geometry. Adding up the weights of geometries that share a
    // vertex buffer would count it twice, so the sharing test adds only the second index buffer.
    static int64_t weight(ox::oxGeometry* geometry)
    {
        return int64_t(geometry->getVertexBuffer()->getGPUSize()) + int64_t(geometry->getIndexBuffer()->getGPUSize());
    }

    // Declared before the client, which stores its address, so it is also destroyed after it.
    ClientTestProducer mProducer;
    std::unique_ptr<ClientUnderTest> mClient;
    std::vector<oxPointer<ox::oxGeometry>> mGeometries;
};

} // namespace

TEST_F(GLRequestClient, VisibleResourcesBecomeResidentAndSharedOnesCountOnce)
{
    ox::oxGeometry* a = addGeometry();
    ox::oxGeometry* b = addGeometry(a->getVertexBuffer());
    mProducer.mSet = {a, b};
    const FrameRequests first = frame();
    EXPECT_EQ(first.loads.size(), 3u) << "one vertex buffer for both, two index buffers";
    EXPECT_TRUE(a->getVertexBuffer()->isGPUResident());
    EXPECT_TRUE(b->getIndexBuffer()->isGPUResident());
    EXPECT_EQ(mClient->getCurrentMemory(), weight(a) + int64_t(b->getIndexBuffer()->getGPUSize()));
    EXPECT_TRUE(mClient->checkMemory());
    EXPECT_EQ(mClient->getResourceQuantity(), 3u);

    // The first frame's three requests raised the change flag, so this frame does gather, but it
    // finds everything resident and makes no request. It therefore raises no flag, and the
    // gathering after it has nothing to report.
    EXPECT_TRUE(frame().loads.empty()) << "resident resources are not asked for again";
    // Nothing changed since: no new data for the scheduler.
    EXPECT_FALSE(mClient->mainthread_retrieveData(nullptr));
    // Both start as true, so the check passes only if the call really writes false.
    bool hasWork = true, queued = true;
    mClient->schedulingthread_getClientStatus(hasWork, queued);
    EXPECT_FALSE(hasWork);
}

// Loading a model before or after the GL renderer exists must end the same:
// its textures on the GPU and counted in the shader description of the
// geometries that draw with them.
TEST_F(GLRequestClient, TexturesGoUpAndEnterTheDescriptionWhateverTheLoadOrder)
{
    std::vector<std::string> keys;
    for (const bool beforeRenderer : {true, false}) {
        // The current renderer is remembered because the first round takes it away while the
        // texture is created. It is put back before any frame runs, so the two rounds differ only
        // in what existed at creation.
        ox::oxHardwareRendererInterface* renderer = ox::oxRendererInterface::GetHardwareRenderer();
        if (beforeRenderer)
            ox::oxRendererInterface::SetHardwareRenderer(nullptr);
        // 2 x 2 pixels of three bytes make 12, and 4 spare bytes follow. The parentheses zero the
        // array; it is handed to the image and not freed here.
        auto* pixels = new unsigned char[2 * 2 * 3 + 4]();
        oxPointer<ox::oxTexture> texture = new ox::oxTexture(
            "wood", new ox::oxImage(ox::oxImage::IT_RGB888, 2, 2, pixels, "wood"), ox::oxTexture::CT_NONE, true);
        ox::oxRendererInterface::SetHardwareRenderer(renderer);

        ox::oxGeometry* geometry = addGeometry();
        auto* textures = new ox::oxTextureState;
        textures->addTexture(texture.get());
        geometry->setTextureState(textures, true);
        mProducer.mSet = {geometry};
        // What the scene root reports of the new states.
        mClient->noteChangeFlags(0x1000);
        // Two frames are needed: the first one's requests raise the change flag at its end, so the
        // second gathers the geometry again with its texture already on the GPU.
        frame();
        frame();
        const std::string order = beforeRenderer ? "texture made before the renderer" : "renderer first";
        EXPECT_TRUE(texture->isGPUResident()) << order;
        EXPECT_NE(geometry->getDescription() & ox::oxGeometry::DB_DIFFUSE_MAP, 0u) << order;
        EXPECT_TRUE(mClient->checkMemory()) << order;
        keys.push_back(geometry->getDescriptionKey());
    }
    // Equal keys mean that both load orders lead to the same shader description, not merely that
    // each has the diffuse map bit.
    EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(GLRequestClient, PastTheBudgetUnseenResidentResourcesGoInIdentifierOrder)
{
    std::vector<ox::oxGeometry*> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(addGeometry());
    mProducer.mSet.assign(all.begin(), all.end());
    frame();
    const int64_t each = weight(all[0]);
    ASSERT_EQ(mClient->getCurrentMemory(), 4 * each);

    // Only the last stays visible; the budget holds two geometries.
    mClient->setMaxGPUMemory(2 * each);
    // No flag has to be raised by hand: the four loads of vertex and index buffers in the previous
    // frame already asked for a new gathering.
    mProducer.mSet = {all[3]};
    const FrameRequests evicting = frame();
    // Four geometries are resident and two fit, so at least 2 * each bytes must go. The three
    // unseen ones offer 3 * each, enough to leave the visible one alone.
    ASSERT_FALSE(evicting.deletes.empty());
    EXPECT_TRUE(std::is_sorted(evicting.deletes.begin(), evicting.deletes.end()));
    EXPECT_LE(mClient->getCurrentMemory(), 2 * each);
    EXPECT_TRUE(all[3]->getVertexBuffer()->isGPUResident()) << "visible resources are never evicted";
    EXPECT_FALSE(all[0]->getVertexBuffer()->isGPUResident()) << "the lowest identifiers go first";
    EXPECT_TRUE(mClient->checkMemory());

    // Everything visible and too little room: nothing is evicted, what does
    // not fit is skipped.
    mClient->setMaxGPUMemory(each);
    mProducer.mSet.assign(all.begin(), all.end());
    const FrameRequests tight = frame();
    EXPECT_TRUE(tight.deletes.empty());
    // The bound is what the eviction left, not the new budget of one geometry. Resident resources
    // that are visible stay even when they exceed the budget.
    EXPECT_LE(mClient->getCurrentMemory(), 2 * each);
    EXPECT_TRUE(mClient->checkMemory());
}

TEST_F(GLRequestClient, RegistrationStopsAfterTheFrameBudgetOnlyWhenTimeIsUp)
{
    for (int i = 0; i < 250; ++i)
        mProducer.mSet.push_back(addGeometry());
    int64_t now = 0;
    // The client measures its frame time with this function, so the test decides how much time
    // passes. Here it stays at 0 and the time limit cannot be reached.
    mClient->setClock([&now] { return now; });
    EXPECT_TRUE(mClient->mainthread_retrieveData(nullptr)) << "a frozen clock registers all 250 at once";
    EXPECT_EQ(mClient->getRenderableQuantity(), 250u);

    // A slow clock: 1 ms for each look at it.
    auto slow = std::make_unique<ClientUnderTest>(false);
    slow->addProducer(&mProducer);
    // The up-to-date mark sits on the renderable and not in a client. It is cleared so that the
    // second client has all 250 to register, whatever the first one left behind.
    for (ox::oxRenderableSpatial* renderable : mProducer.mSet)
        renderable->setResourcesUpToDate(false);
    // Each reading returns one more than the one before, so time advances only when the client
    // looks at the clock.
    slow->setClock([&now] { return now++; });
    EXPECT_FALSE(slow->mainthread_retrieveData(nullptr));
    const std::size_t first = slow->getRenderableQuantity();
    // The cut has to fall in between: at least 100 are registered however slow the clock is, but
    // not all 250.
    EXPECT_GE(first, 100u);
    EXPECT_LT(first, 250u);
    bool hasWork = true, queued = false;
    slow->schedulingthread_getClientStatus(hasWork, queued);
    EXPECT_FALSE(hasWork) << "a cut frame hands nothing to the scheduler";
    (void)slow->mainthread_retrieveData(nullptr);
    EXPECT_GT(slow->getRenderableQuantity(), first) << "the next frame goes on where the last stopped";
}

TEST_F(GLRequestClient, RenderablesThatLeftTheSceneArePurgedWithTheirResources)
{
    ox::oxGeometry* kept = addGeometry();
    ox::oxGeometry* leaving = addGeometry();
    mProducer.mSet = {kept, leaving};
    frame();
    // The GL name is read while the buffer is resident, because after the release only this copy
    // can show that GL has deleted it.
    const GLuint leavingBuffer = ox::oxGLResourceIdentifier::NameOf(leaving->getVertexBuffer()->getIdentifier());
    ASSERT_TRUE(glIsBuffer(leavingBuffer));
    // An extra reference keeps the vertex buffer object alive after its geometry is gone, so its
    // residency can still be asked. It does not keep the GPU memory.
    oxPointer<ox::oxVertexBuffer> leavingVertices = leaving->getVertexBuffer();
    mProducer.mSet = {kept};
    mGeometries.pop_back(); // only the client holds it now
    mClient->noteChangeFlags(0x40);
    frame();
    EXPECT_EQ(mClient->getRenderableQuantity(), 1u);
    // The vertex and the index buffer of the geometry that stayed.
    EXPECT_EQ(mClient->getResourceQuantity(), 2u);
    EXPECT_FALSE(leavingVertices->isGPUResident()) << "released at once";
    EXPECT_FALSE(glIsBuffer(leavingBuffer));
    EXPECT_EQ(mClient->getCurrentMemory(), weight(kept));
    EXPECT_TRUE(mClient->checkMemory());
}

TEST_F(GLRequestClient, ALoadThatUploadedNothingIsRequestedAgain)
{
    ox::oxGeometry* geometry = addGeometry();
    mProducer.mSet = {geometry};
    // No renderer while the loads finish: nothing reaches the GPU.
    ox::oxRendererInterface::SetHardwareRenderer(nullptr);
    // The requests are still built, run and reported as finished; they merely upload nothing.
    // Having made requests, the frame raises the change flag, which lets the next one try again.
    const FrameRequests failed = frame();
    ox::oxRendererInterface::SetHardwareRenderer(mRenderer.get());
    EXPECT_EQ(failed.loads.size(), 2u);
    EXPECT_FALSE(geometry->getVertexBuffer()->isGPUResident());
    const FrameRequests retried = frame();
    // Same identifiers in the same order: both buffers are asked for again, and the memory below
    // counts them once despite two rounds of requests.
    EXPECT_EQ(retried.loads, failed.loads);
    EXPECT_TRUE(geometry->getVertexBuffer()->isGPUResident());
    EXPECT_EQ(mClient->getCurrentMemory(), weight(geometry));
    EXPECT_TRUE(mClient->checkMemory());
}

TEST_F(GLRequestClient, MemoryStaysConsistentThroughARandomVisibilityScript)
{
    std::vector<ox::oxGeometry*> all;
    for (int i = 0; i < 12; ++i)
        all.push_back(addGeometry());
    // Room for five of twelve geometries. Each is visible with a chance of one in three, about
    // four per step, so steps that fit and steps that exceed the budget can both occur.
    mClient->setMaxGPUMemory(5 * weight(all[0]));
    // The fixed seed gives the same sequence in every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(20);
    for (int step = 0; step < 30; ++step) {
        mProducer.mSet.clear();
        for (ox::oxGeometry* geometry : all)
            if (random() % 3 == 0)
                mProducer.mSet.push_back(geometry);
        frame();
        EXPECT_TRUE(mClient->checkMemory()) << "step " << step;
        EXPECT_LE(mClient->getCurrentMemory(), mClient->getMaxMemory()) << "step " << step;
    }
}
