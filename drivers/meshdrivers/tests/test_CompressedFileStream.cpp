/*
 * Checks that a vez file is a four-byte length word followed by one zlib stream whose content is
 * the plain scene stream. The helpers build scenes, save and load them through a memory device,
 * and wrap hand-made payloads in the same container. The cases compare the driver's output with
 * that of the uncompressed driver and with zlib itself, then feed it damaged files, awkward stream
 * sizes, older versions and saves that must fail. Cases that need the scene graph's factories rely
 * on the fixture having started them.
 */
#include "drivers/meshdrivers/oxCompressedFileStream.h"
#include "drivers/meshdrivers/oxCompressedFileStreamMeshDriver.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxProgressNotifier.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

#include <zlib.h>

#include <cstring>

namespace ox::test {
namespace {

using Objects = std::vector<oxPointer<oxObject>>;

// Two top-level nodes: a generated assembly whose leaves share one mesh, and
// a group of two geometries over one vertex buffer, one with a material and a
// texture whose image lands in the stream's catalogue.
Objects makeScene()
{
    oxTestAssembly assembly = makeAssembly(7, 2, 3, 5, 10.0f);
    assembly.root->SetName("assembly");

    oxPointer<oxVertexBuffer> shared =
        makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, oxTestMeshLayout{});
    oxPointer<oxNode> group = new oxNode;
    group->SetName("group");
    oxPointer<oxGeometry> first = new oxGeometry(shared.get(), makeTestIndices({0, 1, 2}).get(), false, -2);
    oxPointer<oxGeometry> second = new oxGeometry(shared.get(), makeTestIndices({1, 3, 2}).get(), false, -2);
    first->SetName("first");
    second->SetName("second");
    oxMaterialState* material = new oxMaterialState;
    material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    second->setMaterialState(material, false);
    // Two by two pixels of four bytes each make 16. The values run from 0 to 195 in steps of 13,
    // so no two bytes are equal and a shifted or swapped byte changes the image.
    auto* pixels = new unsigned char[16];
    for (int i = 0; i < 16; ++i)
        pixels[i] = (unsigned char)(i * 13);
    // The image carries the name checker, which the round-trip case looks up in the catalogue
    // after loading.
    oxTexture* texture = new oxTexture("checker", new oxImage(oxImage::IT_RGBA8888, 2, 2, pixels, "checker"),
                                       oxTexture::CT_NONE, false);
    oxTextureState* textures = new oxTextureState(1);
    (*textures)[0] = texture;
    second->setTextureState(textures, false);
    group->attachChild(first.get());
    group->attachChild(second.get());
    // The order matters: assembly first, group second, because the round trip compares loaded
    // objects with these index by index.
    return {oxPointer<oxObject>(assembly.root.get()), oxPointer<oxObject>(group.get())};
}

// Returns whatever bytes the device holds after the save, successful or not. A caller that must
// tell the two apart passes ok.
std::string saveVez(const Objects& objects, const oxVariantMapImpl& options = {}, bool* ok = nullptr)
{
    oxCompressedFileStreamMeshDriver driver;
    oxTestMemoryDevice device;
    const bool saved = driver.saveMeshes(objects, device, nullptr, options, false);
    if (ok)
        *ok = saved;
    return std::string(device.bytes().begin(), device.bytes().end());
}

// Gives the reference bytes for the same objects without compression, so that a vez payload and
// its length word can be measured against them.
std::string savePlainStream(const Objects& objects)
{
    oxFileStreamMeshDriver driver;
    oxTestMemoryDevice device;
    EXPECT_TRUE(driver.saveMeshes(objects, device, nullptr, {}, false));
    return std::string(device.bytes().begin(), device.bytes().end());
}

// A caller with no interest in images passes no catalogue. A local one then serves the load and is
// destroyed on return.
bool loadVez(const std::string& bytes, Objects& out, oxCatalog<oxImage>* images = nullptr)
{
    oxCompressedFileStreamMeshDriver driver;
    oxTestMemoryDevice device(bytes.data(), bytes.size());
    oxCatalog<oxImage> own("images");
    return driver.loadMeshes(out, device, nullptr, {}, images ? *images : own);
}

// A vez file around any payload: the length word, then one zlib stream.
std::string vezOf(const std::string& payload)
{
    // compressBound gives the worst-case size, so compress2 can't run out of room. It reads size
    // as the capacity and overwrites it with the length really used, to which the string is then
    // cut; leftover zero bytes would otherwise trail the zlib stream.
    uLongf size = compressBound(uLong(payload.size()));
    std::string compressed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                        reinterpret_cast<const Bytef*>(payload.data()), uLong(payload.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    compressed.resize(size);
    // The word counts the payload before compression, not the bytes that follow it: a 40-byte
    // payload gives 40 however small it deflates.
    const uint32_t length = uint32_t(payload.size());
    std::string file(4, '\0');
    std::memcpy(file.data(), &length, 4);
    return file + compressed;
}

uint32_t lengthWord(const std::string& file)
{
    // The bytes are copied into an integer because the string's data need not be aligned for one.
    // The file must hold at least four bytes.
    uint32_t word = 0;
    std::memcpy(&word, file.data(), 4);
    return word;
}

TEST_F(MeshDriversTest, VezSceneRoundTripsWithItsTopLevelObjectsInOrder)
{
    const Objects scene = makeScene();
    bool saved = false;
    const std::string file = saveVez(scene, {}, &saved);
    ASSERT_TRUE(saved);

    Objects loaded;
    oxCatalog<oxImage> images("images");
    ASSERT_TRUE(loadVez(file, loaded, &images));
    ASSERT_EQ(loaded.size(), scene.size());
    // The sizes were asserted equal just before, so indexing loaded by the scene's index stays in
    // range.
    for (size_t i = 0; i < scene.size(); ++i)
        EXPECT_TRUE(scene[i]->Equals(loaded[i].get())) << "top-level object " << i;
    EXPECT_TRUE(images.Lookup("checker")) << "the stream's images reach the caller's catalogue";

    // The payload is the plain scene stream, byte for byte, and the length
    // word counts it.
    const std::string plain = savePlainStream(scene);
    EXPECT_EQ(lengthWord(file), uint32_t(plain.size()));
    oxTestTempDir dir("vez");
    const std::string vez = dir.write("scene.vez", file);
    const std::string veb = dir.write("scene.veb", plain);
    // The script skips the length word and inflates the rest. It exits with 0 only if the result
    // equals the plain file, the zlib stream reached its end marker, and no bytes follow it. This
    // checks the format with a reader independent of the driver.
    const std::string script = "import sys,zlib; d=open(sys.argv[1],'rb').read(); p=open(sys.argv[2],'rb').read(); "
                               "o=zlib.decompressobj(); r=o.decompress(d[4:]); "
                               "sys.exit(0 if r==p and o.eof and not o.unused_data else 1)";
    EXPECT_EQ(runCommand("/usr/bin/python3 -c \"" + script + "\" " + vez + " " + veb), 0)
        << "Python's zlib inflates bytes 4 onwards to the binary stream";
}

TEST_F(MeshDriversTest, BrokenVezFilesFailToLoad)
{
    // The 12-byte case cuts this file after the length word and eight compressed bytes, so the
    // file must be longer than 12 for that to be damage.
    const std::string good = saveVez(makeScene());
    ASSERT_GT(good.size(), 12u);
    // The text has eight characters and the NUL makes nine bytes, the header length a stream
    // needs. Two rows below miss it by one either way.
    std::string header6 = std::string("VEB 6.30") + '\0';
    std::string lyingRecord = header6;
    const int32_t huge = 0x7FFFFFF0;
    // The record announces 2147483632 bytes, but only the 13 characters of the name follow. The
    // load must fail on this claim.
    lyingRecord.append(reinterpret_cast<const char*>(&huge), 4);
    lyingRecord += "oxCore.oxNode";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The rows built with vezOf have a correct length word and an intact zlib stream, so their
    // refusal has to come from the scene stream inside. The other rows damage the container
    // itself. In the row that is no zlib stream, the first z is 0x7A, whose low four bits are 10
    // where deflate requires 8.
    const Row rows[] = {
        {"one byte appended", good + 'x'},
        {"one byte cut", good.substr(0, good.size() - 1)},
        {"a 12-byte file", good.substr(0, 12)},
        {"a header of 8 bytes", vezOf(std::string("VEB 6.3") + '\0')},
        {"a header of 10 bytes", vezOf(std::string("VEB 6.300") + '\0' + std::string(20, '\0'))},
        {"no NUL in the header", vezOf(std::string(40, 'V'))},
        {"not a zlib stream", std::string(4, '\0') + std::string(64, 'z')},
        {"a record asking for more than the data hold", vezOf(lyingRecord)},
    };
    for (const Row& row : rows) {
        Objects loaded;
        EXPECT_FALSE(loadVez(row.bytes, loaded)) << "case " << row.name;
    }
    // Loading the undamaged file shows that the rows failed because of their damage and not
    // because the loader refuses everything.
    Objects loaded;
    EXPECT_TRUE(loadVez(good, loaded)) << "the unbroken file loads";
}

// A vez file holds a scene stream: one of 40,000 nested nodes is refused
// like the bare stream, and the driver gives the stream's reason.
TEST_F(MeshDriversTest, AVezOfNodesNestedTooDeepIsRefusedWithItsReason)
{
    // The chain is ten times as deep as the limit of 4000 named in the expected message. It goes
    // through vezOf, so the container is sound and only the nesting can cause the refusal.
    const std::vector<char> chain = deepNodeChainBytes(40000);
    const std::string file = vezOf(std::string(chain.begin(), chain.end()));
    oxCompressedFileStreamMeshDriver driver;
    oxTestMemoryDevice device(file.data(), file.size());
    oxCatalog<oxImage> images("images");
    Objects loaded;
    EXPECT_FALSE(driver.loadMeshes(loaded, device, nullptr, {}, images));
    EXPECT_TRUE(loaded.empty());
    std::vector<oxErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    // Exactly one message is expected, so the driver must pass on the stream's reason without
    // adding one of its own.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, 0);
    EXPECT_EQ(messages[0].text, "nodes nest 40000 levels deep, more than 4000");
}

// The uncompressed stream of a scene whose node name pads it to size bytes.
Objects sceneOfStreamSize(uint64_t size)
{
    std::vector<Wm4::Vector3<float>> points;
    for (int i = 0; i < 60000; ++i)
        points.emplace_back(float(i), float(i % 7), float(i % 13));
    oxPointer<oxNode> root = new oxNode;
    root->attachChild(new oxGeometry(makeTestVertices(points, oxTestMeshLayout{}).get(),
                                     makeTestIndices({0, 1, 2}).get(), false, -2));
    root->SetName("x");
    const Objects probe{oxPointer<oxObject>(root.get())};
    // The first save, with a one-letter name, measures the stream. Each further letter adds one
    // byte, so a base of 990 and a size of 1000 would take ten more letters. The size must not be
    // below the base, since the difference is unsigned.
    const uint64_t base = savePlainStream(probe).size();
    EXPECT_LE(base, size);
    // The list already points to this node, so renaming it also changes the scene that is
    // returned.
    root->SetName("x" + std::string(size - base, 'p'));
    return probe;
}

TEST_F(MeshDriversTest, VezStreamOfExactlyTwoBuffersRoundTrips)
{
    // A stream that ends exactly on a buffer boundary leaves no partly filled last buffer, an edge
    // that a scene of arbitrary size would hardly hit.
    const uint64_t size = 2 * uint64_t(oxCompressedFileStreamMeshDriver::kBufferSize);
    const Objects scene = sceneOfStreamSize(size);
    // If the padding missed the size, the case would pass without testing the boundary, so it
    // stops here.
    ASSERT_EQ(savePlainStream(scene).size(), size);
    bool saved = false;
    const std::string file = saveVez(scene, {}, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(lengthWord(file), size);
    Objects loaded;
    ASSERT_TRUE(loadVez(file, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(scene[0]->Equals(loaded[0].get()));
}

TEST_F(MeshDriversTest, VezVersionOptionsChooseTheStreamVersion)
{
    // Spatial records of 6.06 to 6.27 carry bounds in a form no longer
    // written; a material is streamed the same in every version.
    oxPointer<oxMaterialState> material = new oxMaterialState;
    material->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    const Objects scene{oxPointer<oxObject>(material.get())};
    bool saved = false;
    const std::string file =
        saveVez(scene, oxFileStreamMeshDriver::SetVersionToOptions(oxStreamVersion(6, 20)), &saved);
    ASSERT_TRUE(saved);
    std::string payload(1 << 16, '\0');
    uLongf size = uLongf(payload.size());
    const int result = uncompress(reinterpret_cast<Bytef*>(payload.data()), &size,
                                  reinterpret_cast<const Bytef*>(file.data() + 4), uLong(file.size() - 4));
    // Only the first nine bytes matter here. Z_BUF_ERROR is accepted because a payload of more
    // than 65536 bytes still fills the buffer from its start.
    ASSERT_TRUE(result == Z_OK || result == Z_BUF_ERROR);
    EXPECT_EQ(std::string(payload.data(), 9), std::string("VEB 6.20") + '\0');
    Objects loaded;
    ASSERT_TRUE(loadVez(file, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(material->Equals(loaded[0].get()));
}

TEST_F(MeshDriversTest, VezRefusedOrFailedSavesLeaveTheOldFile)
{
    oxCompressedFileStreamMeshDriver driver;
    oxTestTempDir dir("vez");

    // An empty list: the message, no file.
    const std::string fresh = dir.file("fresh.vez");
    // The refusal is reported on standard output, so it is captured to compare the text.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(driver.saveMeshes({}, fresh, nullptr, {}, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "oxFileStreamMeshDriver::saveMeshes : Saving empty vector is not supported\n");
    EXPECT_FALSE(std::ifstream(fresh).good());

    // A device that stops taking bytes half-way fails the save.
    const Objects scene = makeScene();
    oxTestMemoryDevice device;
    device.setWriteLimit(40);
    EXPECT_FALSE(driver.saveMeshes(scene, device, nullptr, {}, false));

    // A header is written only at the device's start.
    oxTestMemoryDevice shifted;
    // Three bytes move the write position away from the start. The size of 3 afterwards shows that
    // the refused save added nothing.
    shifted.writeBytes("abc", 3);
    EXPECT_FALSE(driver.saveMeshes(scene, shifted, nullptr, {}, false));
    EXPECT_EQ(shifted.bytes().size(), 3u);

    // A cancelled save by file name leaves the old file and nothing beside it.
    const std::string target = dir.write("old.vez", "old content");
    oxProgressNotifier notifier;
    // The job is cancelled before the save begins, so the old content must survive whatever the
    // driver has prepared by then.
    notifier.cancelJob();
    EXPECT_FALSE(driver.saveMeshes(scene, target, &notifier, {}, false));
    EXPECT_EQ(readBytes(target), "old content");
    // The -A option also lists dot files, so a hidden temporary file would be counted. The single
    // entry allowed is old.vez, which also means that the refused save left no fresh.vez.
    EXPECT_EQ(runCommand("test $(ls -A " + dir.path() + " | wc -l) -eq 1"), 0) << "no temporary file stays";

    // A good save replaces it.
    EXPECT_TRUE(driver.saveMeshes(scene, target, nullptr, {}, false));
    Objects loaded;
    oxCatalog<oxImage> images("images");
    EXPECT_TRUE(driver.loadMeshes(loaded, target, nullptr, {}, images));
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(MeshDriversTest, VezStreamRoundsItsBufferDownToEightBytes)
{
    testing::internal::CaptureStdout();
    // 1001 is rounded down to 1000, which is 125 times 8. The capture has to start before the
    // constructor, because that is what prints the warning.
    oxCompressedFileStream stream(1001, -1);
    EXPECT_EQ(stream.getBufferSize(), 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning stream size has been truncated to be a multiple of 8 (ox::oxStream constructor)\n");

    // Small buffers work as well as large ones: only the number of calls changes.
    const Objects scene = makeScene();
    oxTestMemoryDevice device;
    for (const oxPointer<oxObject>& object : scene)
        stream.InsertTopLevel(object.get());
    stream.SetVersion(oxStreamVersion(6, 30));
    ASSERT_TRUE(stream.Save(device, "", false));
    Objects loaded;
    // The file was written with a 1000-byte buffer and is read by a driver that isn't told so: the
    // buffer size is no part of the format.
    EXPECT_TRUE(loadVez(std::string(device.bytes().begin(), device.bytes().end()), loaded));
    EXPECT_EQ(loaded.size(), 2u);
}

} // namespace
} // namespace ox::test
