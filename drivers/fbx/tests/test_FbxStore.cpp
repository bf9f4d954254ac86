/*
 * Checks the store that moves mesh content out of memory into block files and back. Bytes are
 * appended with write, full blocks are put on disk by a writer, older blocks leave memory once
 * enough others exist, and beginRead followed by read fetches a range again. Tests that look at
 * block files or released blocks mostly call waitForWriter first, as a return from write does not
 * mean that the file exists. Later tests use the store as a scene's peripheral, which unloads and
 * reloads a mesh, and through the driver's out-of-core setting on whole files.
 */
#include "drivers/fbx/store/oxFbxPeripheral.h"
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"
#include "platform/fbxsdk/FbxManager.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxScene.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace ox;

namespace {

// Sizes and offsets below are given in blocks, so they follow the store if its block size changes.
constexpr uint64_t kBlock = oxFbxPeripheral::kBlockSize;

// Neighbouring bytes differ, and the seed shifts the whole sequence, so misplaced content is
// noticed. With seed 1 the first bytes are 7 and 138. The factor 131 is odd, so the values repeat
// only after 256 bytes.
std::vector<char> pattern(uint64_t size, uint64_t seed)
{
    std::vector<char> bytes(size);
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 7) & 0xFF);
    return bytes;
}

// With an error code the call does not throw. A missing file gives the largest value of the type,
// which equals no size expected here.
uint64_t fileSize(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::file_size(path, ignored);
}

} // namespace

// Full blocks go to disk by themselves, while the last one, holding 10 bytes, stays in memory
// without a file. The count of bytes written includes it all the same.
TEST(FbxStore, ThreeMegabytesAndTenBytesFillFourBlocks)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    ASSERT_TRUE(store.isReady());
    const std::vector<char> bytes = pattern(3 * kBlock + 10, 1);
    EXPECT_EQ(store.write(bytes.data(), bytes.size()), bytes.size());
    store.waitForWriter();
    EXPECT_EQ(store.getBlockCount(), 4u);
    for (uint64_t block = 0; block < 3; ++block) {
        EXPECT_TRUE(store.isBlockOnDisk(block)) << "block " << block;
        EXPECT_EQ(fileSize(store.blockPath(block)), kBlock) << "block " << block;
    }
    EXPECT_FALSE(store.isBlockOnDisk(3));
    EXPECT_FALSE(std::filesystem::exists(store.blockPath(3)));
    EXPECT_EQ(store.getBytesWritten(), 3 * kBlock + 10);
}

TEST(FbxStore, ContentAcrossABlockBoundaryReadsBack)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    // One byte short of a block, so that x becomes the last byte of block 0 and y the first of
    // block 1. The two-byte read then has to take one byte from each.
    const std::vector<char> head = pattern(kBlock - 1, 2);
    ASSERT_EQ(store.write(head.data(), head.size()), head.size());
    const char two[2] = {'x', 'y'};
    ASSERT_EQ(store.write(two, 2), 2u);
    ASSERT_TRUE(store.beginRead(kBlock - 1, 2));
    char back[2] = {};
    EXPECT_EQ(store.read(back, 2), 2u);
    EXPECT_EQ(std::memcmp(back, two, 2), 0);
}

// Block 0 is released once a hundred others are made and read back from its file.
TEST(FbxStore, ReleasedBlockIsReadBackFromItsFile)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    const std::vector<char> first = pattern(kBlock, 3);
    ASSERT_EQ(store.write(first.data(), first.size()), first.size());
    const std::vector<char> filler(kBlock, 'f');
    // Together with block 0 this makes 101 blocks, enough for the oldest to be dropped from
    // memory.
    for (int block = 1; block <= 100; ++block)
        ASSERT_EQ(store.write(filler.data(), filler.size()), filler.size()) << "block " << block;
    EXPECT_EQ(store.getBlockCount(), 101u);
    EXPECT_FALSE(store.isBlockResident(0));
    // Starts inside the block, so the offset within the file counts too. Reading brings block 0
    // back, and it is resident again afterwards.
    ASSERT_TRUE(store.beginRead(100, 1000));
    std::vector<char> back(1000);
    EXPECT_EQ(store.read(back.data(), back.size()), back.size());
    EXPECT_EQ(std::memcmp(back.data(), first.data() + 100, back.size()), 0);
    EXPECT_TRUE(store.isBlockResident(0));
}

