/*
 * Tests that index buffers keep their entries, entry type and offset through resizing, narrowing
 * to 16 bits, swapping, cloning and streaming. A shared fixture starts the scene graph before a
 * test body and shuts it down afterwards, and its log capture and temporary directory serve the
 * failure and file cases. The stream tests either save and reload real buffers or write records by
 * hand, so that older layouts and bad counts reach the reader too. In the load-later test the
 * order of steps matters, because saving changes the file from which released entries are read
 * back.
 */
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxResourceIdentifier.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "scenegraph/testsupport/oxTestResourceIdentifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace ox;
using namespace ox::test;

namespace {

using ox::test::kV401;
using ox::test::kV402;
using ox::test::kV501;
using ox::test::kV502;
using ox::test::kV630;

using ox::test::FakeIdentifier;

// Builds a 32-bit buffer whose size is the length of the list, so make({4, 5, 6}) has three
// entries and 12 bytes. Tests that need 16-bit entries convert the result afterwards.
oxPointer<oxIndexBuffer> make(std::initializer_list<int> entries)
{
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(int(entries.size()), oxIndexBuffer::IBT_32);
    int i = 0;
    for (int entry : entries)
        (*buffer)[i++] = entry;
    return buffer;
}

} // namespace

class IndexBufferTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override
    {
        // Load policies are set per type and not per buffer, so one left behind would make later
        // tests load their buffers without data.
        oxDynamicLoadingResource::ClearLoadingPolicies();
        terminateOxSceneGraph();
    }

    oxTestLogCapture log;
    oxTestTempDir dir;
};

TEST_F(IndexBufferTest, SizesFollowTheEntryTypeAndResizingKeepsTheEntries)
{
    const oxIndexBuffer wide(6, oxIndexBuffer::IBT_32);
    const oxIndexBuffer narrow(6, oxIndexBuffer::IBT_16);
    // The byte size is count times entry width: 6 * 4 = 24 for 32-bit entries and 6 * 2 = 12 for
    // 16-bit ones.
    EXPECT_EQ(wide.getCPUSize(), 24u);
    EXPECT_EQ(narrow.getCPUSize(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wide[i], 0);
        EXPECT_EQ(narrow.GetShortData()[i], 0);
    }
    EXPECT_FALSE(oxIndexBuffer().isCPUResident());

    oxPointer<oxIndexBuffer> buffer = make({4, 5, 6});
    ASSERT_TRUE(buffer->resizeIndexBuffer(5));
    EXPECT_EQ(buffer->GetIndexQuantity(), 5);
    // Growing from 3 to 5 keeps the old entries in front and zeroes the two new ones.
    EXPECT_EQ((std::vector<int>(buffer->getData(), buffer->getData() + 5)), (std::vector<int>{4, 5, 6, 0, 0}));
    ASSERT_TRUE(buffer->resizeIndexBuffer(2));
    EXPECT_EQ((std::vector<int>(buffer->getData(), buffer->getData() + 2)), (std::vector<int>{4, 5}));

    // 2 GiB or more is refused, never wrapped.
    EXPECT_FALSE(buffer->resizeIndexBuffer(0x20000000));
    // 0x20000000 entries of 4 bytes are exactly 2 GiB, the first size refused. The failed resize
    // leaves the buffer with its two entries.
    EXPECT_EQ(buffer->GetIndexQuantity(), 2);
    // The limit applies to bytes, not entries: 0x40000000 entries of 2 bytes also come to 2 GiB. A
    // constructor cannot return false, so the refusal shows as an empty buffer and a log record.
    const oxIndexBuffer huge(0x40000000, oxIndexBuffer::IBT_16);
    EXPECT_EQ(huge.GetIndexQuantity(), 0);
    EXPECT_GE(log.count("2 GiB"), 2);
}

TEST_F(IndexBufferTest, ConversionToShortEntriesOnlyWhenEveryEntryFits)
{
    // 65535 is the largest value an unsigned 16-bit entry can hold, so this buffer sits right at
    // the edge.
    oxPointer<oxIndexBuffer> fits = make({0, 1, 65535});
    ASSERT_TRUE(fits->ConvertToShort());
    EXPECT_EQ(fits->GetIndexType(), oxIndexBuffer::IBT_16);
    EXPECT_EQ(fits->getCPUSize(), 6u);
    EXPECT_EQ(fits->GetShortData()[2], 65535);
    // Converting a buffer that is already short succeeds, so callers need not check the type
    // first.
    EXPECT_TRUE(fits->ConvertToShort());

    oxPointer<oxIndexBuffer> tooBig = make({0, 65536});
    EXPECT_FALSE(tooBig->ConvertToShort());
    // A refused conversion must leave type and entries as they were; 65536 cut to 16 bits would
    // read as 0.
    EXPECT_EQ(tooBig->GetIndexType(), oxIndexBuffer::IBT_32);
    EXPECT_EQ((*tooBig)[1], 65536);
    oxPointer<oxIndexBuffer> negative = make({-1});
    EXPECT_FALSE(negative->ConvertToShort());

    FakeIdentifier id;
    oxPointer<oxIndexBuffer> bound = make({1});
    // While an identifier is bound, both conversion and swapping are refused, since either would
    // change the entries behind the GPU copy.
    bound->onLoad(nullptr, &id);
    // This refusal goes to standard output and not to the log, so the log capture of the fixture
    // would not see it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bound->ConvertToShort());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot convert iBuffer if already loaded\n");
    oxPointer<oxIndexBuffer> other = make({2, 3});
    EXPECT_FALSE(other->swapIndexBuffer(*bound));
    bound->onRelease(&id);
    // Once released, the same swap succeeds and exchanges both sides: bound now has the two
    // entries and other the single 1.
    ASSERT_TRUE(other->swapIndexBuffer(*bound));
    EXPECT_EQ(bound->GetIndexQuantity(), 2);
    EXPECT_EQ((*other)[0], 1);
}

