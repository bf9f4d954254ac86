/*
 * Tests version parsing and the buffered file stream at its edges. Files are built as byte vectors
 * and served by a memory device that can pretend to be longer than it is, stop accepting writes or
 * report an error. The streams use very small buffers, so that records and arrays cross buffer
 * ends within a few bytes. A file starts with a nine-byte header, the eight characters of the
 * version text and a NUL, and then holds the same bytes as a memory save. Tests that read or write
 * objects register the factories first.
 */
#include "scenegraph/stream/oxFileStream.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace ox;
using namespace ox::test;

TEST(StreamVersion, ParsesHeaderTexts)
{
    struct Case {
        const char* text;
        int length;
        int major;
        int minor;
    };
    // The length limits what the parser may look at and may include the NUL: both 8 and 9 work for
    // "VEB 6.30". The dot must not be the last character within the length, so "VEB 6." gives 0.0
    // at 6 but 6.0 at 7. A major that is not a number becomes 0 and keeps the minor, whereas one
    // that is negative or too large clears both.
    const Case cases[] = {
        {"VEB 6.30", 9, 6, 30},    {"VEB 6.30", 8, 6, 30}, {"6.3", 3, 6, 3},    {"VEB x.30", 9, 0, 30},
        {"VEB 6", 6, 0, 0},        {"VEB 6.", 6, 0, 0},    {"VEB 6.", 7, 6, 0}, {"VEB .30", 8, 0, 0},
        {"VEB 70000.1", 12, 0, 0}, {"VEB -1.2", 9, 0, 0},  {"1.2", 2, 0, 0},
    };
    for (const Case& c : cases) {
        const oxStreamVersion v(c.text, c.length);
        EXPECT_EQ(v.GetMajor(), c.major) << c.text << "/" << c.length;
        EXPECT_EQ(v.GetMinor(), c.minor) << c.text << "/" << c.length;
    }
    EXPECT_FALSE(oxStreamVersion(nullptr, 4).IsValid());
    // Minors compare as whole numbers and not as decimals, so 6.30 is newer than 6.6.
    EXPECT_GT(oxStreamVersion(6, 30), oxStreamVersion(6, 6));
    EXPECT_GT(oxStreamVersion(6, 0), oxStreamVersion(5, 20));
    EXPECT_FALSE(oxStreamVersion(0, 0).IsValid());
    oxStreamVersion v(6, 30);
    v.SetVersion(-1, 2);
    EXPECT_FALSE(v.IsValid());
    v.SetVersion(6, 20);
    // A minor out of range is stored as 0 and leaves the major alone; in contrast, the negative
    // major above makes the whole version invalid.
    v.SetMinor(70000);
    EXPECT_EQ(v.GetMinor(), 0);
    EXPECT_EQ(v.GetMajor(), 6);

    // For images a minor may go up to 99 and the major may not be 0.
    EXPECT_TRUE(oxImageVersion(1, 99).isValid());
    EXPECT_FALSE(oxImageVersion(1, 100).isValid());
    EXPECT_FALSE(oxImageVersion(0, 5).isValid());
    EXPECT_FALSE(oxImageVersion().isValid());
    EXPECT_GT(oxImageVersion(2, 0), oxImageVersion(1, 99));
}

namespace {

// Loads a file that consists of a header and its NUL, with no records behind it. A true result
// therefore means that the header was accepted and that an empty stream is a valid one.
bool loadHeader(const std::string& header, size_t padTo = 0)
{
    std::vector<char> bytes(header.begin(), header.end());
    bytes.push_back('\0');
    if (bytes.size() < padTo)
        bytes.resize(padTo, '\0');
    oxFileStream stream(64);
    oxTestMemoryDevice device(bytes);
    return stream.Load(device, "h.veb");
}

} // namespace