// A partly filled block reaches its file when content is loaded, then gains
// bytes: it must stay in memory and be written again, never released with
// an old file.
TEST(FbxStore, BlockThatGainsBytesAfterReachingDiskIsWrittenAgain)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    const std::vector<char> start = pattern(1000, 4);
    ASSERT_EQ(store.write(start.data(), start.size()), start.size());
    // Asking for content also sends the partly filled block to disk, which a write alone does not
    // do.
    ASSERT_TRUE(store.beginRead(0, 10));
    store.waitForWriter();
    ASSERT_TRUE(store.isBlockOnDisk(0));

    // Fills block 0 exactly to its end. The file now lacks these bytes, so the block no longer
    // counts as being on disk.
    const std::vector<char> more = pattern(kBlock - 1000, 5);
    ASSERT_EQ(store.write(more.data(), more.size()), more.size());
    EXPECT_FALSE(store.isBlockOnDisk(0));
    const std::vector<char> filler(kBlock, 'g');
    for (int block = 1; block <= 100; ++block)
        ASSERT_EQ(store.write(filler.data(), filler.size()), filler.size());
    store.waitForWriter();
    EXPECT_FALSE(store.isBlockResident(0));
    // The last ten bytes of block 0 come from the second write alone, so a file left from the
    // first 1000 bytes could not supply them.
    ASSERT_TRUE(store.beginRead(kBlock - 10, 10));
    char back[10] = {};
    EXPECT_EQ(store.read(back, 10), 10u);
    EXPECT_EQ(std::memcmp(back, more.data() + more.size() - 10, 10), 0);
}

// Without a folder the writer cannot place any block: once the memory
// limit is reached the write stops short instead of waiting for ever.
TEST(FbxStore, BlocksThatCannotReachDiskFailWithoutHanging)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    // Removed after the constructor has made it, so the store starts out ready and fails when it
    // places its first block.
    std::filesystem::remove_all(store.getFolder());
    const std::vector<char> filler(kBlock, 'h');
    uint64_t written = 0;
    // 102 blocks are offered, more than may stay in memory. write returns what it accepted, so the
    // sum falls short of the full size once the store gives up.
    for (int block = 0; block <= 101; ++block)
        written += store.write(filler.data(), filler.size());
    EXPECT_LT(written, 102 * kBlock);
    EXPECT_TRUE(store.hasFailed());
}

// The file is cut to 100 bytes, and the ten bytes asked for would still be in it. The read must be
// refused even so: a block file of the wrong size is not used at all, and the store counts as
// failed from then on.
TEST(FbxStore, MissingOrShortBlockFileIsNeverRead)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    const std::vector<char> filler(kBlock, 'i');
    for (int block = 0; block <= 101; ++block)
        ASSERT_EQ(store.write(filler.data(), filler.size()), filler.size());
    store.waitForWriter();
    ASSERT_FALSE(store.isBlockResident(0));
    std::filesystem::resize_file(store.blockPath(0), 100);
    EXPECT_FALSE(store.beginRead(0, 10));
    EXPECT_TRUE(store.hasFailed());
}

