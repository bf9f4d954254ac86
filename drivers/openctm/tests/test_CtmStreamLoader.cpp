/*
 * Loads the same saved meshes once on the calling thread and once through a loader with worker
 * threads, and expects byte-identical buffers in the same order. Further tests cover the cache
 * file, the memory limit, cancelling, failed decodes and damaged sizes. The helpers build grid
 * meshes and save them into one memory block; the loader is then registered with the reading
 * stream for the mesh type. It is passed by address, so it must outlive that stream. Each test
 * keeps its cache under a folder of its own, which is removed before and after.
 */
#include "drivers/openctm/oxCtmData.h"
#include "drivers/openctm/oxCtmStreamLoader.h"
#include "drivers/openctm/oxOpenCTM.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxProgressNotifier.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ox {
namespace {

// A grid of n x n quads lifted by a wave, with one texture set; `seed` moves
// it so that every mesh of a stream differs.
oxPointer<oxCtmData> loaderGridMesh(int n, int seed)
{
    // Three position, three normal and two texture values make 8 floats for each vertex.
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    // A row of n quads needs n + 1 vertices: n = 2 gives 3 a side and 9 in all.
    const int side = n + 1;
    oxPointer<oxVertexBuffer> vertices(new oxVertexBuffer(layout, side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = y * side + x;
            vertices->Position3(v) =
                Wm4::Vector3<float>(float(x + seed), float(y), std::sin(0.3f * float(x * y + seed)));
            vertices->Normal3(v) = Wm4::Vector3<float>(0, 0, 1);
            // Dividing by n maps the last row and column to exactly 1. It needs n above zero, and
            // the caller below passes at least 2.
            vertices->TCoordTuple(0, v)[0] = float(x) / float(n);
            vertices->TCoordTuple(0, v)[1] = float(y) / float(n);
        }
    oxPointer<oxIndexBuffer> indices(new oxIndexBuffer(6 * n * n, oxIndexBuffer::IBT_32));
    int i = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * side + x;
            // Two triangles with the same winding cover each quad. For n = 2 the first quad has a
            // = 0 and side = 3, which gives 0, 1, 3 and 1, 4, 3.
            for (const int corner : {a, a + 1, a + side, a + 1, a + side + 1, a + side})
                indices->getData()[i++] = corner;
        }
    oxPointer<oxCtmData> data(new oxCtmData);
    // The data object keeps both buffers alive after the local pointers end with this function.
    data->setVertexBuffer(vertices.get());
    data->setIndexBuffer(indices.get());
    return data;
}

// A memory stream has no header: both sides name the version.
const oxStreamVersion kLoaderStreamVersion(6, 30);

// Owns the saved bytes together with their length. It can be moved but not copied, so a test that
// wants to damage a copy has to duplicate the bytes itself.
struct SavedStream {
    std::unique_ptr<char[]> bytes;
    uint64_t size = 0;
};

SavedStream loaderSaveMeshes(int count)
{
    oxBaseStream out;
    out.SetVersion(kLoaderStreamVersion);
    // Mostly raw images: the packed methods spend their time compressing,
    // which is not what the loader is about.
    for (int m = 0; m < count; ++m) {
        // Grids run from 2 to 14 quads a side and repeat after 13 meshes, while the seed keeps
        // meshes of equal size different.
        oxPointer<oxCtmData> data = loaderGridMesh(2 + m % 13, m);
        // In every ten meshes one uses 515, one 514 and eight 513. Even a stream of three has one
        // of each: mesh 0 is 515, mesh 1 is 514 and mesh 2 is 513.
        data->setCompressionMethod(m % 10 == 0 ? 515 : m % 10 == 1 ? 514 : 513);
        out.InsertTopLevel(data.get());
    }
    char* buffer = nullptr;
    SavedStream saved;
    // A fatal ASSERT would return without a value, which this function's return type does not
    // permit, so a failed save is only recorded here.
    EXPECT_TRUE(out.Save(buffer, saved.size));
    saved.bytes.reset(buffer);
    return saved;
}

// Compares raw bytes without a tolerance. That works even for a lossy method, because both sides
// decode the same image. A missing buffer or missing bytes give false, so callers can pass what a
// failed load left behind.
bool sameVertices(const oxVertexBuffer* a, const oxVertexBuffer* b)
{
    return a && b && a->GetVertexQuantity() == b->GetVertexQuantity() && a->getDataByte() && b->getDataByte() &&
           a->GetVertexSizeByte() == b->GetVertexSizeByte() &&
           std::memcmp(a->getDataByte(), b->getDataByte(),
                       size_t(a->GetVertexQuantity()) * size_t(a->GetVertexSizeByte())) == 0;
}

bool sameIndices(const oxIndexBuffer* a, const oxIndexBuffer* b)
{
    // The factor 4 requires 32-bit indices on both sides, which is how the grid meshes are built.
    return a && b && a->GetIndexQuantity() == b->GetIndexQuantity() && a->getData() && b->getData() &&
           std::memcmp(a->getData(), b->getData(), size_t(a->GetIndexQuantity()) * 4) == 0;
}

// Reports a cancelled job from the start, so a load that is given this notifier is cancelled
// without any timing between threads.
class CancelledNotifier : public oxProgressNotifier {
public:
    CancelledNotifier() { cancelJob(); }
};

class CtmStreamLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The scene graph starts before the driver and stops after it, so the driver never runs
        // without it.
        initializeOxSceneGraph();
        test::ensureTestFactories();
        initializeOxOpenCTM();
    }
    static void TearDownTestSuite()
    {
        terminateOxOpenCTM();
        terminateOxSceneGraph();
    }

    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's cache files.
        folder = ::testing::TempDir() + "ctm-loader-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The stream's objects decoded on the loading thread.
    static std::vector<oxPointer<oxCtmData>> inThread(const SavedStream& saved)
    {
        oxBaseStream in;
        in.SetVersion(kLoaderStreamVersion);
        // No loader is registered on this stream, so the images are decoded within Load itself.
        // This gives the reference for the worker results.
        EXPECT_TRUE(in.Load(saved.bytes.get(), saved.size));
        std::vector<oxPointer<oxCtmData>> objects;
        for (int i = 0; i < in.GetObjectCount(); ++i)
            objects.emplace_back(static_cast<oxCtmData*>(in.GetObjectAt(i)));
        return objects;
    }

    static bool loadThrough(oxCtmStreamLoader& loader, const SavedStream& saved,
                            std::vector<oxPointer<oxCtmData>>& objects, oxProgressNotifierInterface* notifier = nullptr)
    {
        oxBaseStream in;
        in.SetVersion(kLoaderStreamVersion);
        in.registerStreamLoader(&oxCtmData::TYPE, &loader);
        in.setNotifierInterface(notifier);
        const bool loaded = in.Load(saved.bytes.get(), saved.size);
        // The results are collected even when the load failed, so a test can check which objects
        // were filled. Whatever the caller's vector held before is dropped.
        objects.clear();
        for (int i = 0; i < in.GetObjectCount(); ++i)
            objects.emplace_back(static_cast<oxCtmData*>(in.GetObjectAt(i)));
        return loaded;
    }

    std::string folder;
};

} // namespace