TEST_F(IndexBufferTest, EqualsIsExactAndCloneCopiesTheEntriesOnRequest)
{
    oxPointer<oxIndexBuffer> a = make({1, 2, 3});
    oxPointer<oxIndexBuffer> b = make({1, 2, 3});
    EXPECT_TRUE(a->Equals(b.get()));
    // The offset takes part in the comparison, even though the entries are still identical.
    b->SetOffset(4);
    EXPECT_FALSE(a->Equals(b.get()));
    b->SetOffset(0);
    (*b)[2] = 4;
    EXPECT_FALSE(a->Equals(b.get()));

    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(a->Clone(target));
    oxPointer<oxIndexBuffer> clone = static_cast<oxIndexBuffer*>(target);
    EXPECT_EQ(clone->GetIndexQuantity(), 3);
    // A plain clone takes over the count but no entries, so it reports three indices while holding
    // no array.
    EXPECT_FALSE(clone->isCPUResident());
    // Reset to null so that the second clone becomes an object of its own instead of being handed
    // the first one as its target.
    target = nullptr;
    ASSERT_TRUE(a->CloneIndexBuffer(target, true));
    oxPointer<oxIndexBuffer> full = static_cast<oxIndexBuffer*>(target);
    EXPECT_TRUE(full->Equals(a.get()));
}

TEST_F(IndexBufferTest, RecordsRoundTripAtEveryVersionGate)
{
    struct Case {
        const char* name;
        uint32_t version;
        bool keepsOffset;
        bool keepsType;
    };
    const Case cases[] = {
        {"4.01", kV401, false, false}, {"4.02", kV402, true, false}, {"5.01", kV501, true, false},
        {"5.02", kV502, true, true},   {"6.30", kV630, true, true},
    };
    for (const Case& c : cases) {
        for (bool shorts : {false, true}) {
            oxPointer<oxIndexBuffer> buffer = make({7, 8, 9});
            buffer->SetOffset(3);
            // Versions that do not keep the type can only be given 32-bit entries, so for them the
            // second pass repeats the first.
            if (shorts && c.keepsType) {
                ASSERT_TRUE(buffer->ConvertToShort());
            }
            oxBaseStream save;
            save.SetVersion(oxStreamVersion::fromPacked(c.version));
            save.InsertTopLevel(buffer.get());
            char* bytes = nullptr;
            uint64_t size = 0;
            ASSERT_TRUE(save.Save(bytes, size)) << "case " << c.name; // exact GetDiskUsed
            oxBaseStream load;
            load.SetVersion(oxStreamVersion::fromPacked(c.version));
            ASSERT_TRUE(load.Load(bytes, size)) << "case " << c.name;
            // The caller owns the array that Save hands out. It is freed before the checks, so the
            // loaded buffer must hold its own copy of the entries.
            delete[] bytes;
            ASSERT_EQ(load.GetObjectCount(), 1);
            auto* loaded = oxStaticCast<oxIndexBuffer>(load.GetObjectAt(0));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->GetOffset(), c.keepsOffset ? 3 : 0) << "case " << c.name;
            EXPECT_EQ(loaded->GetIndexType(), buffer->GetIndexType()) << "case " << c.name;
            EXPECT_EQ(loaded->getCPUSize(), buffer->getCPUSize()) << "case " << c.name;
            EXPECT_EQ(std::memcmp(loaded->rawData(), buffer->rawData(), buffer->getCPUSize()), 0) << "case " << c.name;
        }
    }
}