TEST(FileStream, AcceptsOnlyReadableHeaders)
{
    ensureTestFactories();
    EXPECT_TRUE(loadHeader("VEB 6.30"));
    EXPECT_TRUE(loadHeader("VEB 5.50"));
    // The newest version accepted here is 6.30; one minor more is already refused, because the
    // layout of later records is not known to the reader.
    EXPECT_FALSE(loadHeader("VEB 6.31"));
    EXPECT_FALSE(loadHeader("VEB 7.00"));
    EXPECT_FALSE(loadHeader("VEB 6X30"));
    EXPECT_FALSE(loadHeader("VEB 6.3000"));
    EXPECT_FALSE(loadHeader("VEB 6.3")) << "8 bytes is too short";
    // Text without any NUL in the data: the scan stays within the data.
    oxFileStream stream(1024);
    // The buffer of 1024 bytes is far larger than the 40 bytes of data, so a scan for the NUL has
    // to be limited by the bytes read and not by the buffer's size.
    oxTestMemoryDevice device(std::vector<char>(40, 'V'));
    EXPECT_FALSE(stream.Load(device, "x"));
}

TEST(FileStream, BufferSizeIsAMultipleOf8)
{
    // The output is captured because the notice about a cut size goes to stdout. 1000 is 125 * 8
    // and must stay silent; 1001 is cut to 1000 and must be reported.
    testing::internal::CaptureStdout();
    oxFileStream exact(1000);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    EXPECT_EQ(exact.getFileBufferSize(), 1000);
    testing::internal::CaptureStdout();
    oxFileStream cut(1001);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("truncatured to be a multiple of 8"), std::string::npos);
    EXPECT_EQ(cut.getFileBufferSize(), 1000);
    // A size of 0 is raised to the minimum, so the stream has a buffer to work with whatever the
    // caller passes.
    oxFileStream tiny(0);
    EXPECT_EQ(tiny.getFileBufferSize(), oxFileStream::kMinimumBufferSize);
}