TEST_F(CtmStreamLoader, WorkersGiveTheInThreadBuffersAndTheCacheFileReadsThemBack)
{
    // Grid sizes repeat every 13 meshes and methods every 10. The two have no common factor, so
    // 130 meshes already pair every size with every method, and 200 covers them all.
    const SavedStream saved = loaderSaveMeshes(200);
    const std::vector<oxPointer<oxCtmData>> expected = inThread(saved);
    ASSERT_EQ(expected.size(), 200u);
    for (const uint64_t workers : {1u, 2u, 8u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        // A separate folder for each worker count keeps the read-back below from finding a file
        // written by an earlier pass.
        const std::string cache = folder + "/w" + std::to_string(workers);
        std::vector<oxPointer<oxCtmData>> loaded;
        {
            // A limit below most meshes: the reader waits for the workers often.
            oxCtmStreamLoader loader(workers, 262144, cache);
            ASSERT_TRUE(loadThrough(loader, saved, loaded));
            EXPECT_EQ(loader.getMemoryInFlight(), 0u);
        }
        // The loader is gone by now, so the buffers and the cache file have to be usable without
        // it.
        ASSERT_EQ(loaded.size(), expected.size());
        std::set<uint64_t> starts;
        for (size_t m = 0; m < loaded.size(); ++m) {
            // This also guards the lines below: it fails on a null buffer before anything is read
            // through it.
            ASSERT_TRUE(sameVertices(loaded[m]->getVertexBuffer(), expected[m]->getVertexBuffer())) << "mesh " << m;
            ASSERT_TRUE(sameIndices(loaded[m]->getIndexBuffer(), expected[m]->getIndexBuffer())) << "mesh " << m;
            EXPECT_EQ(loaded[m]->getBufferSize(), expected[m]->getBufferSize());
            // Each section holds the index buffer, then the vertex buffer.
            const oxIndexBuffer* indices = loaded[m]->getIndexBuffer();
            const oxVertexBuffer* vertices = loaded[m]->getVertexBuffer();
            EXPECT_EQ(indices->getResourceFilePath(), cache + "/Object.veb");
            EXPECT_EQ(vertices->getResourceFilePath(), cache + "/Object.veb");
            EXPECT_LT(indices->getStreamOffset(), vertices->getStreamOffset());
            starts.insert(indices->getStreamOffset());
        }
        EXPECT_EQ(starts.size(), loaded.size()) << "every image has a section of its own";
        // Dropped and read back from the cache file, the bytes are the decoded ones.
        for (const size_t m : {size_t(0), size_t(99), size_t(199)}) {
            oxVertexBuffer* vertices = loaded[m]->getVertexBuffer();
            oxIndexBuffer* indices = loaded[m]->getIndexBuffer();
            oxRendererInterface::DeleteCPUData(vertices, true);
            oxRendererInterface::DeleteCPUData(indices, true);
            // Without this check the comparison could pass on bytes that had never left memory,
            // and would prove nothing about the file.
            ASSERT_FALSE(vertices->isCPUResident());
            // The two data loaders are named variables, so they live until both comparisons are
            // done. If the read fails, the missing bytes make the comparison false.
            oxDataLoader vertexData(vertices);
            oxDataLoader indexData(indices);
            EXPECT_TRUE(sameVertices(vertices, expected[m]->getVertexBuffer())) << "mesh " << m;
            EXPECT_TRUE(sameIndices(indices, expected[m]->getIndexBuffer())) << "mesh " << m;
        }
    }
}

TEST_F(CtmStreamLoader, MemoryLimitAdmitsTheFirstImageAndHoldsTheNext)
{
    const SavedStream saved = loaderSaveMeshes(2);
    // Sums the uncompressed index and vertex sizes, the amount the loader counts for an image in
    // flight. At 32 bytes a vertex and 4 an index, the first grid takes 9 * 32 + 24 * 4 = 384
    // bytes and the second 16 * 32 + 54 * 4 = 728, together 1112.
    uint64_t bothEstimates = 0;
    for (const oxPointer<oxCtmData>& data : inThread(saved))
        bothEstimates += data->getIndexBuffer()->getCPUSize() + data->getVertexBuffer()->getCPUSize();
    // Without workers nothing leaves the memory in flight until a cancel.
    struct Case {
        uint64_t limit;
        bool secondWaits;
    };
    // A limit of 0 sets no bound, so both images enter. A limit of 1 byte is below any image: the
    // first is admitted because nothing else is in flight, and the second has to wait.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        oxCtmStreamLoader loader(0, c.limit, folder);
        std::atomic<bool> done{false};
        bool loaded = true;
        std::vector<oxPointer<oxCtmData>> objects;
        // The load blocks when there are no workers, so it runs on a thread of its own while this
        // one watches the loader and cancels.
        std::thread reader([&] {
            loaded = loadThrough(loader, saved, objects);
            done = true;
        });
        if (c.secondWaits) {
            // The first image is in; the second waits for memory, not for the workers.
            for (int i = 0; i < 200 && loader.getMemoryInFlight() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // By now the first image is counted. The extra 100 ms give the second one time to slip
            // in if the limit did not hold it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(done.load());
            EXPECT_GT(loader.getMemoryInFlight(), 0u);
            EXPECT_LT(loader.getMemoryInFlight(), bothEstimates);
        } else {
            // Both images are queued at once.
            for (int i = 0; i < 400 && loader.getMemoryInFlight() != bothEstimates; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(loader.getMemoryInFlight(), bothEstimates);
        }
        // The wait at the end of the load never finishes without workers: the
        // cancel drops what is queued.
        while (!done.load()) {
            // Cancelling is repeated because one call may come too early: freeing the first image
            // can let the reader queue the second and wait again.
            loader.cancelLoading();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The plain flag and the vector are written by the reader thread, so they may be read only
        // after this join.
        reader.join();
        EXPECT_FALSE(loaded) << "dropped images fail the load";
        EXPECT_EQ(loader.getMemoryInFlight(), 0u);
    }
}

TEST_F(CtmStreamLoader, ALoadAfterACancelAppliesAndReports)
{
    const SavedStream saved = loaderSaveMeshes(60);
    const std::vector<oxPointer<oxCtmData>> expected = inThread(saved);
    // One loader serves both loads, so a cancelled state or leftover memory from the first would
    // show in the second.
    oxCtmStreamLoader loader(2, 0, folder);
    std::vector<oxPointer<oxCtmData>> loaded;
    CancelledNotifier cancel;
    EXPECT_FALSE(loadThrough(loader, saved, loaded, &cancel));
    EXPECT_EQ(loader.getMemoryInFlight(), 0u);
    ASSERT_TRUE(loadThrough(loader, saved, loaded));
    ASSERT_EQ(loaded.size(), expected.size());
    for (size_t m = 0; m < loaded.size(); ++m) {
        EXPECT_TRUE(sameVertices(loaded[m]->getVertexBuffer(), expected[m]->getVertexBuffer())) << "mesh " << m;
        EXPECT_TRUE(sameIndices(loaded[m]->getIndexBuffer(), expected[m]->getIndexBuffer())) << "mesh " << m;
    }
}

TEST_F(CtmStreamLoader, AFailureTakenBetweenObjectsStillFailsTheWait)
{
    // A memory stream takes the results after each object without looking at
    // the answer: a decode that failed that early must fail the final wait,
    // and only that load.
    oxCtmStreamLoader loader(1, 0, folder);
    // The result is added without the loader taking its own lock, so the caller has to hold the
    // lock around the call.
    loader.lockResults();
    // The false marks a failed decode, and there is no object or buffer to apply it to.
    loader.addResultNoLock(oxCtmStreamLoaderResult{nullptr, nullptr, nullptr, false}, 0);
    loader.unlockResults();
    // This takes the failed result off the queue. The next wait finds the queue empty and can fail
    // only because the loader remembered the failure; that wait also clears it, so the one after
    // succeeds.
    EXPECT_FALSE(loader.onCheckData());
    EXPECT_FALSE(loader.onWaitForFinished(nullptr));
    EXPECT_TRUE(loader.onWaitForFinished(nullptr));
}

TEST_F(CtmStreamLoader, AFailedDecodeOrAnImpossibleSizeFailsTheLoad)
{
    SavedStream saved = loaderSaveMeshes(3);
    // The second image names a format version OpenCTM does not know.
    std::vector<size_t> magics;
    // Writing the bound as i + 4 <= size keeps the comparison inside the block and avoids an
    // unsigned wrap when the block is shorter than four bytes.
    for (size_t i = 0; i + 4 <= saved.size; ++i)
        if (std::memcmp(saved.bytes.get() + i, "OCTM", 4) == 0)
            magics.push_back(i);
    // Exactly three hits also rule out a chance match inside the mesh bytes, which would shift the
    // positions used below.
    ASSERT_EQ(magics.size(), 3u);
    // The version follows the four letters of the mark, lowest byte first, so changing one byte is
    // enough to turn 5 into 99.
    saved.bytes[magics[1] + 4] = 99;
    {
        oxCtmStreamLoader loader(2, 0, folder);
        std::vector<oxPointer<oxCtmData>> loaded;
        EXPECT_FALSE(loadThrough(loader, saved, loaded));
        // One bad image fails the load as a whole but does not stop the others: the objects stay
        // in place, the damaged one is left without vertices and the third is still decoded.
        ASSERT_EQ(loaded.size(), 3u);
        EXPECT_EQ(loaded[1]->getVertexBuffer()->GetVertexQuantity(), 0);
        EXPECT_GT(loaded[2]->getVertexBuffer()->GetVertexQuantity(), 0);
    }
    // An image size past the stream's end, and a negative one: nothing is allocated.
    saved.bytes[magics[1] + 4] = 5;
    for (const int32_t size : {int32_t(0x7ffffff0), int32_t(-5)}) {
        SavedStream spoiled{std::make_unique<char[]>(saved.size), saved.size};
        std::memcpy(spoiled.bytes.get(), saved.bytes.get(), saved.size);
        // The image size is the int32 that ends the payload's head, so it occupies the four bytes
        // just before the mark. Each round damages a fresh copy.
        std::memcpy(spoiled.bytes.get() + magics[0] - 4, &size, 4);
        oxCtmStreamLoader loader(2, 0, folder);
        std::vector<oxPointer<oxCtmData>> loaded;
        EXPECT_FALSE(loadThrough(loader, spoiled, loaded)) << size;
    }
}

} // namespace ox