// Old records written field by field: 5.01 has no type, 4.01 no offset either.
TEST_F(IndexBufferTest, OlderRecordsWrittenFieldByFieldLoad)
{
    oxTestRecordWriter v501(kV501);
    v501.header28("VEB 5.01");
    v501.topLevel();
    v501.record("oxCore.oxIndexBuffer", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(2);
        // 70000 does not fit in 16 bits, so a reader that wrongly assumed short entries could not
        // return it.
        r.i32(70000);
        r.i32(1);
        r.i32(5); // offset
    });
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects = loadStreamBytes(v501.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    auto* buffer = oxStaticCast<oxIndexBuffer>(objects[0].get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetIndexType(), oxIndexBuffer::IBT_32);
    EXPECT_EQ((*buffer)[0], 70000);
    EXPECT_EQ(buffer->GetOffset(), 5);

    oxTestRecordWriter v401(kV401);
    v401.header28("VEB 4.01");
    v401.topLevel();
    v401.record("oxCore.oxIndexBuffer", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(1);
        r.i32(42);
    });
    objects = loadStreamBytes(v401.bytes(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(objects.size(), 1u);
    // Assigning objects dropped the vector that held the first buffer, so the pointer has to be
    // fetched again.
    buffer = oxStaticCast<oxIndexBuffer>(objects[0].get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ((*buffer)[0], 42);
    EXPECT_EQ(buffer->GetOffset(), 0);
}

TEST_F(IndexBufferTest, LoadLaterKeepsCountAndTypeAndReloadsTheEntries)
{
    oxPointer<oxIndexBuffer> original = make({10, 20, 30, 40});
    ASSERT_TRUE(original->ConvertToShort());
    original->SetOffset(9);
    const std::string path = dir.file("indices.veb");
    ASSERT_TRUE(saveStreamFile(path, {original.get()}, kV630));

    // From here on index buffers are loaded without their entries; the policy must be set before
    // the file is read.
    oxDynamicLoadingResource::SetLoadPolicy(oxIndexBuffer::TYPE, false);
    std::vector<oxPointer<oxObject>> objects = loadStreamFile(path);
    ASSERT_EQ(objects.size(), 1u);
    oxPointer<oxIndexBuffer> loaded = oxStaticCast<oxIndexBuffer>(objects[0].get());
    EXPECT_FALSE(loaded->isCPUResident());
    EXPECT_EQ(loaded->GetIndexQuantity(), 4);
    EXPECT_EQ(loaded->GetIndexType(), oxIndexBuffer::IBT_16);
    // The offset of 9 set before the save does not come back on this path, while count and type
    // do.
    EXPECT_EQ(loaded->GetOffset(), 0);
    // Saving also notes in the original where its entries lie in the file, which gives the loaded
    // position something to be compared with.
    EXPECT_EQ(loaded->getStreamOffset(), original->getStreamOffset());

    oxRendererInterface::LoadCPUData(loaded.get());
    ASSERT_TRUE(loaded->isCPUResident());
    EXPECT_EQ(std::memcmp(loaded->rawData(), original->rawData(), 8), 0);

    // Saving it released again reads it back first and writes it whole.
    oxRendererInterface::DeleteCPUData(loaded.get(), false);
    ASSERT_FALSE(loaded->isCPUResident());
    const std::string copy = dir.file("copy.veb");
    ASSERT_TRUE(saveStreamFile(copy, {loaded.get()}, kV630));
    // The buffer is released again after the save and now depends on copy.veb. That is why
    // removing this copy, with indices.veb still in place, makes the last save fail.
    EXPECT_FALSE(loaded->isCPUResident());
    oxDynamicLoadingResource::ClearLoadingPolicies();
    objects = loadStreamFile(copy);
    ASSERT_EQ(objects.size(), 1u);
    auto* again = oxStaticCast<oxIndexBuffer>(objects[0].get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetShortData()[3], 40);

    // With its source gone the save fails instead of writing from null.
    ASSERT_EQ(std::remove(copy.c_str()), 0);
    EXPECT_FALSE(saveStreamFile(dir.file("out.veb"), {loaded.get()}, kV630));
    EXPECT_EQ(log.count("could not be read back"), 1);
}

TEST_F(IndexBufferTest, CountsBeyondTheStreamAllocateNothing)
{
    // As 32-bit entries, 0x7FFFFFFF would wrap to -4 bytes in 32-bit arithmetic. 0x10000000 gives
    // 1 GiB, which is below the 2 GiB limit, so only a comparison with the remaining stream can
    // reject it.
    for (int32_t count : {0x7FFFFFFF, 0x10000000, -5}) {
        oxTestRecordWriter w(kV630);
        w.topLevel();
        w.record("oxCore.oxIndexBuffer", 0x20, [&](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(count);
            r.i32(1);
            r.i32(1);
            r.i32(0);
        });
        std::vector<char> bytes = w.bytes();
        oxBaseStream stream;
        stream.SetVersion(oxStreamVersion::fromPacked(kV630));
        (void)stream.Load(bytes.data(), bytes.size()); // failing or not, the count must not be trusted
        // The load may also yield no object at all, in which case the loop has nothing to check
        // and the test still passes.
        for (int i = 0; i < stream.GetObjectCount(); ++i) {
            auto* buffer = oxStaticCast<oxIndexBuffer>(stream.GetObjectAt(i));
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->GetIndexQuantity(), 0) << "count " << count;
            EXPECT_FALSE(buffer->isCPUResident()) << "count " << count;
        }
    }
}