TEST(FileStream, ReadsPastTheEndSetTheErrorAndSkipCrossesBuffers)
{
    // The record reader sees a short read through a record that claims more.
    ensureTestFactories();
    // The file is 9 + 4 + 17 = 30 bytes and ends right after the type name. It fits into one
    // 32-byte buffer, and the next read of the record's size finds too few bytes.
    std::vector<char> bytes = {'V', 'E', 'B', ' ', '6', '.', '3', '0', '\0'};
    const std::string name = "oxCore.oxIntArray";
    int32_t length = int32_t(name.size());
    bytes.insert(bytes.end(), reinterpret_cast<char*>(&length), reinterpret_cast<char*>(&length) + 4);
    bytes.insert(bytes.end(), name.begin(), name.end());
    {
        oxFileStream stream(32);
        oxTestMemoryDevice device(bytes);
        EXPECT_FALSE(stream.Load(device, "short.veb"));
        EXPECT_TRUE(stream.hasStreamError());
    }
    // A device that announces more bytes than it delivers fails in the refill.
    {
        std::vector<char> ok = {'V', 'E', 'B', ' ', '6', '.', '3', '0', '\0'};
        oxFileStream stream(32);
        oxTestMemoryDevice device(ok);
        // The device holds 9 bytes and announces 109. Checking the announced size is not enough
        // here; the stream has to notice that a read returned less than it asked for.
        device.setPhantomTail(100);
        EXPECT_FALSE(stream.Load(device, "liar.veb"));
    }
    // Skipping an unknown record of 3.5 buffers seeks once over whole buffers.
    {
        std::vector<char> big = {'V', 'E', 'B', ' ', '6', '.', '3', '0', '\0'};
        const std::string unknown = "oxUnknown.Big";
        const int32_t nameLength = int32_t(unknown.size());
        const int32_t payload = 32 * 7 / 2;
        // The record size counts the whole record, its name length and the size field included: 4
        // + 13 + 4 + 8 + 112 = 141. The payload of 112 is three and a half buffers of 32.
        const int32_t recordSize = 4 + nameLength + 4 + 8 + payload;
        auto put = [&big](const void* p, size_t n) {
            big.insert(big.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
        };
        put(&nameLength, 4);
        put(unknown.data(), unknown.size());
        put(&recordSize, 4);
        const uint64_t id = 0x10;
        put(&id, 8);
        big.resize(big.size() + size_t(payload), 'x');
        oxFileStream stream(32);
        oxTestMemoryDevice device(big);
        testing::internal::CaptureStdout();
        // A type without a factory is skipped by its record size and does not fail the load.
        EXPECT_TRUE(stream.Load(device, "skip.veb"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(device.seekCount(), 3) << "two for sizing, one skip over three buffers";
        // One byte more than there is fails.
        big.push_back('y');
        // The file now has 9 + 142 = 151 bytes while the record claims 143, which would need 152.
        // The size field lies behind the header, the name length and the name, at offset 9 + 4 +
        // 13 = 26.
        int32_t wrong = recordSize + 2;
        std::memcpy(big.data() + 9 + 4 + nameLength, &wrong, 4);
        oxTestMemoryDevice device2(big);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(stream.Load(device2, "skip2.veb"));
        testing::internal::GetCapturedStdout();
    }
}

TEST(FileStream, SaveWritesThroughShortDevicesAsFailures)
{
    ensureTestFactories();
    oxFileStream stream(32);
    stream.SetVersion(oxStreamVersion(6, 30));
    oxTestMemoryDevice device;
    // Four bytes are fewer than the nine of the header, so the save fails even with no objects in
    // the stream. Writes are buffered, so the failure shows when the buffer is flushed.
    device.setWriteLimit(4);
    EXPECT_FALSE(stream.Save(device, "x", false)) << "the header flush fails";
    oxTestMemoryDevice broken;
    broken.setError(true);
    EXPECT_FALSE(stream.Save(broken, "x", false));
}

TEST(FileStream, ArraysAroundTheBufferSizeKeepTheirBytes)
{
    // Arrays below, at and well beyond the 64-byte buffer, between small
    // values: the file holds exactly the memory save's bytes after the
    // header, and loads back.
    ensureTestFactories();
    std::vector<oxPointer<oxFloatArray>> arrays;
    // At 4 bytes per float, 15, 16 and 17 elements make 60, 64 and 68 bytes, just around the
    // buffer size, and 1000 elements make 4000. The values differ between arrays as well as within
    // them, so a misplaced block is noticed.
    for (int count : {3, 15, 16, 17, 40, 1000}) {
        float* data = new float[size_t(count)];
        for (int i = 0; i < count; ++i)
            data[i] = float(count * 1000 + i);
        arrays.emplace_back(new oxFloatArray(count, data));
    }
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, 30));
    oxFileStream file(64);
    file.SetVersion(oxStreamVersion(6, 30));
    for (const auto& array : arrays) {
        memory.InsertTopLevel(array.get());
        file.InsertTopLevel(array.get());
    }
    char* buffer = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(memory.Save(buffer, size));
    const std::vector<char> expected(buffer, buffer + size);
    // The memory save hands its buffer to the caller, who must free it with delete[]. The bytes
    // are copied out first.
    delete[] buffer;
    oxTestMemoryDevice device;
    ASSERT_TRUE(file.Save(device, "bulk.veb", false));
    ASSERT_EQ(device.bytes().size(), 9 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), device.bytes().begin() + 9));

    oxFileStream reader(64);
    oxTestMemoryDevice input(device.bytes());
    ASSERT_TRUE(reader.Load(input, "bulk.veb"));
    ASSERT_EQ(reader.GetObjectCount(), int(arrays.size()));
    for (int i = 0; i < reader.GetObjectCount(); ++i)
        EXPECT_TRUE(arrays[size_t(i)]->Equals(reader.GetObjectAt(i))) << "array " << i;

    // A device that fails inside a large transfer fails the save or the load.
    oxTestMemoryDevice shortWrite;
    // The limit falls 100 bytes before the end, inside the 4000 bytes of the last array, so the
    // header and the small arrays are written before the failure.
    shortWrite.setWriteLimit(device.bytes().size() - 100);
    EXPECT_FALSE(file.Save(shortWrite, "bulk.veb", false));
    std::vector<char> cut = device.bytes();
    cut.resize(cut.size() - 100);
    oxTestMemoryDevice liar(cut);
    // The tail restores the announced length to that of the full file, so the missing 100 bytes
    // are found only while the last array is being read.
    liar.setPhantomTail(100);
    EXPECT_FALSE(reader.Load(liar, "bulk.veb"));
}