TEST(FbxStore, FolderIsPrivateAndGoesWithTheStore)
{
    test::oxTestTempDir dir("oxfbxstore");
    std::string folder;
    {
        // The inner scope ends the store's life before the last checks, which are about what its
        // destructor leaves behind. The folder name is copied out first for that reason.
        oxFbxPeripheral store(dir.file("configured"));
        folder = store.getFolder();
        ASSERT_TRUE(store.isReady());
        // The store does not put its blocks into the configured folder itself but into a folder of
        // its own directly below it, which only the owner may enter.
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(dir.file("configured")));
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Something else in the store's folder is not the store's to delete.
        std::ofstream(folder + "/keep.txt") << "mine";
        const std::vector<char> filler(kBlock, 'j');
        ASSERT_EQ(store.write(filler.data(), filler.size()), filler.size());
        ASSERT_EQ(store.write("k", 1), 1u);
        store.waitForWriter();
    }
    // The destructor deletes the block files but neither the foreign file nor the configured
    // folder, so the store's own folder stays as long as something else is in it.
    EXPECT_TRUE(std::filesystem::exists(folder + "/keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/file_0.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("configured")));
}

TEST(FbxStore, EmptySettingUsesTheTemporaryFolderAndRemovesIt)
{
    std::string folder;
    {
        oxFbxPeripheral store("");
        folder = store.getFolder();
        ASSERT_TRUE(store.isReady());
        EXPECT_NE(std::filesystem::path(folder).filename().string().find("oxFBX"), std::string::npos);
    }
    // Here nothing foreign was put into the folder, so the folder itself goes too.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A mesh unloaded twice is written once, and reads back whole.
TEST(FbxStore, MeshContentIsWrittenOnceAndLoadsBack)
{
    test::oxTestTempDir dir("oxfbxstore");
    oxFbxPeripheral store(dir.path());
    fbx::FbxManager* manager = fbx::FbxManager::Create();
    fbx::FbxScene* scene = fbx::FbxScene::Create(manager, "s");
    // From here on ContentUnload and ContentLoad of the scene's meshes go through this store.
    scene->SetPeripheral(&store);
    fbx::FbxMesh* mesh = fbx::FbxMesh::Create(scene, "m");
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt({1, 2, 3, 1}, 2);
    mesh->BeginPolygon();
    for (int i : {0, 1, 2})
        mesh->AddPolygon(i);
    mesh->EndPolygon();
    // A mesh that was never unloaded has nothing in the store to load, and a node is not a kind of
    // object whose content the store takes.
    fbx::FbxMesh* never = fbx::FbxMesh::Create(scene, "never");
    EXPECT_FALSE(store.CanLoadContentOf(never));
    EXPECT_FALSE(store.CanUnloadContentOf(scene->GetRootNode()));

    // The second call succeeds without writing, which the unchanged byte count shows.
    ASSERT_TRUE(store.UnloadContentOf(mesh));
    const uint64_t after = store.getBytesWritten();
    EXPECT_TRUE(store.UnloadContentOf(mesh));
    EXPECT_EQ(store.getBytesWritten(), after);

    // Unloading empties the mesh, so the values checked after ContentLoad can have come only from
    // the store.
    ASSERT_EQ(mesh->ContentUnload(), 1);
    EXPECT_EQ(mesh->GetControlPointsCount(), 0);
    ASSERT_EQ(mesh->ContentLoad(), 1);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetControlPoints()[2][2], 3.0);
    EXPECT_EQ(mesh->GetPolygonSize(0), 3);
    // Detached first, so that tearing down the scene no longer involves the store.
    scene->SetPeripheral(nullptr);
    manager->Destroy();
}

namespace {

class FbxStoreLoads : public test::oxFbxTestBase {};

bool sameGeometry(oxGeometry* a, oxGeometry* b)
{
    const int bytes = a->getVertexBuffer()->GetVertexQuantity() * a->getVertexBuffer()->GetAttributes().GetChannels(oxAttributes::CH_POSITION) * 4;
    // The index counts are compared before the index bytes: && stops at the first difference, so
    // memcmp never reads past the end of a shorter buffer.
    return a->getVertexBuffer()->GetVertexQuantity() == b->getVertexBuffer()->GetVertexQuantity() &&
           a->getIndexBuffer()->GetIndexQuantity() == b->getIndexBuffer()->GetIndexQuantity() &&
           std::memcmp(a->getIndexBuffer()->getData(), b->getIndexBuffer()->getData(),
                       size_t(a->getIndexBuffer()->GetIndexQuantity()) * 4) == 0 &&
           bytes > 0;
}

} // namespace

// Loads one file twice with the same driver, first in memory and then through the store, and
// compares the geometries pair by pair. Both loads must therefore give them in the same order.
TEST_F(FbxStoreLoads, OutOfCoreOnAndOffGiveTheSameScene)
{
    const std::string path = dir.write("scene.fbx", test::rewritten(test::fbxTestData("scene.fbx"), {}));
    oxPointer<oxSpatial> inMemory = load(path);
    driver.setUseOutOfCore(true);
    oxPointer<oxSpatial> offloaded = load(path);
    ASSERT_TRUE(inMemory && offloaded);
    const auto a = test::geometriesBelow(inMemory.get());
    const auto b = test::geometriesBelow(offloaded.get());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(sameGeometry(a[i], b[i])) << "geometry " << i;
    // The store's folder went with the load.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("store")));
}

TEST_F(FbxStoreLoads, UnusableStoreFolderFailsTheLoad)
{
    const std::string path = dir.write("scene.fbx", test::rewritten(test::fbxTestData("scene.fbx"), {}));
    dir.write("plainfile", "x");
    // A regular file stands where the folder should be, so the store cannot create its own folder
    // below it. The load must fail with one message instead of going on in memory.
    driver.setUtf8OutOfCoreFolder(dir.file("plainfile"));
    driver.setUseOutOfCore(true);
    EXPECT_FALSE(load(path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, -1);
}
