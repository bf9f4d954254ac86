/*
 * Tests vertex buffers from their byte sizes and GPU binding to cloning, comparison and streaming
 * across record versions. Helpers build a common 24-byte layout, fill buffers with distinct floats
 * and pass them through memory streams without a header, while file tests use the fixture's
 * temporary directory. Many tests follow one path: save a buffer, load it with its data left in
 * the file, then read the data back from the recorded path and offset. The load policy has to be
 * set before such a load and cleared before one that should bring the data along. Hand-written
 * records cover old layouts and contradictory sizes.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/buffers/oxVertexBufferCPULoadRequest.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxLightRenderer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxResourceIdentifier.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "scenegraph/testsupport/oxTestResourceIdentifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV403;
using ox::test::kV404;
using ox::test::kV501;
using ox::test::kV502;
using ox::test::kV630;

// The layout most tests use: three position and three normal floats, so 6 * 4 = 24 bytes per
// vertex. The byte counts expected below are multiples of that.
oxAttributes positionNormal()
{
    oxAttributes a;
    a.SetPositionChannels(3);
    a.SetNormalChannels(3);
    return a;
}

// Every float of the buffer gets a distinct value.
void fill(oxVertexBuffer& buffer, float base = 1.0f)
{
    // Works on 4-byte words whatever the channels mean, so colours and integer user data are
    // filled as well. A buffer of 240 bytes has 60 words, and they run from 1.0 to 15.75 in steps
    // that a float holds exactly.
    const int words = buffer.GetChannelQuantityByte() / 4;
    for (int w = 0; w < words; ++w) {
        const float value = base + 0.25f * float(w);
        // The storage is a byte array, so the float is copied in and not written through a cast
        // pointer.
        std::memcpy(buffer.getDataByte() + 4 * w, &value, 4);
    }
}

using ox::test::FakeIdentifier;

// The release callback is a plain function without a context argument, so its calls are counted in
// a global that a test must reset before use.
int sReleased = 0;
void countRelease(oxBindable*)
{
    ++sReleased;
}

// Whole save to, and load from, memory without header (any version).
std::vector<char> saveRaw(oxRttiInterface* object, uint32_t version)
{
    oxBaseStream stream;
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    stream.InsertTopLevel(object);
    char* buffer = nullptr;
    uint64_t size = 0;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is recorded
    // here and the caller goes on.
    EXPECT_TRUE(stream.Save(buffer, size));
    // Save hands over an array that the caller must delete; copying it into a vector first leaves
    // the tests nothing to free.
    std::vector<char> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

// Takes the bytes by value because Load wants a mutable pointer. Returns null when the load fails
// or the stream does not hold exactly one object.
oxPointer<oxVertexBuffer> loadRaw(std::vector<char> bytes, uint32_t version)
{
    oxBaseStream stream;
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    if (!stream.Load(bytes.data(), bytes.size()) || stream.GetObjectCount() != 1)
        return nullptr;
    // The returned smart pointer is built before the local stream is destroyed, so the buffer
    // outlives the stream that loaded it.
    return oxStaticCast<oxVertexBuffer>(stream.GetObjectAt(0));
}

} // namespace

class VertexBufferTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // The policies outlast a single test body, so a test that leaves early through a failed
        // ASSERT still cannot pass its policy on to the next one.
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(VertexBufferTest, SizesFollowTheLayoutAndResizingKeepsTheCommonBytes)
{
    oxVertexBuffer buffer(positionNormal(), 10);
    EXPECT_EQ(buffer.GetVertexSizeByte(), 24);
    EXPECT_EQ(buffer.GetChannelQuantityByte(), 240);
    ASSERT_TRUE(buffer.isCPUResident());
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(buffer.getDataByte()[i], 0) << "byte " << i;
    fill(buffer);
    const std::vector<char> before(buffer.getDataByte(), buffer.getDataByte() + 240);

    ASSERT_TRUE(buffer.resizeVertexBuffer(12));
    // 12 * 24 = 288: the first 240 bytes are kept and the 48 bytes of the two new vertices are
    // zeroed.
    EXPECT_EQ(buffer.GetChannelQuantityByte(), 288);
    EXPECT_EQ(std::memcmp(buffer.getDataByte(), before.data(), 240), 0);
    for (int i = 240; i < 288; ++i)
        ASSERT_EQ(buffer.getDataByte()[i], 0) << "byte " << i;
    ASSERT_TRUE(buffer.resizeVertexBuffer(4));
    EXPECT_EQ(buffer.GetChannelQuantityByte(), 96);
    EXPECT_EQ(std::memcmp(buffer.getDataByte(), before.data(), 96), 0);

    // Shortening in place keeps the array and its size.
    buffer.SetVertexQuantity(2);
    EXPECT_EQ(buffer.GetVertexQuantity(), 2);
    // Two vertices need only 48 bytes, but the array still has the 96 of four. The byte size can
    // therefore exceed vertex count times vertex size.
    EXPECT_EQ(buffer.GetChannelQuantityByte(), 96);

    const oxVertexBuffer none(positionNormal(), 0);
    EXPECT_FALSE(none.isCPUResident());

    // A buffer that already has a layout and data refuses a new format, while a blank one accepts
    // it and allocates 3 * 24 = 72 bytes.
    EXPECT_FALSE(buffer.setVertexFormat(positionNormal(), 3));
    oxVertexBuffer blank;
    ASSERT_TRUE(blank.setVertexFormat(positionNormal(), 3));
    EXPECT_EQ(blank.GetChannelQuantityByte(), 72);
    EXPECT_TRUE(blank.isCPUResident());
}

// Sizes are 32-bit in memory and in the stream record: 2 GiB and more are
// refused with a log record, never wrapped into a small allocation.
TEST_F(VertexBufferTest, SizesOfTwoGiBAndMoreAreRefusedNotTruncated)
{
    // Cut to 32 bits, 4,800,000,000 would become 505,032,704, a positive and plausible size. A
    // check for negative results alone would let it through.
    const int count = 200'000'000; // 24 bytes each: 4.8 GB
    oxVertexBuffer huge(positionNormal(), count);
    EXPECT_EQ(huge.GetVertexQuantity(), 0);
    EXPECT_EQ(huge.GetChannelQuantityByte(), 0);
    EXPECT_FALSE(huge.isCPUResident());
    EXPECT_EQ(log.count("2 GiB"), 1);

    oxVertexBuffer buffer(positionNormal(), 2);
    EXPECT_FALSE(buffer.resizeVertexBuffer(count));
    // A refused resize leaves the old count and bytes in place: 2 * 24 = 48.
    EXPECT_EQ(buffer.GetVertexQuantity(), 2);
    EXPECT_EQ(buffer.GetChannelQuantityByte(), 48);
    EXPECT_FALSE(buffer.resizeVertexBuffer(-1));
}

TEST_F(VertexBufferTest, BindingHappensOnceAndTheDestructorReleasesTheGpuCopy)
{
    FakeIdentifier first;
    FakeIdentifier second;
    // The number of bonds is a global count, so the test compares against its value at the start
    // and does not assume zero.
    const int bonds = oxLightRenderer::GetNbBonds();
    sReleased = 0;
    {
        oxVertexBuffer buffer(positionNormal(), 1);
        buffer.onLoad(&countRelease, &first);
        // A second bind while one is active is ignored: the first identifier stays and the bond
        // count rises by one, not two.
        buffer.onLoad(&countRelease, &second);
        EXPECT_EQ(buffer.getIdentifier(), &first);
        EXPECT_EQ(oxLightRenderer::GetNbBonds(), bonds + 1);
        // Releasing with an identifier that is not the bound one has no effect.
        buffer.onRelease(&second);
        EXPECT_TRUE(buffer.isGPUResident());

        // A bound buffer cannot swap its data away from under the GPU copy.
        oxVertexBuffer other(positionNormal(), 2);
        EXPECT_FALSE(buffer.swapVertexBuffer(other));
        // The refusal holds in both directions, whether the bound buffer is the one called or the
        // argument.
        EXPECT_FALSE(other.swapVertexBuffer(buffer));
        buffer.onRelease(&first);
        EXPECT_FALSE(buffer.isGPUResident());
        EXPECT_EQ(oxLightRenderer::GetNbBonds(), bonds);
        ASSERT_TRUE(buffer.swapVertexBuffer(other));
        EXPECT_EQ(buffer.GetVertexQuantity(), 2);
        EXPECT_EQ(other.GetVertexQuantity(), 1);

        // Bound again so that the destructor has something to release. The explicit onRelease
        // above did not run the callback, hence the count of 0 here.
        buffer.onLoad(&countRelease, &second);
        EXPECT_EQ(sReleased, 0);
    }
    // Leaving the block destroyed both buffers, but only the one still bound ran the callback.
    EXPECT_EQ(sReleased, 1);
}

TEST_F(VertexBufferTest, EqualsToleratesSmallDifferencesAndCloneCopiesTheFormatOnly)
{
    oxPointer<oxVertexBuffer> a = new oxVertexBuffer(positionNormal(), 3);
    oxPointer<oxVertexBuffer> b = new oxVertexBuffer(positionNormal(), 3);
    fill(*a);
    fill(*b);
    EXPECT_TRUE(a->Equals(b.get()));
    // A difference of 0.00005 still counts as equal. The next step adds 0.001 to it, about 0.00105
    // in all, and that is too much.
    b->Position3(1)[2] += 0.00005f;
    EXPECT_TRUE(a->Equals(b.get()));
    b->Position3(1)[2] += 0.001f;
    EXPECT_FALSE(a->Equals(b.get()));
    EXPECT_FALSE(a->Equals(nullptr));

    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(a->Clone(target));
    oxPointer<oxVertexBuffer> clone = static_cast<oxVertexBuffer*>(target);
    EXPECT_EQ(clone->GetAttributes(), a->GetAttributes());
    // The clone reports the size its data would have, 3 * 24 = 72, without holding an array. Code
    // that gets a clone must check isCPUResident before it touches the data.
    EXPECT_EQ(clone->GetChannelQuantityByte(), 72);
    EXPECT_FALSE(clone->isCPUResident());
    EXPECT_NE(clone->GetID(), a->GetID());

    target = nullptr;
    ASSERT_TRUE(a->CloneVertexBuffer(target, true));
    oxPointer<oxVertexBuffer> full = static_cast<oxVertexBuffer*>(target);
    EXPECT_TRUE(full->Equals(a.get()));
    // A full clone has equal contents in an array of its own, so changing one buffer cannot affect
    // the other.
    EXPECT_NE(full->getDataByte(), a->getDataByte());

    oxVertexBuffer copied(a.get());
    EXPECT_TRUE(copied.Equals(a.get()));
}

// Each version writes exactly what GetDiskUsed announces and reads it back.
TEST_F(VertexBufferTest, RecordsRoundTripAtEveryVersionGate)
{
    struct Case {
        const char* name;
        uint32_t version;
        // Tells which channel groups a version can store: the extra ones from 4.04 on, the user
        // channels from 5.02 on. A layout with more than its version holds could not pass the
        // exact comparison below.
        bool extraChannels;
        bool userChannels;
    };
    const Case cases[] = {
        {"4.03", kV403, false, false}, {"4.04", kV404, true, false}, {"5.01", kV501, true, false},
        {"5.02", kV502, true, true},   {"6.30", kV630, true, true},
    };
    for (const Case& c : cases) {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        // Colour set 0 and texture coordinate set 1 are left out on purpose, so the reader must
        // restore gaps and not just the sets in use.
        layout.SetColorChannels(1, 4);
        layout.SetTCoordChannels(0, 2);
        layout.SetTCoordChannels(2, 3);
        if (c.extraChannels) {
            layout.SetBlendWeightChannels(2);
            layout.SetFogChannels(1);
            layout.SetPSizeChannels(1);
            layout.SetBlendIndicesChannels(4);
            layout.SetTangentChannels(3);
            layout.SetBitangentChannels(3);
        }
        if (c.userChannels) {
            layout.SetUserByteChannels(0, 4);
            layout.SetUserShortChannels(1, 2);
            layout.SetUserUIntChannels(0, 1);
        }
        oxPointer<oxVertexBuffer> buffer = new oxVertexBuffer(layout, 5);
        fill(*buffer);

        // The memory save fails unless the records fill exactly what GetDiskUsed announced.
        const std::vector<char> bytes = saveRaw(buffer.get(), c.version);
        ASSERT_FALSE(bytes.empty()) << "case " << c.name;

        oxPointer<oxVertexBuffer> loaded = loadRaw(bytes, c.version);
        ASSERT_NE(loaded.get(), nullptr) << "case " << c.name;
        EXPECT_TRUE(loaded->Equals(buffer.get())) << "case " << c.name;
        EXPECT_EQ(loaded->GetAttributes(), layout) << "case " << c.name;
        // Equality alone is too weak here, since it can treat layouts with different user types as
        // the same. Matches with its flags on compares the families exactly.
        EXPECT_TRUE(loaded->GetAttributes().Matches(layout, true, true, true, true, true, true, true, true, true, true,
                                                    true, true, true, true, true, true))
            << "case " << c.name;
        EXPECT_EQ(loaded->getResourceFilePath(), "") << "case " << c.name;
    }
}

// A 5.01 record as the old writer laid it out: sizes in 32-bit words, no user
// counts; a 4.03 record lacks the six counts of 4.04 as well.
TEST_F(VertexBufferTest, OlderRecordsWrittenFieldByFieldLoad)
{
    // The same six floats serve both records: as one position with the normal (0, 0, 1) in 5.01,
    // and as two positions in 4.03.
    const float values[6] = {1, 2, 3, 0, 0, 1};
    oxTestRecordWriter v501(kV501);
    v501.header28("VEB 5.01");
    v501.topLevel();
    v501.record("oxCore.oxVertexBuffer", 0x10, [&](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(24 / 4); // vertex size in words
        r.i32(1);
        r.i32(24 / 4); // data size in words
        // The vertex data comes before the channel counts, so the reader has to take the data on
        // the strength of the sizes and can only compare them with the layout afterwards.
        r.raw(values, sizeof(values));
        r.i32(3); // position
        r.i32(0); // blend weight
        r.i32(3); // normal
        r.i32(0); // colour sets
        r.i32(0); // fog
        r.i32(0); // point size
        r.i32(0); // blend indices
        r.i32(0); // tcoord sets
        r.i32(0); // tangent
        r.i32(0); // bitangent
    });
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(v501.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* buffer = oxStaticCast<oxVertexBuffer>(objects[0].get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexSizeByte(), 24);
    EXPECT_EQ(buffer->GetChannelQuantityByte(), 24);
    EXPECT_EQ(buffer->Normal3(0), Wm4::Vector3<float>(0, 0, 1));

    oxTestRecordWriter v403(kV403);
    v403.header28("VEB 4.03");
    v403.topLevel();
    v403.record("oxCore.oxVertexBuffer", 0x10, [&](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(12 / 4);
        r.i32(2);
        r.i32(24 / 4);
        r.raw(values, sizeof(values));
        r.i32(3); // position
        r.i32(0); // normal
        // The number of sets is followed by one channel count for each. A set with zero channels
        // still counts, which is why GetMaxColors returns 1 below.
        r.i32(1); // one colour set...
        r.i32(0); // ...absent
        r.i32(0); // tcoord sets
    });
    objects = loadStreamBytes(v403.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    buffer = oxStaticCast<oxVertexBuffer>(objects[0].get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexQuantity(), 2);
    EXPECT_EQ(buffer->GetAttributes().GetMaxColors(), 1);
    EXPECT_EQ(buffer->Position3(1), Wm4::Vector3<float>(0, 0, 1));
}

// The "load later" policy leaves the data in the file; the CPU load request
// reads back exactly the bytes that were saved, from the recorded offset.
TEST_F(VertexBufferTest, LoadLaterReloadsExactlyItsBytesFromTheRecordedOffset)
{
    oxPointer<oxVertexBuffer> first = new oxVertexBuffer(positionNormal(), 7);
    // Two buffers of different length are saved, 168 and 120 bytes, so that the second starts at
    // an offset of its own and a mix-up of the two would show.
    oxPointer<oxVertexBuffer> second = new oxVertexBuffer(positionNormal(), 5);
    fill(*first, 1.0f);
    fill(*second, 100.0f);
    const std::string path = dir.file("later.veb");
    ASSERT_TRUE(saveStreamFile(path, {first.get(), second.get()}, kV630));
    // Saving to a file also makes that file the source of the saved buffers: path and stream
    // offset are set on the originals.
    EXPECT_EQ(first->getResourceFilePath(), path);
    const std::string file = oxTestTempDir::read(path);
    // Keeps the comparison below from reading past the end of the file contents.
    ASSERT_LE(second->getStreamOffset() + 120, file.size());
    EXPECT_EQ(std::memcmp(file.data() + second->getStreamOffset(), second->getDataByte(), 120), 0);

    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 2u);
    // A model reads thousands of buffers from one file: they keep one copy of its name.
    const auto* one = oxStaticCast<oxVertexBuffer>(objects[0].get());
    const auto* other = oxStaticCast<oxVertexBuffer>(objects[1].get());
    ASSERT_TRUE(one && other);
    // Compares addresses, not text: both buffers must return a reference to the same string.
    EXPECT_EQ(&one->getResourceFilePath(), &other->getResourceFilePath());
    for (size_t k = 0; k < 2; ++k) {
        auto* loaded = oxStaticCast<oxVertexBuffer>(objects[k].get());
        const oxVertexBuffer* original = k == 0 ? first.get() : second.get();
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(loaded->isCPUResident()) << "object " << k;
        EXPECT_EQ(loaded->GetChannelQuantityByte(), original->GetChannelQuantityByte());
        EXPECT_EQ(loaded->GetAttributes(), original->GetAttributes());
        EXPECT_EQ(loaded->getResourceFilePath(), path);
        EXPECT_EQ(loaded->getStreamOffset(), original->getStreamOffset()) << "object " << k;

        // The worker's way: a request built from the handler alone.
        std::unique_ptr<oxDynamicLoadingResourceHandler> handler(loaded->createHandler());
        std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
            oxDynamicLoadingResource::CreateCPULoadRequest(loaded->getResourceID(), nullptr, *handler));
        ASSERT_NE(request, nullptr);
        request->execute(nullptr);
        auto* load = dynamic_cast<oxVertexBufferCPULoadRequest*>(request.get());
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->getStatus(), 0);
        // The request accounts for the full size of the data it read: 168 bytes for the first
        // buffer and 120 for the second.
        EXPECT_EQ(load->getThreadCPUMemoryAllocation(), uint64_t(original->GetChannelQuantityByte()));
        ASSERT_NE(load->getData(), nullptr);
        EXPECT_EQ(std::memcmp(load->getData(), original->getDataByte(), size_t(original->GetChannelQuantityByte())), 0);

        // The immediate way.
        oxRendererInterface::LoadCPUData(loaded);
        ASSERT_TRUE(loaded->isCPUResident());
        EXPECT_EQ(
            std::memcmp(loaded->getDataByte(), original->getDataByte(), size_t(original->GetChannelQuantityByte())), 0)
            << "object " << k;
        oxRendererInterface::DeleteCPUData(loaded, false);
        EXPECT_FALSE(loaded->isCPUResident()) << "a buffer with a source can be freed";
    }
}

// Saving a buffer whose data was released reads it back first, writes it,
// and releases it again, now pointing at the new file.
TEST_F(VertexBufferTest, SavingAReleasedBufferReadsItsBytesBackFirst)
{
    oxPointer<oxVertexBuffer> original = new oxVertexBuffer(positionNormal(), 4);
    fill(*original, 7.0f);
    const std::string source = dir.file("source.veb");
    ASSERT_TRUE(saveStreamFile(source, {original.get()}, kV630));
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(source);
    ASSERT_EQ(objects.size(), 1u);
    oxPointer<oxVertexBuffer> released = oxStaticCast<oxVertexBuffer>(objects[0].get());
    // The test depends on this: if the data were still in memory, the save below would not have to
    // read anything back.
    ASSERT_FALSE(released->isCPUResident());

    const std::string copy = dir.file("copy.veb");
    ASSERT_TRUE(saveStreamFile(copy, {released.get()}, kV630));
    EXPECT_FALSE(released->isCPUResident());
    EXPECT_EQ(released->getResourceFilePath(), copy);
    // Without this the copy would also load without its data, and the comparison would go through
    // another read instead of testing what the load brought in.
    oxDynamicLoadingResource::ClearLoadingPolicies();
    objects = loadStreamFile(copy);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects[0]->Equals(original.get()));
    EXPECT_TRUE(released->Equals(original.get())); // read back for the comparison
    EXPECT_FALSE(released->isCPUResident());

    // Into a stream without a file name the data stays in memory: there is
    // nothing to read it back from.
    const std::vector<char> bytes = saveStreamBytes({released.get()}, kV630);
    EXPECT_FALSE(bytes.empty());
    // Here the save has a lasting effect on the buffer: it stays resident and loses its link to
    // copy.veb.
    EXPECT_TRUE(released->isCPUResident());
    EXPECT_EQ(released->getResourceFilePath(), "");
}

// When the source is gone the record still has exactly its declared size, the
// save reports failure, and the buffer keeps its old source.
TEST_F(VertexBufferTest, SavingABufferWhoseSourceIsGoneFailsWithoutWritingFromNull)
{
    oxPointer<oxVertexBuffer> original = new oxVertexBuffer(positionNormal(), 3);
    fill(*original);
    const std::string source = dir.file("gone.veb");
    ASSERT_TRUE(saveStreamFile(source, {original.get()}, kV630));
    oxDynamicLoadingResource::SetLoadPolicy(oxVertexBuffer::TYPE, false);
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(source);
    ASSERT_EQ(objects.size(), 1u);
    oxPointer<oxVertexBuffer> released = oxStaticCast<oxVertexBuffer>(objects[0].get());
    // The file has to go after the load and before the save, so that the buffer still names a
    // source that can no longer be read.
    ASSERT_EQ(std::remove(source.c_str()), 0);

    EXPECT_FALSE(saveStreamFile(dir.file("out.veb"), {released.get()}, kV630));
    EXPECT_EQ(log.count("could not be read back"), 1);
    // Only a successful save may move the buffer to a new source. After this failure it still
    // names the old file and not out.veb.
    EXPECT_EQ(released->getResourceFilePath(), source);

    // The memory stream sizes its buffer from GetDiskUsed and checks the fill.
    const std::vector<char> bytes = saveRaw(released.get(), kV630);
    EXPECT_FALSE(bytes.empty());
}

// Sizes and counts from a stream are checked against what remains before
// anything is allocated, and records that contradict themselves load empty.
TEST_F(VertexBufferTest, DamagedRecordsAllocateNothingBeyondTheData)
{
    struct Case {
        const char* name;
        uint32_t version;
        // Sizes are given in bytes for each version; the writer below divides normal ones by 4
        // where the record stores words.
        int32_t vertexSize;
        int32_t count;
        int32_t dataSize;
        int32_t colorSets;
        bool loadsEmpty; // the record is read, the buffer stays empty
    };
    // Position alone makes a vertex of 12 bytes, which the last three cases contradict: a size of
    // 8, two vertices needing 24 of 12 bytes, and a negative count. In the word case 0x40000000 *
    // 4 is 2^32, which wraps to 0 in 32 bits and would look harmless.
    const Case cases[] = {
        {"data size beyond the stream", kV630, 12, 1, 0x7FFFFFF0, 0, false},
        {"negative data size", kV630, 12, 1, -12, 0, false},
        {"word sizes that overflow 32 bits", kV501, 12, 1, 0x40000000, 0, false},
        {"colour sets beyond the stream", kV630, 12, 1, 12, 0x3FFFFFFF, false},
        {"vertex size against layout", kV630, 8, 1, 12, 0, true},
        {"vertices beyond the data", kV630, 12, 2, 12, 0, true},
        {"negative vertex count", kV630, 12, -1, 12, 0, true},
    };
    for (const Case& c : cases) {
        oxTestRecordWriter w(c.version);
        w.topLevel();
        w.record("oxCore.oxVertexBuffer", 0x10, [&](oxTestRecordWriter& r) {
            r.objectPart("", {});
            const int32_t scale = c.version >= kV502 ? 1 : 4;
            r.i32(c.vertexSize / scale);
            r.i32(c.count);
            // Extreme and negative sizes go into the record unscaled, and no data follows them.
            // Normal sizes are converted to the unit of the version and followed by that many
            // bytes.
            r.i32(c.dataSize > 0x1000 || c.dataSize < 0 ? c.dataSize : c.dataSize / scale);
            if (c.dataSize > 0 && c.dataSize <= 0x1000)
                r.raw(std::string(size_t(c.dataSize), '\x01').data(), size_t(c.dataSize));
            r.i32(3); // position
            r.i32(0); // blend weight
            r.i32(0); // normal
            r.i32(c.colorSets);
            for (int k = 0; k < 8; ++k)
                r.i32(0); // fog .. bitangent, tcoord sets
            if (c.version >= kV502)
                for (int k = 0; k < 6; ++k)
                    r.i32(0);
        });
        std::vector<char> bytes = w.bytes();
        oxBaseStream stream;
        stream.SetVersion(oxStreamVersion::fromPacked(c.version));
        const bool loaded = stream.Load(bytes.data(), bytes.size());
        // Two outcomes are accepted. Sizes that run past the stream make the whole read fail,
        // while a readable record that contradicts itself still yields an object, only without
        // vertices or data.
        if (!c.loadsEmpty) {
            EXPECT_TRUE(stream.HasReadFailed()) << "case " << c.name;
            EXPECT_FALSE(loaded) << "case " << c.name;
            continue;
        }
        ASSERT_EQ(stream.GetObjectCount(), 1) << "case " << c.name;
        auto* buffer = oxStaticCast<oxVertexBuffer>(stream.GetObjectAt(0));
        ASSERT_NE(buffer, nullptr) << "case " << c.name;
        EXPECT_EQ(buffer->GetVertexQuantity(), 0) << "case " << c.name;
        EXPECT_FALSE(buffer->isCPUResident()) << "case " << c.name;
        // Even a rejected buffer must agree with itself: its vertex size matches the layout it
        // reports.
        EXPECT_EQ(buffer->GetVertexSizeByte(), buffer->GetAttributes().GetChannelQuantityByte());
    }
    // Three cases load empty, and each must leave at least one log record.
    EXPECT_GE(log.count("inconsistent sizes"), 3);
}

// A format-only copy into a buffer that holds data must not keep (or leak)
// an array of the old size behind the new sizes.
// Loaded buffers of one layout may share it, but each reads exactly its own:
// layouts equal by operator== that differ in a later user family stay apart.
TEST_F(VertexBufferTest, LoadedLayoutsStayExactlyTheirOwn)
{
    // Compares the user families one by one as well, which operator== does not do.
    const auto exactly = [](const oxAttributes& a, const oxAttributes& b) {
        return a.Matches(b, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
                         true);
    };
    oxAttributes shorts = positionNormal(), ushorts = positionNormal();
    shorts.SetUserShortChannels(0, 2);
    ushorts.SetUserUShortChannels(0, 2);
    // The premise of the test: two signed and two unsigned shorts compare equal. If loaded layouts
    // were shared on that basis, the third buffer would come back with the type of the first.
    ASSERT_TRUE(shorts == ushorts);
    oxPointer<oxVertexBuffer> first = new oxVertexBuffer(shorts, 4), second = new oxVertexBuffer(shorts, 4),
                              third = new oxVertexBuffer(ushorts, 4);
    bool ok = false;
    const std::vector<char> bytes = saveStreamBytes({first.get(), second.get(), third.get()}, kV630, &ok);
    ASSERT_TRUE(ok);
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 3u);
    std::vector<oxVertexBuffer*> loaded;
    for (const auto& object : objects)
        loaded.push_back(oxStaticCast<oxVertexBuffer>(object.get()));
    ASSERT_TRUE(loaded[0] && loaded[1] && loaded[2]);
    EXPECT_TRUE(exactly(loaded[0]->GetAttributes(), shorts));
    EXPECT_TRUE(exactly(loaded[1]->GetAttributes(), shorts));
    EXPECT_TRUE(exactly(loaded[2]->GetAttributes(), ushorts));
    // Shows that the exact comparison can really tell the two layouts apart, so the checks above
    // mean something.
    EXPECT_FALSE(exactly(loaded[2]->GetAttributes(), shorts));

    // A copy of a loaded layout changed by its user changes no buffer's.
    oxAttributes wider = loaded[0]->GetAttributes();
    wider.SetColorChannels(0, 4);
    // The loaded layout has 24 + 2 * 2 = 28 bytes, and four colour floats add 16. The buffers must
    // stay at 28, although they may share one layout internally.
    EXPECT_EQ(wider.GetChannelQuantityByte(), 44);
    EXPECT_TRUE(exactly(loaded[0]->GetAttributes(), shorts));
    EXPECT_TRUE(exactly(loaded[1]->GetAttributes(), shorts));
    EXPECT_EQ(loaded[1]->GetVertexSizeByte(), 28);
}

TEST_F(VertexBufferTest, FormatCopiesIntoABufferWithDataDropThatData)
{
    oxVertexBuffer source(positionNormal(), 50);
    oxVertexBuffer twin(positionNormal(), 2);
    source.copyVertexFormat(&twin);
    EXPECT_FALSE(twin.isCPUResident());
    // The size now describes 50 * 24 = 1200 bytes, while the old array of twin had only 48.
    // Keeping that array would let readers run past its end.
    EXPECT_EQ(twin.GetChannelQuantityByte(), 1200);

    oxRttiInterface* target = new oxVertexBuffer(positionNormal(), 2);
    // Clone works on a raw pointer, so this holder keeps the target alive and frees it even if the
    // ASSERT below leaves the test early.
    oxPointer<oxObject> holder = static_cast<oxVertexBuffer*>(target);
    ASSERT_TRUE(source.Clone(target));
    EXPECT_FALSE(static_cast<oxVertexBuffer*>(target)->isCPUResident());
    EXPECT_EQ(static_cast<oxVertexBuffer*>(target)->GetVertexQuantity(), 50);

    oxRttiInterface* wrong = new oxIndexBuffer(1, oxIndexBuffer::IBT_32);
    oxPointer<oxObject> wrongHolder = static_cast<oxIndexBuffer*>(wrong);
    // A target that already exists is filled in place, so it must be a vertex buffer; an object of
    // another type is refused.
    EXPECT_FALSE(source.Clone(wrong));
}

// Every word is compared as a float: integer user data that reads as NaN must
// still make two identical buffers equal.
TEST_F(VertexBufferTest, IdenticalUserDataThatReadsAsNaNCompareEqual)
{
    oxAttributes a;
    a.SetUserUIntChannels(0, 1);
    oxPointer<oxVertexBuffer> first = new oxVertexBuffer(a, 2);
    oxPointer<oxVertexBuffer> second = new oxVertexBuffer(a, 2);
    // As a float this pattern is a NaN, which is unequal even to itself. Identical words must
    // therefore be recognised by something other than a float comparison.
    first->UserUInt1(0, 1) = 0x7FC00001u;
    second->UserUInt1(0, 1) = 0x7FC00001u;
    EXPECT_TRUE(first->Equals(second.get()));
    second->UserUInt1(0, 1) = 0x3F800000u; // 1.0f
    // NaN against 1.0 must count as different. A test that only asks whether the difference
    // exceeds a tolerance would miss this, because comparisons with NaN are false.
    EXPECT_FALSE(first->Equals(second.get()));
}
